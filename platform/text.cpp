#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined positions, kept as their C1 code points.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Decode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] != 0) return kHigh[c - 0x80];
  return c;
}

char Encode(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == u) return static_cast<char>(0x80 + i);
    if (kHigh[i] == 0 && u == 0x80 + i) return static_cast<char>(u);
  }
  return '?';
}

}  // namespace

QString FromCp1252(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char c : bytes) out.append(QChar(Decode(c)));
  return out;
}

QString FromCp1252(const char* zeroTerminated) {
  return zeroTerminated ? FromCp1252(std::string_view(zeroTerminated)) : QString();
}

std::string ToCp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar ch : text) out.push_back(Encode(ch.unicode()));
  return out;
}

void CopyToField(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

std::string_view FieldText(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  return std::string_view(field, zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size);
}
