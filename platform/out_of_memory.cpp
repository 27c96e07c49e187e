/*
 * Sends each report by exactly one route, reading both pointers at call time, so a newly installed
 * handler serves the next report.
 */
#include "platform/out_of_memory.h"

#include <cstdio>

void (*out_of_memory_handler)() = nullptr;
void (*out_of_memory_fallback)() = nullptr;

void report_out_of_memory() {
    if (out_of_memory_handler != nullptr) {
        out_of_memory_handler();
        return;
    }
    if (out_of_memory_fallback != nullptr) {
        out_of_memory_fallback();
        return;
    }
    std::fputs("Insufficient memory\n", stderr);
}
