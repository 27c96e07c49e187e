// A source that reaches a file without the file table, for the file-table check's own
// test: the check must name this object and its two calls.
#include <sys/stat.h>
#include <unistd.h>

int looks_at_a_file(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    char buffer[64];
    return int(readlink(path, buffer, sizeof buffer));
}
