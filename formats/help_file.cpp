/*
 * Encodes and decodes the help file's head and index entries field by field, at the offsets the
 * header names.
 */
#include "formats/help_file.h"

#include "formats/byte_order.h"

void encode_help_head(const HelpFileHead& head, uint8_t out[HELP_HEAD_SIZE]) {
    put_u16(out + HELP_HEAD_AT_INDEX_SIZE, head.index_size);
    put_s16(out + HELP_HEAD_AT_TOPIC_COUNT, head.topic_count);
}

HelpFileHead decode_help_head(const uint8_t in[HELP_HEAD_SIZE]) {
    HelpFileHead head;
    head.index_size = get_u16(in + HELP_HEAD_AT_INDEX_SIZE);
    head.topic_count = get_s16(in + HELP_HEAD_AT_TOPIC_COUNT);
    return head;
}

// Must agree with what append_help_entry writes: a three-letter name gives 8 + 3 + 1 = 12 bytes.
size_t help_entry_size(const std::string& name) { return HELP_ENTRY_FIXED_SIZE + name.size() + 1; }

void append_help_entry(std::string& out, const HelpIndexEntry& entry) {
    // The three fields fill all 8 bytes (4 + 2 + 2), so nothing uninitialized reaches out.
    uint8_t fixed[HELP_ENTRY_FIXED_SIZE];
    put_u32(fixed + HELP_ENTRY_AT_TEXT_OFFSET, entry.text_offset);
    put_s16(fixed + HELP_ENTRY_AT_LINE_COUNT, entry.line_count);
    put_s16(fixed + HELP_ENTRY_AT_WIDTH, entry.width);
    out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    // The zero byte alone marks the end of the name, so the name itself must not contain one.
    out.append(entry.name);
    out.push_back('\0');
}

uint32_t help_entry_text_offset(const uint8_t* p) { return get_u32(p + HELP_ENTRY_AT_TEXT_OFFSET); }
int16_t help_entry_line_count(const uint8_t* p) { return get_s16(p + HELP_ENTRY_AT_LINE_COUNT); }
int16_t help_entry_width(const uint8_t* p) { return get_s16(p + HELP_ENTRY_AT_WIDTH); }
