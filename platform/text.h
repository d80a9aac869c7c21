// Text in blocks and files is 8-bit Windows-1252; the user interface uses QString.
#pragma once

#include <QString>
#include <cstddef>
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
