// The string table and RCDATA records, kept as text files in resources/ and compiled into the
// program.
//
// resources/strings/*.txt: one entry a line, `<id> "<text>"`, with the escapes \n \t \\ \" and
//   \xHH (a Windows-1252 byte). '#' starts a comment line.
// resources/rcdata/*.txt: `<id> <hex bytes>` (spaces allowed, continued on following lines that
//   start with white space) or `<id> "<text>"` for text records (bytes as written, no added zero).
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>

// The entry's text, or an empty string when the id has no entry.
QString LoadResString(unsigned id);
// The same as Windows-1252 bytes.
std::string LoadResString8(unsigned id);
bool HasResString(unsigned id);

struct RcData {
  const uint8_t* data = nullptr;
  size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};
// The record's bytes, valid for the life of the program; empty when the id has no record.
RcData LoadRcData(unsigned id);

// Duplicate ids and unreadable lines found while loading the resource files (empty when sound).
QStringList ResourceProblems();
