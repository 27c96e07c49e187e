/*
 * Runs one compile in batch mode, sized to the main window or to 78 by 19 without one, and passes
 * its progress on to the shell's display.
 */
#include "shell/batch_compile.h"

#include "shell/notes.h"
#include "shell/program.h"

#include "compiler/compile.h"

namespace {

void progress_box(const char* title, int pass, const char* label, long number) {
    show_progress(title, pass, label, int32_t(number));
}

}  // namespace

bool run_batch_compile(const std::string& definition) {
    CompileContext context;
    context.width = main_window ? main_window->width : 78;
    context.height = main_window ? main_window->height : 19;
    context.batch = true;
    context.progress = progress_box;
    bool created = compile_definition(definition.c_str(), context);
    // Reached after success and failure alike.
    show_progress(nullptr, 0, nullptr, 0);
    return created;
}
