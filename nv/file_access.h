// Reading a whole input and writing a whole output for nv's converting commands, with
// "-" for standard input or output and every failure said as "nv: FILE: REASON".
#pragma once
#include <string>

// The whole file (or standard input for "-"). False after the message.
bool nv_read_input(const std::string& path, std::string& data);

// Writes data to path: "-" is standard output; a plain file (new or existing) is
// replaced in one step, so a failure leaves what was there; a device or a pipe under
// the name (such as /dev/null) is written into, never removed or replaced. False
// after the message.
bool nv_write_output(const std::string& path, const std::string& data);

// The last component of a path without its extension: "/a/geo.gift" gives "geo".
std::string nv_file_stem(const std::string& path);
