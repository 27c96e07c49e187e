// The PC character set (code page 437) and its conversions to and from Unicode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The glyph the screen shows for a byte: 01h-1Fh and 7Fh are graphic characters.
char32_t cp437_glyph(uint8_t byte);
// The character a byte stands for in a text file: control bytes stay control characters.
char32_t cp437_text_char(uint8_t byte);
// The byte for a Unicode character (graphic glyph or text character), or -1 when
// code page 437 lacks it.
int unicode_to_cp437(char32_t ch);
// The ASCII form of a typographic quote or dash (’ ‘ → ', “ ” → ", – — → -), which
// code page 437 lacks; any other character as it is.
char32_t fold_typographic(char32_t ch);

bool is_valid_utf8(std::string_view bytes);
// Text as read from a file: valid UTF-8 is converted (a character the set lacks
// becomes '?'); anything else is taken as code page 437 bytes as they are.
// With replaced, the offsets in the result of the characters that became '?' are
// appended to it.
std::string text_from_file(std::string_view bytes, std::vector<size_t>* replaced = nullptr);
// A name of the file system (a path, a program) as a window shows it: UTF-8 converted
// to code page 437 (a character the set lacks shown as '?'), other bytes as they are.
// Every path that reaches the screen goes through it.
std::string name_for_screen(std::string_view name);
// Text to write to a file for people: code page 437 to UTF-8, control bytes kept.
std::string text_for_file(std::string_view cp437);
// One code page 437 byte as UTF-8 (text form).
void append_utf8(std::string& out, char32_t ch);
