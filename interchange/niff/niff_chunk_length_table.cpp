/*
 * Writes the length catalogue as one block of 8-byte rows, id then length, taking the 6a or 6b
 * column chosen at construction.
 */
#include "interchange/niff/niff_chunk_length_table.h"

#include "interchange/niff/niff_catalogue.h"
#include "platform/bytes.h"

CNiffChunkLengthTable::CNiffChunkLengthTable(bool wide)
    : CNiffChunk(NiffId("clt "), kNiffChunkLengthTableSize), wide_(wide) {}

void CNiffChunkLengthTable::Write(QIODevice& file) const {
  WriteHeader(file);
  uint8_t bytes[kNiffChunkLengthTableSize];
  size_t at = 0;
  for (const NiffChunkLengthRow& row : kNiffChunkLengthRows) {
    PutBE32(bytes, at, row.id);
    PutBE32(bytes, at + 4, wide_ ? row.length6b : row.length6a);
    at += 8;
  }
  // The 328 bytes are even, so no pad follows.
  NiffWriteBytes(file, bytes, sizeof bytes);
}
