/*
 * Runs the string form of replace_extension and copies its result back only if it fits with its
 * zero.
 */
#include "shell/paths.h"

#include <cstring>

char* replace_extension(char* path, size_t capacity, const char* extension) {
    if (!path || !extension) return nullptr;
    std::string result = replace_extension(std::string(path), std::string(extension));
    if (result.size() + 1 > capacity) return nullptr;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return path;
}
