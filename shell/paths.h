// File names with their extension replaced. Only the last component of a path counts:
// everything from its first '.' on (a '.' in the first place of the name does not
// count) is replaced by the extension as written; a name without a dot gets the
// extension appended. Case is kept: /home/ann/Quiz/geo.def with ".NV" gives
// /home/ann/Quiz/geo.NV.
#pragma once
#include <cstddef>
#include <string>

#include "platform/fileio.h"   // replace_extension on strings

// replace_extension on a zero-terminated buffer of capacity bytes, changed in place. Returns
// path, or nullptr (buffer unchanged) when the result would not fit.
char* replace_extension(char* path, size_t capacity, const char* extension);
