// The score record's form on disk (.SCR): the labels of its lines, its closing line,
// the elapsed-time text, and the two forms of the file, plain and scrambled. The
// writer (scores/score_file), the readers (scores/score_reader, nv watch), the decode
// utility and the loader's test of an existing file's mode all take them from here.
//
// A record is text with LF line ends. Plain form: every LF written as CR LF.
// Scrambled form: the text's bytes, LF as it is, each XORed with SCORE_KEY_BYTE; the
// decode utility (XOR, then LF to CR LF) gives back exactly the plain form. The first
// byte of a file tells its form: every record begins with "Student Name:".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The labels, in the order the writer puts them; each line is the label padded with
// blanks to SCORE_LABEL_WIDTH, then the value.
constexpr char SCORE_LABEL_STUDENT[] = "Student Name:";
constexpr char SCORE_LABEL_DATABASE[] = "Database Name:";
constexpr char SCORE_LABEL_SCORE[] = "Final Score:";
constexpr char SCORE_LABEL_GRADE[] = "Grade:";
constexpr char SCORE_LABEL_TERMINATION[] = "Termination:";
constexpr char SCORE_LABEL_STARTED[] = "Started:";
constexpr char SCORE_LABEL_COMPLETED[] = "Completed:";
constexpr char SCORE_LABEL_ELAPSED[] = "Elapsed Time:";
constexpr char SCORE_LABEL_ADMINISTRATOR[] = "Administrator:";
constexpr char SCORE_LABEL_DATABASE_FILE[] = "Database File:";
constexpr char SCORE_LABEL_TOTAL[] = "Total Questions:";
constexpr char SCORE_LABEL_POSSIBLE[] = "Possible Points:";
constexpr char SCORE_LABEL_AWARDED[] = "Points Awarded:";
// The answer table: its heading line begins "Answers:  "; a row of the stored answers
// begins with " Entered: " (the label right-aligned in 9 columns, then a blank).
constexpr char SCORE_LABEL_ANSWERS[] = "Answers:";
constexpr char SCORE_LABEL_ENTERED[] = " Entered:";
constexpr size_t SCORE_LABEL_WIDTH = 22;
constexpr size_t SCORE_RECORD_START_SIZE = sizeof SCORE_LABEL_STUDENT - 1;

// A record ends with an empty line, SCORE_CLOSING_STARS asterisks and an empty line.
constexpr size_t SCORE_CLOSING_STARS = 70;
// The end of a record in text form: "\n", the asterisks, "\n\n".
std::string score_closing_text();
// A line (without its line end) that is the closing line.
bool score_is_closing_line(std::string_view line);

// The key of the scrambled form: a fixed value of the format (existing scrambled files
// can only be read back with it). It hides records from casual reading only.
constexpr uint8_t SCORE_KEY_BYTE = 0xA7;
// The first byte of every scrambled score file: the "S" of "Student Name:".
constexpr uint8_t SCRAMBLED_S = uint8_t('S' ^ SCORE_KEY_BYTE);
// True when a file beginning with this byte is in the scrambled form.
inline bool score_first_byte_scrambled(uint8_t first) { return first == SCRAMBLED_S; }
// XORs the bytes with the key, in place (scrambles and unscrambles alike).
void score_xor(char* bytes, size_t size);

// The bytes of a record's text (LF line ends) in the file: plain or scrambled.
std::string score_encode(std::string_view text, bool scrambled);
// Appends the plain form of scrambled bytes (XOR, LF to CR LF) to out.
void score_decode_into(std::string& out, const char* bytes, size_t size);
// The same for a block the caller owns: bytes are unscrambled in place, then written to
// out (room for 2 * size) with a CR before each LF; returns the bytes written. No string
// grows or is cleared on the way (decode runs it over files of any size).
size_t score_decode_block(char* out, char* bytes, size_t size);

// The elapsed time: "hh:mm:ss" ("%02u:%02u:%02u"), or ">100 hrs" from
// ELAPSED_OVER_100_HOURS seconds on (a reader takes that text as this many).
constexpr uint32_t ELAPSED_OVER_100_HOURS = 360000;
std::string score_elapsed_text(uint32_t seconds);
