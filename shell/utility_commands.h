// The Utilities commands that read quiz files and write text files for people: List
// Compiled Quiz, Decode Score File, Export Score Summary and Export Score File. Each
// chooses its file in the file selector and shows the notes, the progress box and the
// closing message; the work itself is done by the listing (listing/listing.h) and the
// score-file modules (scores/score_decode.h, scores/score_export.h), whose messages
// come as message boxes. The password check is the dispatcher's.
#pragma once

// Each returns true when the command ran to its end; false when the selection was
// cancelled or a failure ended it (its message has been shown).
bool run_listing_command();
bool run_decode_command();
bool run_export_summary_command();
bool run_export_file_command();
