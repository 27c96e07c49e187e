#include "shell/paths.h"

#include <cstring>

std::string replace_extension(const std::string& path, const std::string& extension) {
    size_t slash = path.rfind('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', name_start + 1);
    if (name_start >= path.size()) dot = std::string::npos;   // no name at all
    std::string result = dot == std::string::npos ? path : path.substr(0, dot);
    result += extension;
    return result;
}

char* replace_extension(char* path, size_t capacity, const char* extension) {
    if (!path || !extension) return nullptr;
    std::string result = replace_extension(std::string(path), std::string(extension));
    if (result.size() + 1 > capacity) return nullptr;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return path;
}
