// nv export-gift: the questions of a compiled database in GIFT form, for a learning
// platform's question bank.
#include <getopt.h>
#include <string>
#include <vector>

#include "compiler/database_reader.h"
#include "nv/file_access.h"
#include "nv/gift_writer.h"
#include "nv/nv.h"
#include "platform/fileio.h"

int nv_export_gift(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("export-gift");
    std::string output;
    int status = NV_OK;
    // A negative result means that the message is already printed and status holds the exit
    // status.
    optind = nv_output_option(command, argc, argv, &output, &status);
    if (optind < 0) return status;
    if (optind >= argc) return nv_usage(command, "no database file given");
    if (argc - optind > 1) return nv_usage(command, "one database at a time");
    const std::string input = argv[optind];

    // Only a name derived here, such as geo.gift for geo.NV, is protected from overwriting; a name
    // given with -o is replaced. The test comes before the database is loaded, so a refusal does
    // no needless work.
    bool explicit_output = !output.empty();
    if (!explicit_output) output = replace_extension(input, ".gift");
    if (!explicit_output && !find_existing_file(output).empty()) {
        nv_error("%s exists; name the output with -o to replace it", output.c_str());
        return NV_FAILED;
    }

    QuizDatabase db;
    DatabaseReason why;
    DatabaseFault fault = load_database(input, db, &why);
    // The reason is printed alone for this fault; the others get the file name and a lead-in.
    if (fault == DatabaseFault::cannot_read) {
        nv_error("%s", why.text.c_str());
        return NV_FAILED;
    }
    if (fault != DatabaseFault::none) {
        nv_error("%s: not a usable compiled database: %s", input.c_str(), why.text.c_str());
        return NV_FAILED;
    }
    std::string gift;
    size_t bad = 0;
    std::vector<size_t> arrows;
    if (!database_to_gift(db, path_last_component(input), gift, &bad, &arrows)) {
        nv_error("%s: the texts of question %zu cannot be read", input.c_str(), bad + 1);
        return NV_FAILED;
    }
    // Question numbers are counted from 0 inside and from 1 in messages. These warnings leave the
    // exit status at NV_OK.
    for (size_t q : arrows)
        nv_error("%s: warning: an answer of question %zu holds \"->\", which GIFT cannot "
                 "escape: it may read back as a matching question",
                 input.c_str(), q + 1);
    const std::vector<std::string> lost = gift_lost_settings(db);
    if (!lost.empty()) {
        std::string names;
        // Two names give "a and b", three give "a, b and c".
        for (size_t k = 0; k < lost.size(); ++k)
            names += (k == 0 ? "" : k + 1 == lost.size() ? " and " : ", ") + lost[k];
        nv_error("%s: warning: GIFT has no place for the quiz's %s: not exported", input.c_str(),
                 names.c_str());
    }
    // Writing comes last, so a database that cannot be converted leaves an existing output file
    // untouched.
    if (!nv_write_output(output, gift)) return NV_FAILED;
    // With "-" the GIFT text itself is on standard output, and this line would end up inside it.
    if (output != "-")
        std::printf("%s: %zu questions written to %s\n", input.c_str(), db.index.size(),
                    output.c_str());
    return NV_OK;
}
