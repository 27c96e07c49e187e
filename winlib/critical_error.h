// The critical-error dialog: a file operation met a fault a person can put right (a
// full disk, a read-only or missing medium, a device error). The "Problem" box names
// the file's directory, the operation and the area, and the error; Enter retries the
// operation, Esc makes it fail so that its caller reports the failure in its own words.
//
// init_screen registers the dialog as the file layer's critical-error hook while it
// owns a terminal (and the dialog is allowed); shutdown_screen removes it. Without the
// dialog every such fault goes to the caller at once.
#pragma once
#include <cstdint>
#include <string>

#include "platform/critical_hook.h"

// Set to 1 when the user answers Esc; never cleared by the library: a caller that wants
// to tell a cancellation clears it before the operation.
extern uint8_t critical_error_cancelled;

// What the dialog shows. disk: the first line is the place text and the directory,
// the second the operation and the area; device: "Error on Device" and at most eight
// characters of the device name, no area line.
struct CriticalErrorLines {
    std::string lines[3];
    int count = 0;
};
CriticalErrorLines critical_error_lines(const FileFault& fault);

// The dialog: 'R' (Enter) or 'F' (Esc, or no box could be shown).
char critical_error_handler(const FileFault& fault);

// Translates the dialog's texts (done by init_screen) and frees the translations
// (shutdown_screen).
void load_error_texts();
void free_error_texts();

// Registered by init_screen on a terminal, removed by shutdown_screen.
void register_critical_error_handler();
void unregister_critical_error_handler();

// A batch compile turns the dialog off for the rest of the run: nobody is there to answer.
void allow_critical_error_dialog(bool allowed);
