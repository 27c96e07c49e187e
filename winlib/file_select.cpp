#include "winlib/file_select.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "winlib/colors.h"
#include "platform/fileio.h"
#include "winlib/message.h"
#include "platform/cp437.h"
#include "winlib/prompt.h"
#include "winlib/window.h"

namespace {

constexpr int FIELD_WIDTH = 64;      // cells of the directory field
constexpr int FIELD_BYTES = 4095;    // the directory it takes, scrolled sideways
constexpr char EMPTY_ENTRY[] = "[ empty ]";
// An ItemList counts in 16 bits; a directory with more matches lists the first ones.
constexpr size_t LIST_LIMIT = 32000;

FileListHook list_hook = nullptr;
// Room for any shown name (a name has at most 255 bytes).
constexpr size_t CHOICE_BYTES = 512;

// The directory of the last selection, in the file system's own bytes.
std::string selector_directory;

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Letters A to Z as a to z, other bytes by value; names equal so are put in byte order,
// so that the list does not depend on the order of the directory.
bool name_before(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = fold(static_cast<unsigned char>(a[i]));
        unsigned char y = fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool has_wildcards(const std::string& pattern) {
    return pattern.find_first_of("*?") != std::string::npos;
}

bool match_from(const char* p, const char* n) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p != '\0' && (*p == '?' || fold(static_cast<unsigned char>(*p)) ==
                                                   fold(static_cast<unsigned char>(*n)))) {
            ++p;
            ++n;
        } else if (star != nullptr) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

// A name as the screen shows it: converted when it is UTF-8 that code page 437 holds
// exactly, else byte for byte.
std::string shown_form(const std::string& name) {
    if (!is_valid_utf8(name)) return name;
    std::string shown = text_from_file(name);
    return text_for_file(shown) == name ? shown : name;
}

std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h == "/" ? "" : h;
}

// What the directory prompt shows: the directory, or with the home directory as "~"
// when only that fits the field.
std::string field_form(const std::string& directory) {
    std::string shown = shown_form(directory);
    if (shown.size() <= size_t(FIELD_BYTES)) return shown;
    std::string home = home_directory();
    if (!home.empty() && directory.compare(0, home.size(), home) == 0 &&
        (directory.size() == home.size() || directory[home.size()] == '/'))
        return "~" + shown_form(directory.substr(home.size()));
    return shown;
}

std::string without_trailing_blanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The directory part of a path pattern: trailing '/' and white space removed.
std::string stripped_directory(std::string directory) {
    while (!directory.empty() &&
           (directory.back() == '/' || directory.back() == ' ' || directory.back() == '\t'))
        directory.pop_back();
    return directory;
}

bool plain_file(DIR* dir, const dirent* entry) {
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat info;
    return file_ops.fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

char* make_item(const std::string& shown, const std::string& name) {
    char* item = new (std::nothrow) char[shown.size() + name.size() + 2];
    if (item == nullptr) return nullptr;
    std::memcpy(item, shown.c_str(), shown.size() + 1);
    std::memcpy(item + shown.size() + 1, name.c_str(), name.size() + 1);
    return item;
}

void show_line(const char* text) {
    const char* lines[] = {text, nullptr};
    show_message(lines);
}

}  // namespace

bool wildcard_match(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr) return false;
    if (match_from(pattern, name)) return true;
    // "NAME.*" takes a name without a dot too.
    size_t length = std::strlen(pattern);
    if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*' &&
        std::strchr(name, '.') == nullptr) {
        std::string stem(pattern, length - 2);
        return match_from(stem.c_str(), name);
    }
    return false;
}

bool select_file_fits(const std::string& path, size_t capacity) {
    if (path.size() < capacity) return true;
    show_line("Path name too long");
    return false;
}

const std::string& file_selector_directory() { return selector_directory; }

void set_file_selector_directory(const std::string& directory) { selector_directory = directory; }

const char* file_list_name(const void* item) {
    const char* shown = static_cast<const char*>(item);
    return shown + std::strlen(shown) + 1;
}

void free_file_list(ItemList* list) {
    if (list == nullptr) return;
    for (ListNode* node = list->head; node != nullptr; node = node->next)
        delete[] static_cast<char*>(node->item);
    list_destroy(list);
}

void set_file_list_hook(FileListHook hook) { list_hook = hook; }

ItemList* list_matching_files(const std::string& path_pattern, int* longest, bool* found,
                              bool* failed) {
    *found = true;
    *failed = false;
    *longest = 0;
    ItemList* list = list_create();
    if (list == nullptr) return nullptr;

    size_t slash = path_pattern.rfind('/');
    std::string directory = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path_pattern.substr(0, slash);
    std::string pattern = slash == std::string::npos ? path_pattern : path_pattern.substr(slash + 1);

    DIR* dir = file_ops.opendir(directory.c_str());
    if (dir == nullptr) {
        int error = errno;
        *found = false;
        *failed = true;
        if (error == ENOENT || error == ENOTDIR || error == EACCES || error == ENAMETOOLONG ||
            error == ELOOP)
            show_line("No such device or directory");
        return list;
    }
    std::vector<std::string> names;
    errno = 0;
    int read_error = 0;
    for (;;) {
        const dirent* entry = file_ops.readdir(dir);
        if (entry == nullptr) {
            read_error = errno;
            break;
        }
        if (entry->d_name[0] == '.' || !wildcard_match(pattern.c_str(), entry->d_name)) continue;
        if (!plain_file(dir, entry)) continue;
        names.emplace_back(entry->d_name);
        if (names.size() >= LIST_LIMIT) break;
        errno = 0;
    }
    file_ops.closedir(dir);
    if (list_hook != nullptr) {
        list_hook(directory, names);
        if (names.size() > LIST_LIMIT) names.resize(LIST_LIMIT);
    }

    if (names.empty()) {
        *found = false;
        if (read_error != 0) {
            *failed = true;
        } else if (!has_wildcards(pattern)) {
            show_line("No such file");
            *failed = true;
        } else if (char* item = make_item(EMPTY_ENTRY, EMPTY_ENTRY)) {
            list_append(list, item);
            *longest = int(sizeof EMPTY_ENTRY - 1);
        }
        return list;
    }

    std::sort(names.begin(), names.end(), name_before);
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (const std::string& name : names) shown.push_back(shown_form(name));
    // Two names that would look the same are both shown as they are, so that the
    // name chosen is always the name meant.
    if (std::set<std::string>(shown.begin(), shown.end()).size() != shown.size()) shown = names;

    for (size_t i = 0; i < names.size(); ++i) {
        char* item = make_item(shown[i], names[i]);
        if (item == nullptr) {
            report_out_of_memory();
            break;
        }
        if (list_append(list, item) == nullptr) {
            delete[] item;
            report_out_of_memory();
            break;
        }
        *longest = std::max(*longest, int(shown[i].size()));
    }
    return list;
}

KeyCode pick_file(std::string& result, const std::string& path_pattern, const char* title,
                  int row, int column, int width, int max_rows, const char* help_topic) {
    int longest = 0;
    bool found = true;
    bool failed = false;
    ItemList* list = list_matching_files(path_pattern, &longest, &found, &failed);
    if (list == nullptr) return KC_ESC;
    if (failed || list_count(list) == 0) {
        free_file_list(list);
        return KC_ESC;
    }
    int title_length = title != nullptr ? int(std::strlen(title)) : 0;
    if (longest < width) {
        width = longest;
    } else if (longest > width) {
        // Names longer than the list was planned for: as wide as they need, as far as the
        // screen allows, and centred again.
        width = std::min(longest, int(screen_columns) - 4);
        int outer = 2 + std::max(width, title_length + 2) + 2;
        column = std::max(0, (int(screen_columns) - outer) / 2);
    }

    char choice[CHOICE_BYTES] = "";
    KeyCode key = pick_from_list(choice, list, title, row, column, width, max_rows, help_topic);
    if (key == KC_ENTER && !found) key = KC_ESC;
    if (key == KC_ENTER) {
        key = KC_ESC;
        for (ListNode* node = list->head; node != nullptr; node = node->next) {
            if (std::strcmp(static_cast<const char*>(node->item), choice) == 0) {
                result = file_list_name(node->item);
                key = KC_ENTER;
                break;
            }
        }
    }
    free_file_list(list);
    return key;
}

bool select_file(std::string& result, const char* pattern, const char* title, int max_rows,
                 const char* help_topic) {
    if (selector_directory.empty()) {
        // A current directory whose full name is longer than a path may be (deeper than
        // PATH_MAX) has no name to open it by: it is listed as ".".
        char cwd[PATH_MAX];
        selector_directory = file_ops.getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    }

    Window* window = open_window(0, (int(screen_rows) - 3) / 2, (int(screen_columns) - FIELD_WIDTH) / 2,
                                 FIELD_WIDTH, 1, current_colors.interior, current_colors.border);
    if (window == nullptr) return false;
    set_window_title(window, "Enter Directory Path");
    std::vector<char> field(FIELD_BYTES + 1, '\0');
    std::string shown = field_form(selector_directory);
    std::strncpy(field.data(), shown.c_str(), FIELD_BYTES);
    std::string offered = without_trailing_blanks(field.data());
    KeyCode key = edit_field_scrolled(window, 0, 0, field.data(), FIELD_BYTES, FIELD_WIDTH,
                                      "~~Entering a Path Name", nullptr);
    close_window(window);
    if (key == KC_ESC) return false;
    // An entry left as offered keeps the directory whole, also one longer than the field.
    if (without_trailing_blanks(field.data()) != offered)
        selector_directory = path_from_entry(field.data());

    std::string directory = stripped_directory(selector_directory);
    // A directory named in another case ("quiz" for Quiz) is the one that exists.
    if (!directory.empty() && !is_directory(directory)) {
        std::string found = find_existing_file(directory);
        if (!found.empty() && is_directory(found)) {
            selector_directory = found + selector_directory.substr(directory.size());
            directory = found;
        }
    }
    std::string path_pattern = directory + "/" + (pattern != nullptr ? pattern : "");
    int title_length = title != nullptr ? int(std::strlen(title)) : 0;
    int width = std::max(title_length + 6, 16);
    std::string name;
    key = pick_file(name, path_pattern, title, (int(screen_rows) - max_rows) / 2,
                    (int(screen_columns) - width) / 2, width, max_rows, help_topic);
    if (key != KC_ENTER) return false;
    result = directory + "/" + name;
    return true;
}
