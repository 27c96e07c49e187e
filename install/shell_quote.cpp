/*
 * Builds the word in one pass: it's becomes 'it'\''s'.
 */
#include "install/shell_quote.h"

std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += "'";
    return out;
}
