// Four-character chunk ids of RIFX files.
#pragma once

#include <cstdint>
#include <string>

// An id held as the 32-bit value whose big-endian bytes are the four characters in reading order.
using NiffChunkId = uint32_t;

constexpr NiffChunkId NiffId(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The four characters of an id, for messages and dumps.
inline std::string NiffIdText(NiffChunkId id) {
  return {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
          static_cast<char>(id)};
}
