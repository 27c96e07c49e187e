// The library's report of an allocation that failed: "Insufficient memory". The layers
// above install how it is shown (a message box once the screen runs); without a handler
// it goes to standard error. The caller goes on and returns its failure.
#pragma once

// The handler (the message box), else the fallback (the window module's plain box),
// else standard error.
extern void (*out_of_memory_handler)();
extern void (*out_of_memory_fallback)();

void report_out_of_memory();
