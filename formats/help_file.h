// The help file NORV.HLP: a head, the index of the topics, then their text.
//
//   0   2 bytes  index size: the bytes of the index that follows (unsigned)
//   2   2 bytes  topic count (signed; a negative count is a damaged file)
//   4            the index: one entry per topic, sorted by name in byte order:
//                  text offset (4 bytes, from the start of the file), line count (2,
//                  signed), width (2, signed), the name and a zero byte
//   4 + index    the topics' lines, each ending with CR LF; the first two characters
//                of a line may be its kind mark ("~" and a letter)
// Every number is little-endian. helpbuild writes the file, help/help.cpp reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t HELP_HEAD_SIZE = 4;
constexpr size_t HELP_HEAD_AT_INDEX_SIZE = 0;
constexpr size_t HELP_HEAD_AT_TOPIC_COUNT = 2;
constexpr size_t HELP_INDEX_AT = HELP_HEAD_SIZE;
constexpr size_t HELP_INDEX_SIZE_MAX = 65535;

constexpr size_t HELP_ENTRY_AT_TEXT_OFFSET = 0;
constexpr size_t HELP_ENTRY_AT_LINE_COUNT = 4;
constexpr size_t HELP_ENTRY_AT_WIDTH = 6;
constexpr size_t HELP_ENTRY_AT_NAME = 8;
constexpr size_t HELP_ENTRY_FIXED_SIZE = HELP_ENTRY_AT_NAME;   // before the name

constexpr char HELP_LINE_END[] = "\r\n";

struct HelpFileHead {
    uint16_t index_size = 0;
    int16_t topic_count = 0;
};

struct HelpIndexEntry {
    uint32_t text_offset = 0;
    int16_t line_count = 0;
    int16_t width = 0;
    std::string name;
};

void encode_help_head(const HelpFileHead& head, uint8_t out[HELP_HEAD_SIZE]);
HelpFileHead decode_help_head(const uint8_t in[HELP_HEAD_SIZE]);

// The bytes an entry takes in the index (its fixed part, the name and its zero).
size_t help_entry_size(const std::string& name);
// Appends the entry's bytes to out.
void append_help_entry(std::string& out, const HelpIndexEntry& entry);
// The fixed fields of the entry that starts at p (the reader checks beforehand that
// HELP_ENTRY_FIXED_SIZE bytes and a zero-terminated name are there).
uint32_t help_entry_text_offset(const uint8_t* p);
int16_t help_entry_line_count(const uint8_t* p);
int16_t help_entry_width(const uint8_t* p);
