// Text files for people (listings, exports, decoded score files): UTF-8 converted from
// the PC character set, CR LF line ends, written in large blocks through the
// replace-in-one-step writer of fileio.h, so a failure never leaves half a file under
// the real name. Without a file the text collects in memory (tests, fuzzing).
#pragma once
#include <string>
#include <string_view>

#include "platform/fileio.h"

struct TextWriter {
    ReplaceFile* file = nullptr;   // null: everything stays in text
    std::string text;              // bytes not yet written (all of them without a file)
    bool visible_controls = false; // output to a terminal: control characters other than
                                   // '\n' as visible escapes (visible_text.h)
};

// PC character set text; each '\n' is written as CR LF.
void text_put(TextWriter& writer, std::string_view cp437);
// Text already in UTF-8 (a path as the file system names it); '\n' becomes CR LF.
void text_put_utf8(TextWriter& writer, std::string_view utf8);
// Hands what is pending to the file. False once a write failed (file->error is set).
bool text_flush(TextWriter& writer);
