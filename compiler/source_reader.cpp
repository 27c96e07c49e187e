#include "compiler/source_reader.h"

#include <cstring>

#include "compiler/char_class.h"
#include "winlib/platform/cp437.h"
#include "winlib/platform/fileio.h"

namespace {

bool is_plain_ascii(const std::string& bytes) {
    for (unsigned char c : bytes)
        if (c & 0x80) return false;
    return true;
}

void expand_tabs(std::string& line, size_t width) {
    if (line.find('\t') == std::string::npos) return;
    std::string out;
    out.reserve(width);
    for (char c : line) {
        if (c == '\t') {
            out.push_back(' ');
            while (out.size() % 8 != 0) out.push_back(' ');
        } else {
            out.push_back(c);
        }
        if (out.size() >= width) break;
    }
    if (out.size() > width) out.resize(width);
    line.swap(out);
}

}  // namespace

void set_definition_text(DefinitionSource& source, std::string bytes, int width) {
    size_t end_of_file = bytes.find('\x1A');
    if (end_of_file != std::string::npos) bytes.resize(end_of_file);
    if (!is_plain_ascii(bytes) && is_valid_utf8(bytes)) {
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        bytes = text_from_file(bytes);
    }
    source.text = std::move(bytes);
    source.position = 0;
    source.width = width;
    source.line_number = 0;
    source.line.clear();
}

bool load_definition_source(DefinitionSource& source, const std::string& path, int width,
                            int* error) {
    std::string bytes;
    if (!read_whole_file(path, bytes, error)) return false;
    set_definition_text(source, std::move(bytes), width);
    return true;
}

bool read_definition_line(DefinitionSource& source) {
    const size_t size = source.text.size();
    if (source.position >= size) return false;
    const char* start = source.text.data() + source.position;
    const size_t remaining = size - source.position;
    const size_t take_max = static_cast<size_t>(source.width) - 1;   // W - 1 characters

    // A line feed within the first W bytes may end the line; beyond that at least
    // W - 1 characters come first.
    size_t window = remaining < static_cast<size_t>(source.width) ? remaining
                                                                  : static_cast<size_t>(source.width);
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', window));
    size_t length;    // characters of the line, line feed and dropped CR excluded
    size_t consumed;  // bytes taken from the file
    if (lf != nullptr) {
        size_t before = static_cast<size_t>(lf - start);
        size_t visible = (before > 0 && start[before - 1] == '\r') ? before - 1 : before;
        if (visible + 1 <= take_max) {
            length = visible;
            consumed = before + 1;
        } else {
            length = take_max;
            consumed = take_max;
        }
    } else {
        length = remaining < take_max ? remaining : take_max;
        consumed = length;
    }
    source.position += consumed;

    const char* zero = static_cast<const char*>(std::memchr(start, '\0', length));
    if (zero != nullptr) length = static_cast<size_t>(zero - start);
    while (length > 0 && is_def_space(static_cast<unsigned char>(start[length - 1]))) --length;
    source.line.assign(start, length);
    expand_tabs(source.line, static_cast<size_t>(source.width));
    ++source.line_number;
    return true;
}

bool is_blank_text(const std::string& text) {
    for (unsigned char c : text)
        if (!is_def_space(c)) return false;
    return true;
}
