// Helpers shared by the chunk-tree tests.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <string>

#include "interchange/niff/niff_chunk.h"
#include "interchange/niff/niff_tag.h"

// The bytes a chunk or a tag writes.
template <typename T>
QByteArray WrittenBytes(const T& item) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  item.Write(buffer);
  return bytes;
}

// Hex text with spaces and quoted ASCII allowed for readability: "'LIST' 00000004 'prts'".
inline QByteArray Bytes(const std::string& text) {
  QByteArray out;
  QByteArray hex;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      const size_t end = text.find('\'', i + 1);
      out += QByteArray::fromHex(hex);
      hex.clear();
      out += QByteArray::fromStdString(text.substr(i + 1, end - i - 1));
      i = end;
    } else if (text[i] != ' ') {
      hex += text[i];
    }
  }
  return out + QByteArray::fromHex(hex);
}
