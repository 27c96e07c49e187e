#include "shell/utility_commands.h"

#include <string>

#include "listing/listing.h"
#include "data/fixed_text.h"
#include "scores/score_decode.h"
#include "scores/score_export.h"
#include "shell/command_line.h"
#include "shell/menu_clock.h"
#include "shell/notes.h"
#include "shell/program.h"
#include "winlib/file_select.h"
#include "winlib/message.h"
#include "platform/fileio.h"
#include "platform/text_writer.h"

namespace {

bool choose(std::string& path, const char* pattern, const char* help_topic) {
    // Before the main window exists the selector gets 16 rows.
    int rows = main_window != nullptr ? main_window->height : 16;
    return select_file(path, pattern, "Select File", rows, help_topic);
}

void message(const char* first, const std::string& second) {
    // The null entry ends the list; both pointers need only last for the call.
    const char* lines[] = {first, second.c_str(), nullptr};
    show_message(lines);
}

// Adapter with the signature ExportProgress expects; the count is narrowed to 32 bits.
void progress(const char* title, int pass, const char* label, long number) {
    show_progress(title, pass, label, int32_t(number));
}

bool run_export(bool full) {
    std::string input;
    if (!choose(input, "*.SCR", "~~Selecting a Score File to Export")) return false;
    ExportProgress box;
    box.show = progress;
    std::string output;
    bool ok = full ? export_score_file(input, &output, &box)
                   : export_score_summary(input, &output, &box);
    // Called before ok is tested, so the box goes away after a failure as well.
    show_progress(nullptr, 0, nullptr, 0);
    if (!ok) return false;
    std::string text = "Exported Scores Written to File \"" + output + "\"";
    show_note(text.c_str(), true);
    return true;
}

}  // namespace

bool run_listing_command() {
    std::string database;
    if (!choose(database, "*.NV", "~~Selecting a File to Print")) return false;
    const std::string output = replace_extension(database, fixed_text(18));   // .LST
    ReplaceFile file;
    if (!replace_begin(file, output)) {
        message("Cannot create print file", output);
        return false;
    }
    std::string note = "Printing to File \"" + output + "\"... Please Wait";
    show_note(note.c_str(), false);
    TextWriter out;
    out.file = &file;
    ListingHeading heading{title_line(), heading_line()};
    bool listed = write_listing(database.c_str(), heading, out, update_menu_clock);
    show_note(nullptr, false);
    // A database that cannot be opened (the loader has said why) leaves an empty listing,
    // and the note below still names it.
    if (!text_flush(out) || !replace_commit(file)) {
        replace_abort(file);
        message("Cannot create print file", output);
        return false;
    }
    std::string done = "Database Listing Written to File \"" + output + "\"";
    show_note(done.c_str(), true);
    return listed;
}

bool run_decode_command() {
    std::string input;
    if (!choose(input, "*.SCR", "~~Selecting a Score File to Decode")) return false;
    // Every outcome except failed counts as a command that ran to its end.
    return decode_score_file(input, true) != DecodeOutcome::failed;
}

bool run_export_summary_command() { return run_export(false); }
bool run_export_file_command() { return run_export(true); }
