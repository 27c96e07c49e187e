// nv: the entry point. "nv COMMAND [options] FILE...", "nv --help", "nv --version".
#include <clocale>
#include <cstdio>
#include <cstring>

#include "nv/nv.h"
#include "platform/version.h"

namespace {

// Picks the command named by the first argument from NV_COMMANDS and runs it, after answering the
// requests for help and version itself. Help that was asked for goes to standard output with
// status 0; help shown because no command was given goes to standard error with status 2.
void print_help(FILE* out) {
    std::fputs("usage: nv COMMAND [options] FILE...\n"
               "The command-line companion of norv, the quiz system.\n\n"
               "Commands:\n", out);
    for (const NvCommand* c = NV_COMMANDS; c->name != nullptr; ++c)
        std::fprintf(out, "  %-12s %s\n", c->name, c->summary);
    std::fputs("\n'nv COMMAND --help' describes a command. Exit status: 0 success, 1 a failure\n"
               "of the work, 2 bad usage.\n", out);
}

}  // namespace

int main(int argc, char** argv) {
    // Only the character type follows the user's locale. Numbers keep the C locale, so printf
    // writes a decimal point everywhere.
    std::setlocale(LC_CTYPE, "");
    if (argc < 2) {
        print_help(stderr);
        return NV_USAGE;
    }
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, "help") == 0) {
        if (argc > 2 && std::strcmp(name, "help") == 0) {
            const NvCommand* c = nv_find_command(argv[2]);
            if (c == nullptr) {
                nv_error("unknown command '%s'", argv[2]);
                return NV_USAGE;
            }
            nv_print_command_help(*c, stdout);
            return NV_OK;
        }
        print_help(stdout);
        return NV_OK;
    }
    if (std::strcmp(name, "--version") == 0) {
        std::puts("nv (Norvane) " NORV_VERSION);
        return NV_OK;
    }
    const NvCommand* command = nv_find_command(name);
    if (command == nullptr) {
        nv_error("unknown command '%s'", name);
        std::fputs("Try 'nv --help'.\n", stderr);
        return NV_USAGE;
    }
    // Help is looked for before the command sees its arguments, so no command handles it. After
    // "--" the words are operands, and a file may be called "--help".
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0) {
            nv_print_command_help(*command, stdout);
            return NV_OK;
        }
    }
    nv_install_message_handlers();
    int status = command->run(argc - 1, argv + 1);
    // Buffered output may fail only when flushed, on a full disk for instance. Checking here turns
    // that into status 1 even when the command itself succeeded.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        nv_error("cannot write the standard output");
        return NV_FAILED;
    }
    return status;
}
