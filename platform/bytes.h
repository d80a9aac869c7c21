// Unaligned little- and big-endian reads and writes of 16- and 32-bit values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Builds integers from single bytes with shifts and takes them apart the same way, so results
// depend on neither the host's byte order nor the address's alignment. Offsets count bytes, and
// nothing is bounds-checked: the caller must provide the whole two or four bytes. The last two
// templates instead copy a value's bytes as they lie in memory, in host order.
inline uint16_t GetLE16(const void* base, size_t offset = 0) {
  const auto* p = static_cast<const uint8_t*>(base) + offset;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would reach the sign bit. Bytes 78 56 34 12 give 0x12345678.
inline uint32_t GetLE32(const void* base, size_t offset = 0) {
  const auto* p = static_cast<const uint8_t*>(base) + offset;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t GetBE16(const void* base, size_t offset = 0) {
  const auto* p = static_cast<const uint8_t*>(base) + offset;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t GetBE32(const void* base, size_t offset = 0) {
  const auto* p = static_cast<const uint8_t*>(base) + offset;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
// The signed readers reinterpret the unsigned result as two's complement: bytes FE FF read as
// 0xFFFE, hence -2.
inline int16_t GetLE16s(const void* base, size_t offset = 0) { return static_cast<int16_t>(GetLE16(base, offset)); }
inline int32_t GetLE32s(const void* base, size_t offset = 0) { return static_cast<int32_t>(GetLE32(base, offset)); }
inline int16_t GetBE16s(const void* base, size_t offset = 0) { return static_cast<int16_t>(GetBE16(base, offset)); }
inline int32_t GetBE32s(const void* base, size_t offset = 0) { return static_cast<int32_t>(GetBE32(base, offset)); }

// Each cast keeps the low eight bits of the shifted value, so 0x1234 is stored as 34 12.
inline void PutLE16(void* base, size_t offset, uint16_t v) {
  auto* p = static_cast<uint8_t*>(base) + offset;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(void* base, size_t offset, uint32_t v) {
  auto* p = static_cast<uint8_t*>(base) + offset;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutBE16(void* base, size_t offset, uint16_t v) {
  auto* p = static_cast<uint8_t*>(base) + offset;
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(void* base, size_t offset, uint32_t v) {
  auto* p = static_cast<uint8_t*>(base) + offset;
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Copies a trivially copyable value out of or into unaligned bytes (packed members).
template <typename T>
inline T LoadUnaligned(const void* p) {
  T v;
  // Copying bytes avoids dereferencing a misaligned or wrongly typed pointer.
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void StoreUnaligned(void* p, const T& v) {
  std::memcpy(p, &v, sizeof v);
}
