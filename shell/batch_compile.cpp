#include "shell/batch_compile.h"

#include "shell/notes.h"
#include "shell/program.h"

bool run_batch_compile(const std::string& definition) {
    // The compiler is wired here once it is part of the build.
    (void)definition;
    return false;
}
