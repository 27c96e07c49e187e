// The definition file as logical lines: DOS text (CR LF or LF line ends, Ctrl-Z
// ends the file), lines cut to the main window's width, tabs expanded.
//
// The file is read in pieces through the file layer. A file that is valid UTF-8 up
// to its Ctrl-Z is converted to code page 437 (a leading byte order mark dropped);
// any other file is taken as code page 437 bytes as they are. The choice is made
// when the first byte above 127 turns up, by reading the rest of the file ahead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

enum class SourceEncoding { undecided, bytes, utf8 };

struct DefinitionSource {
    int fd = -1;                 // -1 when the whole text is in buffer
    std::string buffer;          // text not yet read lies in [position, buffer.size())
    size_t position = 0;
    uint64_t buffer_base = 0;    // where buffer[0] lies in the converted text
    // Where in the converted text a character the PC character set lacks became '?',
    // in order; those before the line being read are let go.
    std::deque<uint64_t> replaced;
    bool input_done = true;      // nothing more comes into the buffer
    uint64_t consumed = 0;       // file bytes read so far
    SourceEncoding encoding = SourceEncoding::undecided;   // undecided: ASCII so far
    bool at_start = false;       // the converted text starts at the start of the file
    std::string raw;             // a piece of a UTF-8 file before conversion
    std::string pending;         // an incomplete UTF-8 sequence for the next piece
    bool has_zero = false;       // the text read so far holds a zero byte
    bool has_tab = false;        // the text read so far holds a tab
    int read_error = 0;          // errno of a failed read after the first
    int width = 78;              // W: the main window's interior width
    uint32_t line_number = 0;    // logical lines read so far
    std::string line;            // the line buffer: the last logical line read
    bool line_replaced = false;  // line holds a '?' that stands for such a character
    bool line_is_remainder = false;  // line is the rest of a file line cut at W - 1
    bool cut_pending = false;        // the last line was cut before its line end
};

// The whole text given in memory (as file bytes).
void set_definition_text(DefinitionSource& source, std::string bytes, int width);

// Opens the file and decides its encoding; false with *error set to errno when it
// cannot be opened or read (a directory gives EISDIR). A FIFO is taken when its writer
// sends within a second (a definition piped in on purpose), else ETIMEDOUT: a FIFO
// left under a definition's name never makes the compile wait.
bool load_definition_source(DefinitionSource& source, const std::string& path, int width,
                            int* error);
void close_definition_source(DefinitionSource& source);

// The next logical line into source.line: at most W - 1 characters are taken from
// the file (a line feed counts as one and ends the line; a carriage return just
// before it is dropped), trailing white space is removed and tabs are expanded to
// the next multiple of 8, the result cut at W characters. A line ends at a zero
// byte as it would in a C string. line_replaced tells whether the line holds a
// character of a UTF-8 file that code page 437 lacks (shown as '?'). Returns false at
// end of file.
bool read_definition_line(DefinitionSource& source);

// True when the text holds nothing but white space.
bool is_blank_text(const std::string& text);
