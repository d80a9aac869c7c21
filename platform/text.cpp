/*
 * Converts between 8-bit Windows-1252 bytes and QString, moves text in and out of fixed-size byte
 * fields, and expands printf-like patterns. Both conversion directions share one table for
 * 0x80..0x9F and map one byte to one UTF-16 unit. The formatter walks the pattern once with a
 * cursor into the argument list, which moves on only when a conversion accepts its argument. It
 * does not hand the pattern itself to snprintf, but a specification rebuilt from checked parts.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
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
    // An undefined position round-trips: byte 0x81 decodes to U+0081 and comes back here as 0x81,
    // while U+0080 ends as '?' because 0x80 is the euro sign.
    if (kHigh[i] == 0 && u == 0x80 + i) return static_cast<char>(u);
  }
  return '?';
}

}  // namespace

QString FromCp1252(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  // The loop variable must be unsigned: as a signed char, bytes from 0x80 up would turn negative.
  for (unsigned char c : bytes) out.append(QChar(Decode(c)));
  return out;
}

QString FromCp1252(const char* zeroTerminated) {
  return zeroTerminated ? FromCp1252(std::string_view(zeroTerminated)) : QString();
}

std::string ToCp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  // Works per UTF-16 unit, so a character stored as a surrogate pair gives two '?'.
  for (QChar ch : text) out.push_back(Encode(ch.unicode()));
  return out;
}

void CopyToField(char* field, size_t size, std::string_view text) {
  // Without this, size - 1 would wrap around to a huge count.
  if (size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  // Clears the whole rest of the field, so no bytes of a longer earlier text remain after the
  // terminator.
  std::memset(field + n, 0, size - n);
}

std::string_view FieldText(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  // The view points into the field itself and is valid only as long as those bytes are.
  return std::string_view(field, zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size);
}

namespace {

constexpr int kMaxFormatField = 256;

// Reads up to three digits (more are an error); -1 when none.
bool ReadFormatNumber(std::string_view p, size_t* i, int* out) {
  *out = -1;
  int value = 0, digits = 0;
  while (*i < p.size() && p[*i] >= '0' && p[*i] <= '9') {
    value = value * 10 + (p[*i] - '0');
    if (++digits > 3) return false;
    ++*i;
  }
  if (digits) *out = value;
  // No digits counts as success with *out at -1; 257 to 999 fail with *i already past the digits.
  return value <= kMaxFormatField;
}

}  // namespace

std::string FormatPattern(std::string_view pattern, std::initializer_list<FormatArg> args) {
  std::string out;
  const FormatArg* next = args.begin();
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    const size_t start = i++;
    if (i < pattern.size() && pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string spec = "%";
    while (i < pattern.size() && std::strchr("-+ #0", pattern[i])) spec += pattern[i++];
    int width = -1, precision = -1;
    // A '*' is not read as a width: it becomes the conversion character, fits nothing, and "%*d"
    // comes out unchanged.
    bool sound = ReadFormatNumber(pattern, &i, &width);
    if (sound && i < pattern.size() && pattern[i] == '.') {
      ++i;
      sound = ReadFormatNumber(pattern, &i, &precision);
      if (precision < 0) precision = 0;
    }
    while (sound && i < pattern.size() && std::strchr("hlLqjzt", pattern[i])) ++i;
    const char conversion = i < pattern.size() ? pattern[i] : '\0';
    const bool number = conversion && std::strchr("diuxXc", conversion);
    const bool text = conversion == 's';
    // With the single argument "a", "%d %s" gives "%d a": the text does not fit %d and stays for
    // %s.
    const bool fits = sound && next != args.end() && ((number && !next->IsText()) || (text && next->IsText()));
    if (!fits) {
      // Copied as written, up to and including the conversion character.
      const size_t end = conversion ? i + 1 : i;
      out.append(pattern.substr(start, end - start));
      i = end;
      continue;
    }
    ++i;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += '.' + std::to_string(precision);
    if (text) {
      std::string_view value = next->Text();
      if (precision >= 0 && value.size() > static_cast<size_t>(precision)) value = value.substr(0, precision);
      // Width is compared only when positive, since -1 cast to size_t would be huge. "%-6.3s" with
      // "abcdef" cuts to "abc" and adds 3 spaces after it.
      const size_t pad = width > 0 && static_cast<size_t>(width) > value.size() ? width - value.size() : 0;
      const bool left = spec.find('-') != std::string::npos;
      if (!left) out.append(pad, ' ');
      out.append(value);
      if (left) out.append(pad, ' ');
    } else if (conversion == 'c') {
      const char character = static_cast<char>(next->Number());
      const size_t pad = width > 1 ? width - 1 : 0;
      const bool left = spec.find('-') != std::string::npos;
      if (!left) out.append(pad, ' ');
      // Appended directly, so a character of value 0 is kept; going through the buffer would end
      // the text there.
      out += character;
      if (left) out.append(pad, ' ');
    } else {
      char buffer[2 * kMaxFormatField + 32];  // width and precision are at most 256
      const bool isSigned = conversion == 'd' || conversion == 'i';
      // Arguments are held as 64 bits, so "ll" replaces whatever length modifier the pattern had.
      spec += "ll";
      spec += conversion;
      if (isSigned)
        std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<long long>(next->Number()));
      else
        std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(next->Number()));
      out += buffer;
    }
    ++next;
  }
  return out;
}
