// Bodies of staff stream records in ENF files. In memory a record has a fixed length per kind and
// little-endian fields; in the file its head is followed by the stored fields of its kind, each
// big-endian, in an order of their own, some only from a given file version.
#pragma once

#include <cstdint>
#include <string>

class CBufferedFile;

namespace enf {

enum FieldWidth : uint8_t { kByte = 1, kWord = 2, kDWord = 4, kRect = 8, kVoice = 9 };

struct Field {
  uint8_t width;
  uint8_t offset;
  uint16_t from;  // first file version that stores it
};

enum class LayoutKind : uint8_t { kNone, kFields, kGuitarChord, kRaw };

struct Layout {
  LayoutKind kind = LayoutKind::kNone;
  const Field* fields = nullptr;
  int count = 0;
};

// The body layout of a tag, chosen as the writer chooses it: line marks, their continuations and
// marks by the kind tables, every other kind by its tag.
Layout FindLayout(const uint8_t* tag);

// Head of the record in the file: 16 bytes, or 8 for tags ending in '~' or '^'.
int RecordHeadSize(const uint8_t* tag);

// Reads the body of the record whose head is already at `record` (a stream of `stream`'s layout)
// and fills what older versions lack; the kind's length in memory, 0 for a tag without a layout.
// `maxLinkId` is raised to the link identifier of a link kind.
int ReadRecordBody(CBufferedFile& file, uint8_t* stream, uint8_t* record, int version, uint16_t* maxLinkId);
// 1 when the tag has a body layout and the body was written.
int WriteRecordBody(CBufferedFile& file, const uint8_t* record);

// Counted strings: a word length, then the bytes. Reading keeps at most `capacity` bytes (the rest
// is skipped) and always ends the field with a zero; writing stores the text and its zero.
void ReadCountedString(CBufferedFile& file, uint8_t* field, int capacity);
void WriteCountedString(CBufferedFile& file, const uint8_t* field, int capacity);

// "+16=0x0012 +18=3 …" for the stored fields of a record (a development aid).
std::string DescribeRecordBody(const uint8_t* record);

}  // namespace enf
