/*
 * Replaces everything from the file name's first dot, a leading one excepted: "a.d/quiz.v2.txt"
 * with ".tst" gives "a.d/quiz.tst".
 */
#include "compiler/compile.h"

std::string path_with_extension(const std::string& path, const char* extension) {
    size_t slash = path.rfind('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', name_start + 1);
    std::string result = dot == std::string::npos ? path : path.substr(0, dot);
    result += extension;
    return result;
}
