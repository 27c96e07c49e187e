#include "compiler/source_reader.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "compiler/char_class.h"
#include "platform/cp437.h"
#include "platform/fileio.h"

namespace {

constexpr size_t PIECE = 1 << 18;
constexpr int PIPE_FIRST_WAIT_MS = 1000;
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

bool has_high_bit(const char* p, size_t n) {
    uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        any |= word;
    }
    for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ull) != 0;
}

// The length of the part of p that ends with a complete UTF-8 sequence: a lead
// byte among the last three whose sequence runs past the end is left for later.
size_t complete_utf8_prefix(const char* p, size_t n) {
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        unsigned char c = static_cast<unsigned char>(p[n - back]);
        if ((c & 0xC0) == 0x80) continue;   // a continuation byte: look further back
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

// Converts a piece of a UTF-8 file (pending bytes first) and appends it to the buffer.
void append_converted(DefinitionSource& source, const char* p, size_t n, bool last) {
    source.pending.append(p, n);
    size_t complete = last ? source.pending.size()
                           : complete_utf8_prefix(source.pending.data(), source.pending.size());
    std::string_view piece(source.pending.data(), complete);
    if (source.at_start && piece.substr(0, 3) == BYTE_ORDER_MARK) piece.remove_prefix(3);
    source.at_start = false;
    std::vector<size_t> replaced;
    uint64_t at = source.buffer_base + source.buffer.size();
    source.buffer += text_from_file(piece, &replaced);
    for (size_t offset : replaced) source.replaced.push_back(at + offset);
    source.pending.erase(0, complete);
}

// Decides the encoding when the first byte above 127 turns up, in the piece just
// read: the file is UTF-8 when this piece and the rest of the file up to its Ctrl-Z
// are valid UTF-8 (everything before was plain ASCII). The rest is read ahead and
// the file position put back.
bool rest_is_utf8(DefinitionSource& source, const char* piece, size_t n, bool last) {
    std::string carry(piece, n);
    std::string more;
    bool valid = true;
    for (;;) {
        size_t complete = last ? carry.size() : complete_utf8_prefix(carry.data(), carry.size());
        if (!is_valid_utf8(std::string_view(carry.data(), complete))) {
            valid = false;
            break;
        }
        carry.erase(0, complete);
        if (last) break;
        more.resize(PIECE);
        ssize_t got = file_read_some(source.fd, more.data(), PIECE);
        if (got < 0) {
            source.read_error = errno != 0 ? errno : EIO;
            valid = false;
            break;
        }
        more.resize(static_cast<size_t>(got));
        const char* end_mark = static_cast<const char*>(std::memchr(more.data(), '\x1A', more.size()));
        last = end_mark != nullptr || static_cast<size_t>(got) < PIECE;
        if (end_mark != nullptr) more.resize(static_cast<size_t>(end_mark - more.data()));
        carry += more;
    }
    if (file_ops.seek(source.fd, static_cast<off_t>(source.consumed), SEEK_SET) < 0 &&
        source.read_error == 0)
        source.read_error = errno != 0 ? errno : EIO;
    return valid;
}

// Reads the next piece of the file into the buffer, keeping what is not yet read.
void refill(DefinitionSource& source) {
    if (source.input_done) return;
    source.buffer_base += source.position;
    source.buffer.erase(0, source.position);
    source.position = 0;
    // Plain bytes go straight into the buffer; UTF-8 is converted from source.raw.
    const bool converting = source.encoding == SourceEncoding::utf8;
    std::string& target = converting ? source.raw : source.buffer;
    const size_t at = converting ? 0 : source.buffer.size();
    target.resize(at + PIECE);
    ssize_t n = file_read_some(source.fd, &target[at], PIECE);
    if (n < 0) {
        source.read_error = errno != 0 ? errno : EIO;
        n = 0;
    }
    size_t got = static_cast<size_t>(n);
    const bool at_start = source.consumed == 0;
    source.consumed += got;
    bool last = got < PIECE;
    const char* piece = target.data() + at;
    const char* end_mark = static_cast<const char*>(std::memchr(piece, '\x1A', got));
    if (end_mark != nullptr) {
        got = static_cast<size_t>(end_mark - piece);
        last = true;
    }
    target.resize(at + got);
    piece = target.data() + at;
    if (std::memchr(piece, '\0', got) != nullptr) source.has_zero = true;
    if (std::memchr(piece, '\t', got) != nullptr) source.has_tab = true;
    if (source.encoding == SourceEncoding::undecided && has_high_bit(piece, got)) {
        bool utf8 = rest_is_utf8(source, piece, got, last);
        source.encoding = utf8 ? SourceEncoding::utf8 : SourceEncoding::bytes;
        if (utf8) {
            source.at_start = at_start;
            source.raw.assign(piece, got);
            source.buffer.resize(at);
        }
    }
    if (source.encoding == SourceEncoding::utf8) append_converted(source, source.raw.data(), source.raw.size(), last);
    if (last) source.input_done = true;
}

// The first line feed among n bytes, eight at a time; null when there is none.
const char* find_line_feed(const char* p, size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        uint64_t x = word ^ (ones * '\n');
        uint64_t zero = ~(((x & low7) + low7) | x | low7);   // 80h where a line feed is
        if (zero != 0) return p + i + (__builtin_ctzll(zero) >> 3);
    }
    for (; i < n; ++i)
        if (p[i] == '\n') return p + i;
    return nullptr;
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

void reset(DefinitionSource& source, int width) {
    close_definition_source(source);
    source = DefinitionSource{};
    source.width = width;
}

}  // namespace

void set_definition_text(DefinitionSource& source, std::string bytes, int width) {
    reset(source, width);
    size_t end_of_file = bytes.find('\x1A');
    if (end_of_file != std::string::npos) bytes.resize(end_of_file);
    if (has_high_bit(bytes.data(), bytes.size())) {
        source.encoding = is_valid_utf8(bytes) ? SourceEncoding::utf8 : SourceEncoding::bytes;
        if (source.encoding == SourceEncoding::utf8) {
            if (bytes.compare(0, 3, BYTE_ORDER_MARK) == 0) bytes.erase(0, 3);
            std::vector<size_t> replaced;
            bytes = text_from_file(bytes, &replaced);
            source.replaced.assign(replaced.begin(), replaced.end());
        }
    }
    source.buffer = std::move(bytes);
    source.has_zero = std::memchr(source.buffer.data(), '\0', source.buffer.size()) != nullptr;
    source.has_tab = std::memchr(source.buffer.data(), '\t', source.buffer.size()) != nullptr;
}

bool load_definition_source(DefinitionSource& source, const std::string& path, int width,
                            int* error) {
    reset(source, width);
    int fd = file_open_read(path);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat st;
    if (file_ops.fstat(fd, &st) != 0) {
        *error = errno;
        file_close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = EISDIR;
        file_close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        // Not a plain file (a pipe, a device): read it whole through the descriptor
        // already open, without waiting in open() or read(). A pipe someone feeds
        // delivers within the first second; one merely left under the name does not,
        // and counts as a file that cannot be opened.
        std::string bytes;
        if (!read_pipe_whole(fd, bytes, PIPE_FIRST_WAIT_MS, error)) {
            file_close(fd);
            return false;
        }
        file_close(fd);
        set_definition_text(source, std::move(bytes), width);
        return true;
    }
    source.fd = fd;
    source.input_done = false;
    source.buffer.reserve(PIECE + 4096);
    return true;
}

void close_definition_source(DefinitionSource& source) {
    if (source.fd >= 0) file_close(source.fd);
    source.fd = -1;
}

bool read_definition_line(DefinitionSource& source) {
    const size_t width = static_cast<size_t>(source.width);
    while (source.buffer.size() - source.position <= width && !source.input_done) refill(source);
    const size_t size = source.buffer.size();
    if (source.position >= size) return false;
    const char* start = source.buffer.data() + source.position;
    const uint64_t line_start = source.buffer_base + source.position;
    const size_t remaining = size - source.position;
    const size_t take_max = width - 1;   // W - 1 characters

    // A line feed within the first W bytes may end the line; beyond that at least
    // W - 1 characters come first.
    size_t window = remaining < width ? remaining : width;
    const char* lf = find_line_feed(start, window);
    size_t length;    // characters of the line, line feed and dropped CR excluded
    size_t consumed;  // bytes taken from the file
    bool cut;         // the file's line goes on: its rest is the next logical line
    if (lf != nullptr) {
        size_t before = static_cast<size_t>(lf - start);
        size_t visible = (before > 0 && start[before - 1] == '\r') ? before - 1 : before;
        if (visible + 1 <= take_max) {
            length = visible;
            consumed = before + 1;
            cut = false;
        } else {
            length = take_max;
            consumed = take_max;
            cut = true;
        }
    } else {
        length = remaining < take_max ? remaining : take_max;
        consumed = length;
        cut = remaining > take_max;
    }
    source.position += consumed;
    source.line_is_remainder = source.cut_pending;
    source.cut_pending = cut;

    if (source.has_zero) {
        const char* zero = static_cast<const char*>(std::memchr(start, '\0', length));
        if (zero != nullptr) length = static_cast<size_t>(zero - start);
    }
    // A replaced character within what the line keeps marks it; all of them up to the
    // end of what it took are done with.
    source.line_replaced = false;
    while (!source.replaced.empty() && source.replaced.front() < line_start + consumed) {
        uint64_t at = source.replaced.front();
        if (at >= line_start && at < line_start + length) source.line_replaced = true;
        source.replaced.pop_front();
    }
    while (length > 0 && is_def_space(static_cast<unsigned char>(start[length - 1]))) --length;
    source.line.assign(start, length);
    if (source.has_tab) expand_tabs(source.line, width);
    ++source.line_number;
    return true;
}

bool is_blank_text(const std::string& text) {
    for (unsigned char c : text)
        if (!is_def_space(c)) return false;
    return true;
}
