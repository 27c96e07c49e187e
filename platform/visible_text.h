// Text from files shown on a terminal: control characters would be taken by the
// terminal as commands (an escape sequence in a student's name can set the window's
// title or clear the screen), so each is shown as a visible escape instead, as ls -b
// shows them: \a \b \t \n \v \f \r, any other as a backslash and three octal digits
// (ESC is \033). Output to a file or a pipe is written as it is.
#pragma once
#include <string>
#include <string_view>

// The text with its control characters (00h-1Fh, 7Fh) escaped. With utf8, the C1
// controls (U+0080-U+009F, encoded C2 80 to C2 9F) are escaped too (as \302\2nn); text
// in the PC character set has none. keep_line_feeds leaves '\n' as it is.
std::string visible_escapes(std::string_view text, bool utf8, bool keep_line_feeds);

// True when the descriptor is a terminal, so that visible_escapes applies.
bool shows_on_terminal(int fd);
