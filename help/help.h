// Context help: the help file NORV.HLP, topic windows with paging, and the help index.
//
// The help file (all integers little-endian, read as raw bytes):
//   0  u16  index size: bytes of the index block
//   2  i16  topic count
//   4       index block: topic-count HelpIndexEntry records, back to back, sorted by
//           name byte by byte (unsigned, case-sensitive)
//   ...     topic texts, reached through the offsets in the index
// HelpIndexEntry: u32 text offset, i16 line count, i16 width, name ended by a zero byte.
// A topic's text is line-count lines from the text offset, each ended by CR LF, code
// page 437, at most 77 visible characters. "~B", "~R", "~C" and "~T" at the start of a
// line choose its colour and placement; "~" with anything else leaves the row blank.
#pragma once
#include <cstdint>
#include <string>

// Finds and loads the help file of the program: "NORV" (or "NORV.EXE") gives NORV.HLP.
// It is looked for in the program's own directory, then as given (current directory),
// then along PATH; when it cannot be found and a terminal is present, the user is asked
// for its directory until it is found or the prompt is left empty or with Esc. The page
// length of the topic windows is max_height - 3. Installs the help viewer of the window
// library (also when no help file is found, so that F1 explains that there is no help)
// and registers close_help for program exit. Returns 1 when help is available.
int open_help(const char* program_name, int max_height);

// open_help with the directory prompt allowed or not (open_help allows it only with a
// terminal).
int open_help_search(const char* program_name, int max_height, bool allow_prompt);

// Loads one help file by its exact path, without search or prompt. Returns 1 when it
// was loaded; a file that cannot be read or is damaged leaves help unavailable. With
// report set, a damaged file is reported in a message box.
int open_help_file(const std::string& path, int max_height, bool report);

// Shows a topic ("~~Open Database"; leading tildes are skipped) in a topic window and
// returns when the user leaves it, or at once when the idle handler ends the wait (a
// time limit ran out: the index and the topic window close alike). Returns 1 when a
// topic window was shown.
int show_help(const char* topic);

// Frees the index and closes the help file; help is unavailable afterwards.
void close_help();

// True while a help file is loaded.
bool help_available();

// The help depth: 0 while no help index is open, 1 while the index is open, 2 while a
// topic chosen from the index is shown.
int help_depth();

// The file name built from a program name: the last component's part from its first
// '.' on (or its end) becomes ".hlp", upper-cased: "NORV" and "norv.exe" give "NORV.HLP".
std::string help_file_name(const char* program_name);

// Where the loaded help file was found ("" when none).
const std::string& help_file_path();
