// Lengths of the groups a chord column is made of (column, stems, notes and their attachments).
// Every walk is bounded by `available`, the bytes from the record to the end of the records, and
// stops at a record whose length is too short to step over.
#pragma once

#include <cstdint>

#include "score/model/record_kinds.h"

// Smallest length a record of its kind can have: 6 for continuation records, else the 16-byte header.
// The shortest length a record can have: 6 for a continuation, else the 16-byte header.
inline int RecordMinLength(const uint8_t* record) { return RecordIsContinuation(record) ? 6 : 16; }
int NoteGroupLength(const uint8_t* note, int available);
int StemGroupLength(const uint8_t* stem, int available);
int ChordGroupLength(const uint8_t* column, int available);
// Number of notes of a stem (high nibble of +18).
inline int StemNoteCount(const uint8_t* stem) { return stem[18] >> 4; }
