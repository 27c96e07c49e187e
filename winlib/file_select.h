// The file selector: a prompt for the directory (starting where the last selection
// ended), then a scrolling list of the plain files there that match the caller's
// wildcard, sorted by name without regard to case.
//
// Plain files are regular files and links to them whose names do not start with '.'.
// Wildcards: '*' any run of characters, '?' one character, letters without regard to
// case; a pattern ending in ".*" also matches names without a dot ("*.*" is every file).
//
// The directory entered is taken by its exact name, else (when its last component
// names an existing directory in another case) by that directory's own name.
//
// What the directory scan can end with:
//   - the directory cannot be opened (it does not exist, is not a directory, or may not
//     be read): "No such device or directory", no list;
//   - a pattern without wildcards names no plain file of the directory: "No such file",
//     no list;
//   - a wildcard matches nothing: the list with the single entry "[ empty ]", which
//     chooses nothing;
//   - any other failure to read the directory: no list, no message.
//
// Names are shown in the PC character set: a UTF-8 name that code page 437 can show
// exactly is shown converted, any other name byte for byte. The path returned is always
// the file system's own.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/lists.h"
#include "winlib/screen.h"

// Lets the user choose a file. pattern is a wildcard without directory ("*.DEF"), title
// the list's title ("Select File", "Select Database", "Select Saved Database"),
// max_rows the largest number of list rows, help_topic the list's help topic. True when
// a file was chosen: result then holds the directory as entered, '/', and the name.
// False after Esc in either step, when nothing could be chosen, or when a window could
// not be opened (result is then not to be used).
bool select_file(std::string& result, const char* pattern, const char* title, int max_rows,
                 const char* help_topic);

// The same into a character array: a chosen path that does not fit is refused with
// the message "Path name too long" (false).
bool select_file_fits(const std::string& path, size_t capacity);
template <size_t N>
bool select_file(char (&result)[N], const char* pattern, const char* title, int max_rows,
                 const char* help_topic) {
    std::string path;
    if (!select_file(path, pattern, title, max_rows, help_topic) || !select_file_fits(path, N))
        return false;
    std::memcpy(result, path.c_str(), path.size() + 1);
    return true;
}

// The list step for a path pattern ("/home/ann/quiz/*.DEF"): Enter (13) with the bare
// file name in result, or Esc (27).
KeyCode pick_file(std::string& result, const std::string& path_pattern, const char* title,
                  int row, int column, int width, int max_rows, const char* help_topic);

// The directory scan: a new list of the matching names sorted without regard to case
// (each item is the shown name, a zero byte, then the file's own name and a zero byte),
// or null when the list itself cannot be had. *longest receives the length of the
// longest shown name. *found is cleared when nothing matched ("[ empty ]" then stands
// in the list) and *failed set when the scan ended the selection (the list is empty).
ItemList* list_matching_files(const std::string& path_pattern, int* longest, bool* found,
                              bool* failed);
// Frees the names of such a list and the list.
void free_file_list(ItemList* list);
// The file's own name of a list item.
const char* file_list_name(const void* item);

// A hook that adjusts the names a scan found (the directory as entered, the matching
// names) before they are sorted and shown: it may drop names and add others. Null (the
// default) for none. The saved-quiz selection installs one for as long as it runs.
using FileListHook = void (*)(const std::string& directory, std::vector<std::string>& names);
void set_file_list_hook(FileListHook hook);

// The wildcard rule above.
bool wildcard_match(const char* pattern, const char* name);

// The directory the next selection starts with ("" until the first selection, which
// takes the working directory), and a way to set it (tests).
const std::string& file_selector_directory();
void set_file_selector_directory(const std::string& directory);
