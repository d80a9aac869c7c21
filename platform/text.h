// Text in blocks and files is 8-bit Windows-1252; the user interface uses QString.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

QString FromCp1252(std::string_view bytes);
QString FromCp1252(const char* zeroTerminated);
// Characters outside Windows-1252 become '?'.
std::string ToCp1252(const QString& text);

// Copies `text` into a fixed byte field, cut to size - 1 bytes and zero-terminated.
void CopyToField(char* field, size_t size, std::string_view text);
// The text of a fixed byte field up to its first zero (or its whole size).
std::string_view FieldText(const char* field, size_t size);

// One argument of FormatPattern: an integer or a text.
class FormatArg {
 public:
  FormatArg(int64_t value) : number_(value), isText_(false) {}  // NOLINT: implicit on purpose
  FormatArg(int value) : FormatArg(static_cast<int64_t>(value)) {}  // NOLINT
  FormatArg(unsigned value) : FormatArg(static_cast<int64_t>(value)) {}  // NOLINT
  FormatArg(std::string_view text) : text_(text), isText_(true) {}  // NOLINT
  FormatArg(const char* text) : FormatArg(std::string_view(text ? text : "")) {}  // NOLINT
  FormatArg(const std::string& text) : FormatArg(std::string_view(text)) {}  // NOLINT

  bool IsText() const { return isText_; }
  int64_t Number() const { return number_; }
  std::string_view Text() const { return text_; }

 private:
  int64_t number_ = 0;
  std::string_view text_;
  bool isText_;
};

// printf-style formatting of a pattern that may come from the string table, where an edit can
// change its conversions: %s takes the next argument when it is a text, %d %i %u %x %X %c when it
// is an integer (flags, width and precision as printf, width and precision at most 256; length
// modifiers are ignored), %% is a percent sign. A conversion without a fitting argument, or of
// another kind (%n, %f, %p ...), is copied as written and leaves the argument to the next one; it
// never reads what was not passed.
std::string FormatPattern(std::string_view pattern, std::initializer_list<FormatArg> args);
