/*
 * Turns a file fault into up to three lines of text, shows them in a message box and answers 'R'
 * to retry or 'F' to fail. The file layer reaches the handler through critical_error_hook.ask,
 * which is set only while the dialog is allowed. The translated texts sit in one shared record,
 * filled by load_error_texts or on first use. The DLG_CRITICAL bit of dialog_flags stays set while
 * the box is up, so a fault raised meanwhile fails at once.
 */
#include "winlib/critical_error.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "winlib/message.h"
#include "platform/cp437.h"
#include "platform/fileio.h"
#include "winlib/screen.h"
#include "winlib/text_lookup.h"

uint8_t critical_error_cancelled = 0;

namespace {

constexpr int TEXT_CHARS = 80;
// The longest directory the first line shows; a longer one keeps its end.
constexpr size_t DIRECTORY_CHARS = 54;

// The error texts by code; the two last ones are faults a DOS disk could not report.
enum { ERR_WRITE_PROTECTED = 0, ERR_NOT_READY = 2, ERR_WRITE_FAULT = 10, ERR_READ_FAULT = 11,
       ERR_DISK_FULL = 13, ERR_QUOTA = 14, ERROR_TEXT_COUNT = 15 };
const char* const ERROR_TEXTS[ERROR_TEXT_COUNT] = {
    "Disk is write-protected", "Unknown disk drive", "Drive not ready",
    "Unknown command request", "CRC error", "Bad request structure length", "Seek error",
    "Unknown media type", "Sector not found", "Printer out of paper", "Write fault",
    "Read fault", "General failure", "Disk full", "Disk quota exceeded",
};

// Each value indexes OTHER_TEXTS, so the two lists must keep the same order.
enum { DISK_ERROR, FAT_ERROR, DEVICE_ERROR, WRITE_ERROR, READ_ERROR, AREA_SYSTEM, AREA_FAT,
       AREA_DIRECTORY, AREA_DATA, UNKNOWN_ERROR, OTHER_TEXT_COUNT };
const char* const OTHER_TEXTS[OTHER_TEXT_COUNT] = {
    "Disk Error on Drive", "FAT Error on Drive", "Error on Device", "Write error in",
    "Read error in", "System Area", "FAT", "Directory", "Data Area", "Unknown Error",
};

struct ErrorTexts {
    std::vector<std::string> errors;
    std::vector<std::string> others;
};
ErrorTexts texts;
bool dialog_allowed = true;

// Loads on demand, so a fault met after free_error_texts still has its words. The reference lasts
// only until the texts are next loaded or freed.
const std::string& error_text(int index) {
    if (texts.errors.empty()) load_error_texts();
    return texts.errors[size_t(index)];
}
const std::string& other_text(int index) {
    if (texts.others.empty()) load_error_texts();
    return texts.others[size_t(index)];
}

// Gives -1 for an error without a text here, which critical_error_lines shows as "Unknown Error".
// Only EIO depends on the operation, and there opening for writing counts as a write.
int error_index(const FileFault& fault) {
    bool writing = fault.operation == FaultOperation::write ||
                   fault.operation == FaultOperation::open_write;
    switch (fault.error) {
    case EROFS: return ERR_WRITE_PROTECTED;
    case ENOMEDIUM: return ERR_NOT_READY;
    case EIO: return writing ? ERR_WRITE_FAULT : ERR_READ_FAULT;
    case ENOSPC: return ERR_DISK_FULL;
    case EDQUOT: return ERR_QUOTA;
    default: return -1;
    }
}

// A relative path comes back unchanged when the working directory cannot be read. The root is
// joined separately, so "/" and "a" give "/a" and not "//a".
std::string absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::vector<char> buffer(4096);
    if (file_ops.getcwd(buffer.data(), buffer.size()) == nullptr) return path;
    std::string cwd = buffer.data();
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

}  // namespace

void load_error_texts() {
    // Emptied first, since a second load would otherwise append behind the old texts.
    texts.errors.clear();
    texts.others.clear();
    for (const char* text : ERROR_TEXTS) texts.errors.push_back(translate_text(text, TEXT_CHARS));
    for (const char* text : OTHER_TEXTS) texts.others.push_back(translate_text(text, TEXT_CHARS));
}

void free_error_texts() {
    texts.errors.clear();
    texts.others.clear();
}

CriticalErrorLines critical_error_lines(const FileFault& fault) {
    CriticalErrorLines out;
    std::string path = absolute_path(fault.path);
    struct stat st;
    bool device = !path.empty() && file_ops.stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    bool writing = fault.operation == FaultOperation::write ||
                   fault.operation == FaultOperation::open_write;
    if (device) {
        std::string name = text_from_file(path_last_component(path)).substr(0, 8);
        out.lines[out.count++] = other_text(DEVICE_ERROR) + " " + name;
    } else {
        std::string directory = path.empty() ? std::string() : text_from_file(path_directory(path));
        // A directory of 60 characters becomes "..." and its last 51, which makes 54.
        if (directory.size() > DIRECTORY_CHARS)
            directory = "..." + directory.substr(directory.size() - (DIRECTORY_CHARS - 3));
        out.lines[out.count++] = other_text(DISK_ERROR) + " " + directory;
        // Only a read or write is put down to the data area; any other operation, such as
        // open_write, goes to the directory area.
        bool data = fault.operation == FaultOperation::write ||
                    fault.operation == FaultOperation::read;
        out.lines[out.count++] = other_text(writing ? WRITE_ERROR : READ_ERROR) + " " +
                                 other_text(data ? AREA_DATA : AREA_DIRECTORY);
    }
    int index = error_index(fault);
    out.lines[out.count++] = index >= 0 ? error_text(index) : other_text(UNKNOWN_ERROR);
    return out;
}

char critical_error_handler(const FileFault& fault) {
    if (dialog_flags & DLG_CRITICAL) return 'F';   // a fault while the dialog is up
    CriticalErrorLines shown = critical_error_lines(fault);
    // Room for three lines and a closing null. The pointers borrow from shown, which must outlive
    // the message_box call.
    const char* block[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < shown.count; ++i) block[i] = shown.lines[i].c_str();
    dialog_flags |= DLG_CRITICAL;
    int key = message_box(block, 1);
    dialog_flags &= uint8_t(~DLG_CRITICAL);
    if (key == KC_ENTER) return 'R';
    if (key == KC_ESC) critical_error_cancelled = 1;
    return 'F';
}

void register_critical_error_handler() {
    critical_error_hook.ask = dialog_allowed ? critical_error_handler : nullptr;
}

void unregister_critical_error_handler() { critical_error_hook.ask = nullptr; }

// Allowing the dialog again sets the hook only when there is a terminal to show it on.
void allow_critical_error_dialog(bool allowed) {
    dialog_allowed = allowed;
    if (!allowed) unregister_critical_error_handler();
    else if (have_terminal()) register_critical_error_handler();
}
