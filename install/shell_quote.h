// Text quoted for a POSIX shell: between single quotes, each quote inside written as
// '\'' so that the shell takes the text as one word, exactly as it is.
#pragma once
#include <string>

std::string shell_quote(const std::string& text);
