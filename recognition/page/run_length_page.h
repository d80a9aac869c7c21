// The run-length page: the bilevel page under recognition as runs of ink, once per row and once per
// column, and the read operations every pass uses.
//
// Each of the two blocks starts with an index of 32-bit word offsets (one per 16 lines) followed by
// the records of the lines, laid end to end. A record is 16-bit words: its length in words, the
// length of the previous record, the black count, five zero words, then (start, end) pairs of the
// ink runs, end exclusive. The last pair ends at the padded line length; a line that ends in
// background carries one extra empty pair there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"
#include "recognition/page/page_values.h"

constexpr int kRunRecordHeaderWords = 8;

struct RunBlock {
  HMEM handle = 0;
  int16_t* words = nullptr;  // locked address, valid while the page is recognised
  size_t bytes = 0;
};

extern RunBlock RowRuns;
extern RunBlock ColumnRuns;

inline int RecordLength(const int16_t* record) { return static_cast<uint16_t>(record[0]); }
inline int RecordPairs(const int16_t* record) { return (RecordLength(record) - kRunRecordHeaderWords) / 2; }
inline int RecordBlack(const int16_t* record) { return record[2]; }
inline const int16_t* NextRecord(const int16_t* record) { return record + RecordLength(record); }
inline int16_t* NextRecord(int16_t* record) { return record + RecordLength(record); }
// The previous record of the same block (the caller knows there is one).
inline int16_t* PreviousRecord(int16_t* record) { return record - static_cast<uint16_t>(record[1]); }

// Encoders: fill the block from the packed bottom-up page bitmap described by PageGeometry,
// growing it as needed. They return the words used, 0 on failure (after the message).
uint32_t EncodeRowRuns(const uint8_t* bits, RunBlock& block);
uint32_t EncodeColumnRuns(const uint8_t* bits, RunBlock& block);
// Encodes the changed page again into the existing blocks; 1 when both succeed.
int ReencodeRunLengthPage(const uint8_t* bits);

// Page set-up: allocates both blocks at half the bitmap size each, locked, and encodes the page.
// False after a failure (message shown); FreeRunLengthPage undoes it in any case.
bool BuildRunBlocks(const uint8_t* bits);
void FreeRunLengthPage();

int16_t* GetRowRecord(int y, int16_t* rowRuns);
int16_t* GetColumnRecord(int x, int16_t* columnRuns);

// 0: x lies in ink; x becomes the run's start and end its end. 1: x lies in background; x becomes
// the end of the ink before it (0 when none) and end the start of the ink after it. Clamped to the
// page. Both read the global blocks.
int NextRowRun(int& x, int& end, int y);
int NextColumnRun(int& y, int& end, int x);

// Ink pixels of the record in [a, b).
int BlackInSpan(int a, int b, const int16_t* record);

// Black count of every row (or column) of the rectangle into buffer; returns max - min. An invalid
// rectangle gives zeros and leaves the buffer alone.
int RowProfile(const Rect16& r, int& min, int& max, int& mean, int16_t* buffer, int16_t* rowRuns);
int ColumnProfile(const Rect16& r, int& min, int& max, int& mean, int16_t* buffer, int16_t* columnRuns);

// Length of the ink run of a row record containing x (0 in background); end gets its end.
int RunAt(int16_t* record, int x, int& end);
// The same with short gaps around a short run bridged.
int BridgedRunAt(int16_t* record, int x, int& end);
