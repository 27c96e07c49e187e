// The definition file as logical lines: DOS text (CR LF or LF line ends, Ctrl-Z
// ends the file), lines cut to the main window's width, tabs expanded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct DefinitionSource {
    std::string text;          // the file in code page 437, cut at its Ctrl-Z
    size_t position = 0;       // next byte of text to read
    int width = 78;            // W: the main window's interior width
    uint32_t line_number = 0;  // logical lines read so far
    std::string line;          // the line buffer: the last logical line read
};

// Prepares the file's bytes: everything from the first Ctrl-Z on is dropped; valid
// UTF-8 (a leading byte order mark removed) becomes code page 437, any other bytes
// are taken as code page 437 as they are.
void set_definition_text(DefinitionSource& source, std::string bytes, int width);

// Reads the file through the file layer; false with *error set to errno on failure.
bool load_definition_source(DefinitionSource& source, const std::string& path, int width,
                            int* error);

// The next logical line into source.line: at most W - 1 characters are taken from
// the file (a line feed counts as one and ends the line; a carriage return just
// before it is dropped), trailing white space is removed and tabs are expanded to
// the next multiple of 8, the result cut at W characters. A line ends at a zero
// byte as it would in a C string. Returns false at end of file.
bool read_definition_line(DefinitionSource& source);

// True when the text holds nothing but white space.
bool is_blank_text(const std::string& text);
