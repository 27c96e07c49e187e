// nv compile and nv check: the compiler as norv's batch compile runs it, with every
// message in the form editors jump to.
#include <getopt.h>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "nv/nv.h"

namespace {

// What print_message gets through its user pointer: the path that starts every message of one
// definition.
struct Printed {
    std::string file;
};

// The user pointer must lead to a Printed that outlives the compile; compile_one passes a local
// that lives until after compile_definition returns.
void print_message(void* user, const CompileMessage& m) {
    const Printed& p = *static_cast<const Printed*>(user);
    const char* kind = m.is_error ? "error" : "warning";
    if (m.line != 0)
        std::fprintf(stderr, "%s:%u: %s: %s\n", p.file.c_str(), unsigned(m.line), kind,
                     nv_text(m.text).c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", p.file.c_str(), kind, nv_text(m.text).c_str());
}

// Compiles (or checks) one definition; true when it has no error (and, compiling, the
// database was created).
bool compile_one(const char* path, const std::string& output, bool check_only, bool quiet) {
    Printed printed{path};
    CompileContext context;
    context.batch = true;
    context.check_only = check_only;
    context.author_checks = true;
    context.output_path = output;
    context.collect = print_message;
    context.collect_user = &printed;
    bool created = compile_definition(path, context);
    const CompileResults& r = context.results;
    if (!quiet)
        std::printf("%s: %s, %s, %s\n", path, nv_count(r.question_count, "question").c_str(),
                    nv_count(unsigned(r.error_count), "error").c_str(),
                    nv_count(unsigned(r.warning_count), "warning").c_str());
    // A check creates no database, so its result rests on the error count alone. Warnings do not
    // make it fail.
    return check_only ? r.error_count == 0 : created;
}

int run(int argc, char** argv, bool check_only) {
    const NvCommand& command = *nv_find_command(check_only ? "check" : "compile");
    bool quiet = false;
    std::string output;
    optind = 1;
    opterr = 0;
    // The leading '+' stops getopt at the first operand, so options must come before the files: in
    // "compile a.DEF -q" the "-q" is taken as a second definition.
    const char* options = check_only ? "+q" : "+qo:";
    for (int opt; (opt = getopt(argc, argv, options)) != -1;) {
        switch (opt) {
        case 'q': quiet = true; break;
        case 'o': output = optarg; break;
        default:
            if (optopt == 'o') return nv_usage(command, "option -o needs a file name");
            return nv_unknown_option(command, argc, argv);
        }
    }
    if (optind >= argc) return nv_usage(command, "no definition file given");
    // All definitions would be written to the same name, each replacing the one before.
    if (!output.empty() && argc - optind > 1)
        return nv_usage(command, "-o takes one definition only");
    // A failed definition does not stop the loop; the rest are still compiled and the failure
    // shows in the exit status.
    bool all = true;
    for (int i = optind; i < argc; ++i)
        if (!compile_one(argv[i], output, check_only, quiet)) all = false;
    return all ? NV_OK : NV_FAILED;
}

}  // namespace

int nv_compile(int argc, char** argv) { return run(argc, argv, false); }

int nv_check(int argc, char** argv) { return run(argc, argv, true); }
