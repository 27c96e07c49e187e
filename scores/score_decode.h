// Decoding a scrambled score file in place (the Decode Score File utility), for the
// interactive command and command-line tools alike.
//
// QUIZ.SCR scrambled becomes QUIZ.SCR plain (the bytes unscrambled, each line feed
// written as CR LF: exactly what the writer writes for a plain file), and QUIZ.BAK
// holds the scrambled file as it was (an older QUIZ.BAK is replaced). The decoded text
// is written once, to a temporary file beside QUIZ.SCR; the scrambled file becomes
// QUIZ.BAK by a second name (a hard link, renamed over an older QUIZ.BAK), or by a
// copy where the file system has no hard links; then the temporary file is fsync'd
// and renamed over QUIZ.SCR. QUIZ.SCR is either the old scrambled file or the whole
// decoded one, never a half file and never missing, and QUIZ.BAK is in place before
// QUIZ.SCR is replaced.
//
// Messages (quiz_notify.h), each followed by the name:
//   "Input file not found"      the input is missing or cannot be opened or read
//   "Input file is empty"
//   "Input file is not encoded" a plain file (only when report_plain); nothing changes
//   "Cannot open temporary file" / the temporary name (beside the input)
//   "Cannot create backup file" / the backup name
//   "Cannot create output file" / the input name (the input stays as it was)
// A read error counts as "Input file not found"; a write error on the backup or the
// decoded file as the failure to create it.
#pragma once
#include <string>
#include <string_view>

enum class DecodeOutcome { decoded, not_encoded, failed };

// The plain text of a scrambled score file's bytes.
std::string decode_score_bytes(std::string_view scrambled);

DecodeOutcome decode_score_file(const std::string& input, bool report_plain);
