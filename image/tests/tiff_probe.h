// Reads the directories of a TIFF file byte by byte, independently of libtiff, to check what
// was written and to damage files on purpose.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/bytes.h"

struct TiffEntry {
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;        // the value field (or its offset)
  size_t at = 0;             // file offset of the 12-byte entry
  std::vector<uint32_t> numbers;  // SHORT/LONG values, RATIONAL as numerator, denominator pairs
  std::string text;          // ASCII values without the terminator
};

using TiffDirectory = std::map<uint16_t, TiffEntry>;

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The directories of a little-endian TIFF file in order.
inline std::vector<TiffDirectory> ReadTiffDirectories(const std::vector<uint8_t>& f) {
  std::vector<TiffDirectory> result;
  if (f.size() < 8 || f[0] != 'I' || f[1] != 'I' || GetLE16(f.data(), 2) != 42) return result;
  uint32_t ifd = GetLE32(f.data(), 4);
  while (ifd != 0 && ifd + 2 <= f.size() && result.size() < 100) {
    TiffDirectory dir;
    const uint16_t n = GetLE16(f.data(), ifd);
    for (uint16_t i = 0; i < n && ifd + 2 + 12 * (i + 1) <= f.size(); ++i) {
      const size_t at = ifd + 2 + 12 * i;
      TiffEntry e;
      e.at = at;
      e.type = GetLE16(f.data(), at + 2);
      e.count = GetLE32(f.data(), at + 4);
      e.value = GetLE32(f.data(), at + 8);
      const size_t unit = e.type == 3 ? 2 : e.type == 4 ? 4 : e.type == 5 ? 8 : 1;
      const size_t size = unit * e.count;
      const size_t from = size <= 4 ? at + 8 : e.value;
      if (from + size > f.size()) continue;
      if (e.type == 2) e.text.assign(f.begin() + from, f.begin() + from + (e.count ? e.count - 1 : 0));
      for (uint32_t k = 0; k < e.count && e.type >= 3 && e.type <= 5; ++k) {
        if (e.type == 3) e.numbers.push_back(GetLE16(f.data(), from + 2 * k));
        if (e.type == 4) e.numbers.push_back(GetLE32(f.data(), from + 4 * k));
        if (e.type == 5) {
          e.numbers.push_back(GetLE32(f.data(), from + 8 * k));
          e.numbers.push_back(GetLE32(f.data(), from + 8 * k + 4));
        }
      }
      dir[GetLE16(f.data(), at)] = e;
    }
    result.push_back(dir);
    const size_t next = ifd + 2 + 12 * size_t{n};
    ifd = next + 4 <= f.size() ? GetLE32(f.data(), next) : 0;
  }
  return result;
}
