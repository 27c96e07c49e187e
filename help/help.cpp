// Context help: loading NORV.HLP, the topic window with its pager, the help index.
#include "help/help.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "formats/help_file.h"
#include "winlib/colors.h"
#include "platform/file_search.h"
#include "winlib/help_key.h"
#include "winlib/message.h"
#include "platform/cp437.h"
#include "platform/fileio.h"
#include "winlib/prompt.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

constexpr int LINE_BUFFER_SIZE = 80;   // the one line buffer of all help displays
constexpr int LINE_READ_LIMIT = 79;    // bytes of one text line, its CR LF included
constexpr int ENTRY_FIXED_BYTES = int(HELP_ENTRY_FIXED_SIZE);   // text offset, line count, width
constexpr int MIN_TOPIC_WIDTH = 32;
constexpr int MIN_INDEX_WIDTH = 51;
constexpr int DIRECTORY_FIELD = 64;     // cells of the directory prompt's field
constexpr int DIRECTORY_BYTES = 4096;   // the directory typed there: up to 4095 bytes

const char* const HELP_TITLE = "Help";
const char* const HELP_INDEX_TITLE = "Help Index";
const char* const DIRECTORY_PROMPT_TITLE =
    "Cannot find help file. Enter directory containing help file.";

struct HelpState {
    int fd = -1;                        // the open help file
    std::string path;                   // where it was found
    std::unique_ptr<uint8_t[]> index;   // the index block, loaded whole
    int index_size = 0;
    std::unique_ptr<uint32_t[]> entry_at;  // one offset into the index per topic
    int topic_count = 0;
    int page_limit = 14;                // the longest page of a topic window
    int depth = 0;                      // 0 topic, 1 index open, 2 topic from the index
    char line[LINE_BUFFER_SIZE] = {};   // line reading, legend, index items
    char directory[DIRECTORY_BYTES] = {};   // the directory prompt's entry
    bool exit_registered = false;
    // The part of the file read last: a page of text is read with one read call.
    uint8_t block[4096];
    int64_t block_start = 0;
    int block_length = -1;              // -1: nothing read
};

HelpState help;

// --- messages -------------------------------------------------------------------------

void message1(const char* a) {
    const char* lines[] = {a, nullptr};
    show_message(lines);
}

void message2(const char* a, const char* b) {
    const char* lines[] = {a, b, nullptr};
    show_message(lines);
}

void message3(const char* a, const char* b, const char* c) {
    const char* lines[] = {a, b, c, nullptr};
    show_message(lines);
}

// --- the index --------------------------------------------------------------------------

const uint8_t* entry(int i) { return help.index.get() + help.entry_at[i]; }

uint32_t entry_text_offset(int i) { return help_entry_text_offset(entry(i)); }
int entry_line_count(int i) { return help_entry_line_count(entry(i)); }
int entry_width(int i) { return help_entry_width(entry(i)); }

// The walk at load time made sure that every name ends with a zero byte in the block.
const char* entry_name(int i) { return reinterpret_cast<const char*>(entry(i) + ENTRY_FIXED_BYTES); }

int compare_names(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// Bisection over the sorted index; -1 when the topic is not there.
int find_topic(const char* name) {
    int low = 0;
    int high = help.topic_count - 1;
    while (high >= low) {
        int middle = (low + high) / 2;
        int order = compare_names(name, entry_name(middle));
        if (order < 0)
            high = middle - 1;
        else if (order > 0)
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

void unload() {
    if (help.fd >= 0) file_close(help.fd);
    help.fd = -1;
    help.path.clear();
    help.index.reset();
    help.entry_at.reset();
    help.index_size = 0;
    help.topic_count = 0;
    help.block_length = -1;
}

enum class LoadResult { LOADED, DAMAGED, NO_MEMORY };

// Reads the header and the index block from the open file and builds the pointer table.
// Every length is checked against what the file holds.
LoadResult load_index(int fd) {
    uint8_t head_bytes[HELP_HEAD_SIZE];
    if (file_ops.seek(fd, 0, SEEK_SET) != 0 || !file_read_exact(fd, head_bytes, sizeof head_bytes))
        return LoadResult::DAMAGED;
    const HelpFileHead head = decode_help_head(head_bytes);
    int index_size = head.index_size;
    int topic_count = head.topic_count;
    if (topic_count < 0) return LoadResult::DAMAGED;
    // Each entry needs its fixed part and at least the zero byte of its name.
    if (int64_t(topic_count) * (ENTRY_FIXED_BYTES + 1) > index_size) return LoadResult::DAMAGED;

    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[index_size + 1]);
    if (!block) return LoadResult::NO_MEMORY;
    std::unique_ptr<uint32_t[]> table(new (std::nothrow) uint32_t[topic_count + 1]);
    if (!table) return LoadResult::NO_MEMORY;
    if (index_size > 0 && !file_read_exact(fd, block.get(), size_t(index_size)))
        return LoadResult::DAMAGED;

    int at = 0;
    for (int i = 0; i < topic_count; ++i) {
        if (index_size - at < ENTRY_FIXED_BYTES + 1) return LoadResult::DAMAGED;
        table[i] = uint32_t(at);
        const uint8_t* name = block.get() + at + ENTRY_FIXED_BYTES;
        const void* end = std::memchr(name, 0, size_t(index_size - at - ENTRY_FIXED_BYTES));
        if (end == nullptr) return LoadResult::DAMAGED;
        at = int(static_cast<const uint8_t*>(end) - block.get()) + 1;
    }
    help.index = std::move(block);
    help.entry_at = std::move(table);
    help.index_size = index_size;
    help.topic_count = topic_count;
    return LoadResult::LOADED;
}

void show_help_viewer(const char* topic) { show_help(topic); }

// --- reading topic text -----------------------------------------------------------------

// Reads one text line at pos into the line buffer the way a line read with a limit of
// 79 characters would: at most 79 bytes, up to and including the first LF. The visible
// text ends at the first CR, LF or zero byte. Returns the bytes consumed (0 at the end
// of the file or on a read error, where the line is empty).
// The bytes of the file from pos on, at most LINE_READ_LIMIT of them, through the block
// buffer. Returns how many there are (0 at the end of the file or on a read error).
int file_bytes_at(int64_t pos, const uint8_t** bytes) {
    int64_t end = help.block_start + help.block_length;
    bool whole_file_end = help.block_length >= 0 && help.block_length < int(sizeof help.block);
    bool inside = help.block_length >= 0 && pos >= help.block_start &&
                  (pos + LINE_READ_LIMIT <= end || (whole_file_end && pos <= end));
    if (!inside) {
        help.block_length = -1;
        if (pos < 0 || file_ops.seek(help.fd, off_t(pos), SEEK_SET) != off_t(pos)) return 0;
        ssize_t n = file_read_some(help.fd, help.block, sizeof help.block);
        if (n < 0) return 0;
        help.block_start = pos;
        help.block_length = int(n);
        end = pos + n;
    }
    *bytes = help.block + (pos - help.block_start);
    int64_t available = end - pos;
    return int(available < LINE_READ_LIMIT ? available : LINE_READ_LIMIT);
}

int read_text_line(int64_t pos) {
    help.line[0] = 0;
    const uint8_t* raw = nullptr;
    int n = file_bytes_at(pos, &raw);
    if (n <= 0) return 0;
    int consumed = int(n);
    for (int i = 0; i < n; ++i) {
        if (raw[i] == '\n') {
            consumed = i + 1;
            break;
        }
    }
    int visible = 0;
    while (visible < consumed && raw[visible] != '\r' && raw[visible] != '\n' && raw[visible] != 0
           && visible < LINE_BUFFER_SIZE - 1) {
        help.line[visible] = char(raw[visible]);
        ++visible;
    }
    help.line[visible] = 0;
    return consumed;
}

// Writes text on an interior row, cut so that it stays inside the interior.
void print_clipped(Window* w, int row, int column, const char* text, uint8_t attr) {
    int room = w->width - column;
    if (room <= 0) return;
    char cut[LINE_BUFFER_SIZE];
    int n = 0;
    while (text[n] != 0 && n < room && n < LINE_BUFFER_SIZE - 1) {
        cut[n] = text[n];
        ++n;
    }
    cut[n] = 0;
    if (n > 0) window_print_at_attr(w, row, column, cut, attr);
}

void print_centred_clipped(Window* w, int row, const char* text, uint8_t attr) {
    int length = int(std::strlen(text));
    int column = length > w->width ? 0 : (w->width - length) / 2;
    print_clipped(w, row, column, text, attr);
}

// Draws the line in the line buffer by its kind.
void draw_text_line(Window* w, int row) {
    const char* text = help.line;
    if (text[0] != '~') {
        print_clipped(w, row, 1, text, current_colors.interior);
        return;
    }
    switch (text[1]) {
    case 'B': print_clipped(w, row, 1, text + 2, current_colors.menu_char); break;
    case 'R': print_clipped(w, row, 1, text + 2, current_colors.menu_bar); break;
    case 'C': print_centred_clipped(w, row, text + 2, current_colors.interior); break;
    case 'T': print_centred_clipped(w, row, text + 2, current_colors.menu_char); break;
    default: break;   // "~" with anything else: the row stays blank
    }
}

// --- the key legend ---------------------------------------------------------------------

void append(char* buffer, const char* text) {
    size_t used = std::strlen(buffer);
    size_t add = std::strlen(text);
    if (used + add > size_t(LINE_BUFFER_SIZE - 1)) add = size_t(LINE_BUFFER_SIZE - 1) - used;
    std::memcpy(buffer + used, text, add);
    buffer[used + add] = 0;
}

// The legend on the bottom interior row, centred in the menu-bar colour. A window too
// narrow for the full legend gets the same keys without the padding blanks.
void draw_legend(Window* w, int row, bool back, bool more) {
    static const char* const DEPTH_TEXT[] = {" F1 = Help Index ", " F1 = Select ", " F1 = Exit "};
    static const char* const SHORT_DEPTH_TEXT[] = {"F1=Index", "F1=Select", "F1=Exit"};
    if (help.depth > 2) help.depth = 2;
    int depth = help.depth < 0 ? 0 : help.depth;
    char* text = help.line;
    text[0] = 0;
    append(text, DEPTH_TEXT[depth]);
    append(text, "\xB3 Esc ");
    if (back) append(text, "\xB3 PgUp \xB3 Home ");
    if (more) append(text, "\xB3 PgDn \xB3 End ");
    if (int(std::strlen(text)) > w->width) {
        text[0] = 0;
        append(text, SHORT_DEPTH_TEXT[depth]);
        append(text, "\xB3" "Esc");
        if (back) append(text, "\xB3PgUp\xB3Home");
        if (more) append(text, "\xB3PgDn\xB3" "End");
        if (int(std::strlen(text)) > w->width) text[w->width] = 0;
    }
    window_print_in_field(w, row, 0, text, w->width, current_colors.menu_bar);
}

// --- the topic window -------------------------------------------------------------------

bool break_requested() { return break_flag != 0; }

void show_help_index();

struct Pager {
    Window* window;
    int page_length;          // P
    int line_count;
    int64_t* page_start;      // line_count / P + 1 entries
    int page_entries;
    int page = 0;             // k
    int consumed = 0;         // s: lines read so far from the topic's first line
    int page_lines = 0;       // lines read for the page on screen
    int64_t position = 0;     // file position after the last line read
    bool fast_forward = false;
};

void show_page(Pager& pg) {
    pg.position = pg.page_start[pg.page];
    if (!pg.fast_forward) clear_window(pg.window);
    pg.page_lines = 0;
    while (pg.page_lines < pg.page_length && pg.consumed < pg.line_count) {
        pg.position += read_text_line(pg.position);
        ++pg.consumed;
        if (!pg.fast_forward) draw_text_line(pg.window, pg.page_lines + 1);
        ++pg.page_lines;
    }
    if (!pg.fast_forward)
        draw_legend(pg.window, pg.page_length + 2, pg.page > 0, pg.consumed < pg.line_count);
}

void run_pager(Pager& pg) {
    show_page(pg);
    for (;;) {
        KeyCode key = pg.fast_forward ? KeyCode(KC_PGDN) : get_key();
        if (break_requested()) return;
        switch (key) {
        case KC_ESC:
        case KC_NONE:   // the idle handler ended the wait (a time limit ran out)
            return;
        case KC_F1:
            if (help.depth != 0) return;   // back to the help index
            help.depth = 1;
            show_help_index();
            help.depth = 0;
            if (break_requested()) return;
            break;
        case KC_HOME:
            if (pg.page > 0) {
                pg.page = 0;
                pg.consumed = 0;
                show_page(pg);
            }
            break;
        case KC_UP:
        case KC_PGUP:
            if (pg.page > 0) {
                --pg.page;
                pg.consumed -= pg.page_lines + pg.page_length;
                if (pg.consumed < 0) pg.consumed = 0;
                show_page(pg);
            }
            break;
        case KC_END:
            pg.fast_forward = true;
            break;   // the fast-forward flag supplies PgDn from here on
        case KC_DOWN:
        case KC_PGDN:
            if (pg.consumed < pg.line_count && pg.page + 1 < pg.page_entries) {
                pg.page_start[pg.page + 1] = pg.position;
                ++pg.page;
                show_page(pg);
            } else if (pg.fast_forward) {
                pg.fast_forward = false;
                pg.consumed -= pg.page_lines;
                show_page(pg);
            }
            break;
        default: break;
        }
    }
}

// Shows topic i in its window; false when the window could not be had.
int show_topic(int i) {
    int width = entry_width(i);
    if (width < MIN_TOPIC_WIDTH) width = MIN_TOPIC_WIDTH;
    if (width > screen_columns - 4) width = screen_columns - 4;
    int line_count = entry_line_count(i);
    if (line_count < 0) line_count = 0;
    int page_length = line_count < help.page_limit ? line_count : help.page_limit;
    if (page_length < 1) page_length = 1;   // a topic without lines: one blank row

    int entries = line_count / page_length + 1;
    std::unique_ptr<int64_t[]> page_start(new (std::nothrow) int64_t[entries]);
    if (!page_start) {
        report_out_of_memory();
        message2("Sorry... No help available on ", entry_name(i));
        return 0;
    }
    page_start[0] = entry_text_offset(i);

    const FrameStyle* saved_style = get_frame_style(0);
    set_frame_style(&FRAME_DOUBLE);
    Window* w = open_window(0, (screen_rows - page_length - 5) / 2, (screen_columns - width - 4) / 2,
                            width + 2, page_length + 3, current_colors.interior, current_colors.border);
    if (w == nullptr) {
        set_frame_style(saved_style);
        return 0;
    }
    set_window_title(w, HELP_TITLE);
    show_window_cursor(w, 0);

    Pager pg{w, page_length, line_count, page_start.get(), entries};
    run_pager(pg);

    close_window(w);
    set_frame_style(saved_style);
    return 1;
}

// --- the help index ---------------------------------------------------------------------

struct IndexLayout {
    Window* window;
    int columns;      // NC
    int rows;         // Rp: rows per page
    int pages;        // N
    int column_width;
    int page = 0;
};

int topic_at(const IndexLayout& ix, int column, int row) {
    if (column < 0 || column >= ix.columns || row < 0 || row >= ix.rows) return -1;
    int64_t t = int64_t(ix.page) * ix.columns * ix.rows + int64_t(column) * ix.rows + row;
    return t < help.topic_count ? int(t) : -1;
}

void draw_index_item(const IndexLayout& ix, int column, int row, uint8_t attr) {
    int t = topic_at(ix, column, row);
    if (t < 0) return;
    char* text = help.line;
    text[0] = 0;
    append(text, " ");
    append(text, entry_name(t));
    append(text, " ");
    print_clipped(ix.window, row + 1, column * ix.column_width, text, attr);
}

// First-letter search from the place below the current one; the place noted last
// becomes current. Returns false when nothing matches.
bool search_letter(const IndexLayout& ix, int letter, int* column, int* row) {
    int start_column = *column;
    int start_row = *row + 1;
    if (start_row >= ix.rows) {
        start_column += 1;
        start_row = 0;
    }
    if (start_column >= ix.columns) return false;
    bool found = false;
    for (int c = start_column; c < ix.columns; ++c) {
        for (int r = (c == start_column ? start_row : 0); r < ix.rows; ++r) {
            int t = topic_at(ix, c, r);
            if (t < 0) break;
            unsigned char first = static_cast<unsigned char>(entry_name(t)[0]);
            if (first < 128 && std::toupper(first) == letter) {
                *column = c;
                *row = r;
                found = true;
                break;
            }
        }
    }
    return found;
}

// One page of the index: moves, selection, first-letter search. Returns the key that
// ended it.
KeyCode select_on_page(IndexLayout& ix) {
    for (int c = 0; c < ix.columns; ++c)
        for (int r = 0; r < ix.rows; ++r) draw_index_item(ix, c, r, current_colors.interior);
    int column = 0;
    int row = 0;
    draw_index_item(ix, column, row, current_colors.menu_bar);
    for (;;) {
        KeyCode key = get_key();
        if (break_requested()) return KC_ESC;
        int to_column = column;
        int to_row = row;
        switch (key) {
        case KC_UP: --to_row; break;
        case KC_DOWN: ++to_row; break;
        case KC_LEFT: --to_column; break;
        case KC_RIGHT: ++to_column; break;
        case KC_ENTER:
        case KC_F1: {
            int t = topic_at(ix, column, row);
            if (t >= 0) {
                ++help.depth;
                show_help(entry_name(t));
                --help.depth;
            }
            if (break_requested()) return KC_ESC;
            continue;
        }
        default:
            if (key < 128 && std::isalnum(key)) {
                int letter = std::toupper(key);
                if (search_letter(ix, letter, &to_column, &to_row)) break;
                continue;
            }
            return key;
        }
        draw_index_item(ix, column, row, current_colors.interior);
        if (topic_at(ix, to_column, to_row) >= 0) {
            column = to_column;
            row = to_row;
        }
        draw_index_item(ix, column, row, current_colors.menu_bar);
    }
}

void show_help_index() {
    if (help.topic_count <= 0) return;
    int longest = 0;
    for (int i = 0; i < help.topic_count; ++i) {
        int n = int(std::strlen(entry_name(i)));
        if (n > longest) longest = n;
    }
    int column_width = longest + 1;
    int columns = (screen_columns - 3) / column_width;
    if (columns <= 0) return;
    int rows_needed = (help.topic_count + columns - 1) / columns;
    int pages = (rows_needed + help.page_limit - 1) / help.page_limit;
    int rows = (rows_needed + pages - 1) / pages;

    int width = columns * column_width + 1;
    if (width < MIN_INDEX_WIDTH) width = MIN_INDEX_WIDTH;
    int title_length = int(std::strlen(HELP_INDEX_TITLE));
    if (title_length + 2 > width) {
        width = title_length + 2;
        column_width = (title_length + 1) / columns - 1;
    }
    if (width > screen_columns - 2) width = screen_columns - 2;
    int height = rows + 3;

    Window* w = open_window(0, (screen_rows - height - 2) / 2, (screen_columns - width - 2) / 2, width,
                            height, current_colors.interior, current_colors.border);
    if (w == nullptr) return;
    set_window_title(w, HELP_INDEX_TITLE);
    show_window_cursor(w, 0);

    IndexLayout ix{w, columns, rows, pages, column_width};
    bool redraw = true;
    for (;;) {
        if (redraw) {
            clear_window(w);
            draw_legend(w, rows + 2, ix.page > 0, ix.page < pages - 1);
            redraw = false;
        }
        KeyCode key = select_on_page(ix);
        if (break_requested()) break;
        int to_page = ix.page;
        if (key == KC_HOME)
            to_page = 0;
        else if (key == KC_PGUP)
            to_page = ix.page > 0 ? ix.page - 1 : 0;
        else if (key == KC_END)
            to_page = pages - 1;
        else if (key == KC_PGDN)
            to_page = ix.page < pages - 1 ? ix.page + 1 : ix.page;
        else
            break;
        if (to_page != ix.page) {
            ix.page = to_page;
            redraw = true;
        }
    }
    close_window(w);
}

// --- finding the file -------------------------------------------------------------------

int open_candidate(const std::string& path) {
    std::string found = find_existing_file(path);
    if (found.empty() || !file_exists(found)) return -1;
    int fd = file_open_read(found);
    if (fd >= 0) help.path = found;   // close-on-exec, as every file_open_read
    return fd;
}

// The program's own directory first, then its installed data directory
// (../share/norv), then the name as given and along PATH.
int open_by_search(const std::string& name) {
    for (const std::string& dir : {program_directory(), program_share_directory()}) {
        if (dir.empty()) continue;
        int fd = open_candidate(join_path(dir, name));
        if (fd >= 0) return fd;
    }
    int fd = open_file_on_path(name.c_str(), "rb", SHARE_DENY_WRITE);
    if (fd >= 0) help.path = file_search_last_path();
    return fd;
}

// The directory prompt. Returns the key that ended it, or -1 when its window could
// not be opened. The entry stays in its buffer for the next prompt.
int ask_help_directory() {
    Window* w = open_window(0, (screen_rows - 3) / 2, (screen_columns - 66) / 2, DIRECTORY_FIELD, 1,
                            current_colors.interior, current_colors.border);
    if (w == nullptr) return -1;
    set_window_title(w, DIRECTORY_PROMPT_TITLE);
    help.directory[DIRECTORY_BYTES - 1] = 0;
    KeyCode key = edit_field_scrolled(w, 0, 0, help.directory, DIRECTORY_BYTES - 1, DIRECTORY_FIELD,
                                      nullptr, nullptr);
    close_window(w);
    return key;
}

// Loads the index from the open file; reports a damaged file or lack of memory.
int finish_open(int fd, int max_height, bool report) {
    help.fd = fd;
    help.page_limit = max_height - 3;
    if (help.page_limit > screen_rows - 5) help.page_limit = screen_rows - 5;
    if (help.page_limit < 1) help.page_limit = 1;
    help.depth = 0;
    LoadResult result = load_index(fd);
    if (result == LoadResult::NO_MEMORY) {
        unload();
        message2("Insufficient memory for Help system", "Help will not be available");
        report_out_of_memory();
        return 0;
    }
    if (result == LoadResult::DAMAGED) {
        std::string path = name_for_screen(help.path);
        unload();
        if (report) message3("The help file is damaged:", path.c_str(), "Help will not be available");
        return 0;
    }
    if (!help.exit_registered) {
        std::atexit(close_help);
        help.exit_registered = true;
    }
    return 1;
}

}  // namespace

std::string help_file_name(const char* program_name) {
    std::string name = program_name ? program_name : "";
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.find('.', start);
    if (dot != std::string::npos) name.erase(dot);
    name += ".hlp";
    for (size_t i = start; i < name.size(); ++i)
        name[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
    return name;
}

int open_help_file(const std::string& path, int max_height, bool report) {
    help_viewer = show_help_viewer;
    unload();
    int fd = file_open_read(path);
    if (fd < 0) return 0;
    help.path = path;
    return finish_open(fd, max_height, report);
}

int open_help_search(const char* program_name, int max_height, bool allow_prompt) {
    help_viewer = show_help_viewer;
    unload();
    std::string name = help_file_name(program_name);
    std::memset(help.directory, 0, sizeof help.directory);
    int fd = open_by_search(name);
    while (fd < 0) {
        if (!allow_prompt) return 0;
        int key = ask_help_directory();
        if (key < 0) {
            message2("Cannot find help file ", name.c_str());
            return 0;
        }
        if (key == KC_ESC || help.directory[0] == 0) return 0;
        size_t length = std::strlen(help.directory);
        if (help.directory[length - 1] != '/' && length < size_t(DIRECTORY_BYTES - 1)) {
            help.directory[length] = '/';
            help.directory[length + 1] = 0;
        }
        fd = open_file_on_path(join_path(path_from_entry(help.directory), name).c_str(), "rb",
                               SHARE_DENY_WRITE);
        if (fd >= 0) help.path = file_search_last_path();
    }
    return finish_open(fd, max_height, true);
}

int open_help(const char* program_name, int max_height) {
    return open_help_search(program_name, max_height, have_terminal());
}

int show_help(const char* topic) {
    dialog_flags |= DLG_HELP;
    const char* name = topic ? topic : "";
    while (*name == '~') ++name;
    int shown = 0;
    if (help.fd < 0 || *name == 0) {
        message1("Sorry... No help available");
    } else {
        int i = find_topic(name);
        if (i < 0)
            message2("Sorry... No help available on ", name);
        else
            shown = show_topic(i);
    }
    if (help.depth == 0) dialog_flags &= uint8_t(~DLG_HELP);
    return shown;
}

void close_help() { unload(); }

bool help_available() { return help.fd >= 0; }

int help_depth() { return help.depth; }

const std::string& help_file_path() { return help.path; }
