// A batch compile of one definition file, as "norv -}file" runs it: exit status 0
// when the database was created, 1 otherwise. Used when the shell is not built.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "compiler/compile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s definition-file\n", argv[0]);
        return 1;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr) % 65535));
    CompileContext context;
    return compile_definition(argv[1], context) ? 0 : 1;
}
