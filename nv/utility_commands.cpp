// nv list, nv decode, nv export: the Utilities menu's commands without a screen, through
// the same functions as the interactive commands, so their files are byte for byte the
// same.
#include <cerrno>
#include <cstring>
#include <getopt.h>
#include <string>

#include "listing/listing.h"
#include "nv/nv.h"
#include "data/fixed_text.h"
#include "scores/score_decode.h"
#include "scores/score_export.h"
#include "platform/fileio.h"
#include "platform/text_writer.h"
#include "platform/visible_text.h"

namespace {

// Where a command's text goes: a file named with -o (written whole or not at all), or
// the standard output.
struct Output {
    std::string path;      // "" or "-": the standard output
    ReplaceFile file;
    TextWriter writer;
};

bool output_to_stdout(const Output& o) { return o.path.empty() || o.path == "-"; }

bool open_output(Output& o) {
    if (output_to_stdout(o)) {
        // The standard output takes the blocks as they come; it is never renamed.
        o.file.fd = 1;
        o.writer.visible_controls = shows_on_terminal(1);
    } else if (!replace_begin(o.file, o.path)) {
        nv_error("%s: cannot write: %s", o.path.c_str(), std::strerror(o.file.error));
        return false;
    }
    o.writer.file = &o.file;
    return true;
}

// Finishes the output: the file replaces its target only when everything was written.
bool close_output(Output& o, bool ok) {
    if (output_to_stdout(o)) {
        ok = text_flush(o.writer) && ok;
        if (o.file.error != 0) nv_error("cannot write the standard output");
        return ok;
    }
    if (ok && text_flush(o.writer) && replace_commit(o.file)) return true;
    if (ok) nv_error("%s: cannot write: %s", o.path.c_str(), std::strerror(o.file.error ? o.file.error : EIO));
    replace_abort(o.file);
    return false;
}

}  // namespace

int nv_list(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("list");
    Output o;
    int status = NV_OK;
    int first = nv_output_option(command, argc, argv, &o.path, &status);
    if (first < 0) return status;
    if (argc - first != 1) return nv_usage(command, "give one database file");
    const std::string database = argv[first];
    if (is_directory(database)) {
        nv_error("%s: is a directory, not a compiled database", database.c_str());
        return NV_FAILED;
    }
    if (!open_output(o)) return NV_FAILED;
    ListingHeading heading{program_title_line(), program_heading_line()};
    bool listed = write_listing(database.c_str(), heading, o.writer, nullptr);
    return close_output(o, listed) ? NV_OK : NV_FAILED;
}

int nv_decode(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("decode");
    optind = 1;
    opterr = 0;
    if (getopt(argc, argv, "+") != -1) return nv_unknown_option(command, argc, argv);
    if (argc - optind < 1) return nv_usage(command, "no score file given");
    int status = NV_OK;
    for (int i = optind; i < argc; ++i)
        if (decode_score_file(argv[i], true) != DecodeOutcome::decoded) status = NV_FAILED;
    return status;
}

int nv_export(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("export");
    if (argc < 2) return nv_usage(command, "say summary or full");
    const std::string kind = argv[1];
    if (kind != "summary" && kind != "full")
        return nv_usage(command, "unknown export '%s' (summary or full)", kind.c_str());
    Output o;
    int status = NV_OK;
    int first = nv_output_option(command, argc - 1, argv + 1, &o.path, &status);
    if (first < 0) return status;
    first += 1;
    if (argc - first != 1) return nv_usage(command, "give one score file");
    const std::string input = argv[first];
    const bool full = kind == "full";
    if (o.path.empty()) {
        // Beside the score file, as the interactive command writes it.
        return (full ? export_score_file(input, nullptr, nullptr)
                     : export_score_summary(input, nullptr, nullptr))
                   ? NV_OK
                   : NV_FAILED;
    }
    if (!open_output(o)) return NV_FAILED;
    bool ok = export_score_into(input, o.writer, full, nullptr);
    return close_output(o, ok) ? NV_OK : NV_FAILED;
}
