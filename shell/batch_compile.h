// The batch compile of the command line ("-}PATH"): the named definition compiled
// without any message box, with the progress box on screen.
#pragma once
#include <string>

// True when the compiled database was created.
bool run_batch_compile(const std::string& definition);
