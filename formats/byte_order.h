// Little-endian fields of the binary files (.NV, NORV.HLP, NORV.CFG, NORV.DAT, the
// export's work file): every number is read and written byte by byte, whatever the
// machine's own order.
#pragma once
#include <cstdint>

inline void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t get_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// A signed 16-bit field (two's complement).
inline void put_s16(uint8_t* p, int16_t v) { put_u16(p, static_cast<uint16_t>(v)); }
inline int16_t get_s16(const uint8_t* p) { return static_cast<int16_t>(get_u16(p)); }

// The same on text buffers (std::string, char arrays) of the files.
inline void put_u16(char* p, uint16_t v) { put_u16(reinterpret_cast<uint8_t*>(p), v); }
inline void put_u32(char* p, uint32_t v) { put_u32(reinterpret_cast<uint8_t*>(p), v); }
inline uint16_t get_u16(const char* p) { return get_u16(reinterpret_cast<const uint8_t*>(p)); }
inline uint32_t get_u32(const char* p) { return get_u32(reinterpret_cast<const uint8_t*>(p)); }
inline int16_t get_s16(const char* p) { return get_s16(reinterpret_cast<const uint8_t*>(p)); }
