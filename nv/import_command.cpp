// nv import: questions in GIFT form as a quiz definition that norv compiles.
#include <getopt.h>
#include <string>

#include "nv/file_access.h"
#include "nv/gift_import.h"
#include "nv/gift_reader.h"
#include "nv/nv.h"
#include "platform/fileio.h"

// Turns one GIFT input into a quiz definition. The bytes go through read_gift and then
// gift_to_definition, whose messages are printed to standard error before the outcome is judged.
// The definition is written only when at least one question was converted, so a hopeless input
// leaves no file behind. The output name must be settled before the conversion, because the score
// file takes its name from it.
int nv_import(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("import");
    std::string output;
    int status = NV_OK;
    optind = nv_output_option(command, argc, argv, &output, &status);
    if (optind < 0) return status;
    if (optind >= argc) return nv_usage(command, "no GIFT file given");
    if (argc - optind > 1) return nv_usage(command, "one GIFT file at a time");
    const std::string input = argv[optind];
    const std::string shown = input == "-" ? "(standard input)" : input;

    // Without -o the definition goes beside the input, but never over a file that is
    // there already: a definition of that name may be someone's work.
    bool explicit_output = !output.empty();
    if (!explicit_output) output = input == "-" ? "-" : replace_extension(input, ".DEF");
    if (!explicit_output && output != "-" && !find_existing_file(output).empty()) {
        nv_error("%s exists; name the output with -o to replace it", output.c_str());
        return NV_FAILED;
    }

    std::string bytes;
    if (!nv_read_input(input, bytes)) return NV_FAILED;
    GiftFile gift = read_gift(bytes);

    ImportOptions options;
    options.source_name = input == "-" ? "standard input" : path_last_component(input);
    options.title = input == "-" ? "" : nv_file_stem(input);
    // The score file is named after the definition, or after the input when the definition goes to
    // standard output. From standard input to standard output there is no name to use, and the
    // option keeps its default.
    if (output != "-") options.score_file = nv_file_stem(output);
    else if (input != "-") options.score_file = nv_file_stem(input);
    ImportResult result = gift_to_definition(gift, options);

    for (const ImportMessage& m : result.messages) {
        const char* kind = m.is_error ? "error" : "warning";
        if (m.line != 0)
            std::fprintf(stderr, "%s:%u: %s: %s\n", shown.c_str(), m.line, kind, m.text.c_str());
        else
            std::fprintf(stderr, "%s: %s: %s\n", shown.c_str(), kind, m.text.c_str());
    }
    if (result.converted == 0) {
        std::fprintf(stderr, "%s: error: no question could be converted; nothing written\n",
                     shown.c_str());
        return NV_FAILED;
    }
    if (!nv_write_output(output, result.definition)) return NV_FAILED;
    if (output != "-")
        std::printf("%s: %u questions converted, %u left out, written to %s\n", shown.c_str(),
                    result.converted, result.left_out, output.c_str());
    // A partial conversion still writes its file but exits with 1: with 9 questions converted and
    // 1 left out, a script learns that the definition is incomplete.
    return result.left_out == 0 ? NV_OK : NV_FAILED;
}
