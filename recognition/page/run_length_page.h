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

#include "recognition/page/recognition_page.h"

constexpr int kRunRecordHeaderWords = 8;

inline int RecordLength(const int16_t* record) { return static_cast<uint16_t>(record[0]); }
inline int RecordPairs(const int16_t* record) { return (RecordLength(record) - kRunRecordHeaderWords) / 2; }
inline int RecordBlack(const int16_t* record) { return record[2]; }
inline const int16_t* NextRecord(const int16_t* record) { return record + RecordLength(record); }
inline int16_t* NextRecord(int16_t* record) { return record + RecordLength(record); }
// The previous record of the same block (the caller knows there is one).
inline int16_t* PreviousRecord(int16_t* record) { return record - static_cast<uint16_t>(record[1]); }

// Encoders: fill the block from the packed bottom-up page bitmap described by the page's geometry,
// growing it as needed. They return the words used, 0 on failure (after the message).
uint32_t EncodeRowRuns(const RecognitionPage& page, const uint8_t* bits, RunBlock& block);
uint32_t EncodeColumnRuns(const RecognitionPage& page, const uint8_t* bits, RunBlock& block);
// Encodes the changed page again into its existing blocks; 1 when both succeed.
int ReencodeRunLengthPage(RecognitionPage& page, const uint8_t* bits);

// Page set-up: allocates the page's two blocks at half the bitmap size each, locked, and encodes
// the page. False after a failure (message shown); FreeRunLengthPage undoes it in any case.
bool BuildRunBlocks(RecognitionPage& page, const uint8_t* bits);
void FreeRunLengthPage(RecognitionPage& page);

// The record of row y (column x) in a block of the page's size; null outside the page.
int16_t* GetRowRecord(const RecognitionPage& page, int y, int16_t* rowRuns);
int16_t* GetColumnRecord(const RecognitionPage& page, int x, int16_t* columnRuns);

// 0: x lies in ink; x becomes the run's start and end its end. 1: x lies in background; x becomes
// the end of the ink before it (0 when none) and end the start of the ink after it. Clamped to the
// page. Both read the page's own blocks.
int NextRowRun(const RecognitionPage& page, int& x, int& end, int y);
int NextColumnRun(const RecognitionPage& page, int& y, int& end, int x);
// NextColumnRun with a guess of the run's pair in the column's record (the pair found there
// before), updated; the run found is the same.
int NextColumnRunNear(const RecognitionPage& page, int& y, int& end, int x, int& pair);

// Reads the runs of one block's lines, stepping from the last record read when the line asked is
// next to it. Only while the page is not changed.
class RunCursor {
 public:
  RunCursor(const RecognitionPage& page, bool columns) : page_(page), columns_(columns) {}
  // As NextRowRun (NextColumnRun) for line n and position p.
  int Next(int& p, int& end, int n);

 private:
  const RecognitionPage& page_;
  bool columns_;
  int16_t* record_ = nullptr;
  int line_ = -1;
  int pair_ = 0;  // the pair the last search found (0: none yet), the first guess on this line or the next
};

// Ink pixels of the record in [a, b).
int BlackInSpan(int a, int b, const int16_t* record);

// Black count of every row (or column) of the rectangle into buffer; returns max - min. An invalid
// rectangle gives zeros and leaves the buffer alone.
int RowProfile(const RecognitionPage& page, const ShortRect& r, int& min, int& max, int& mean, int16_t* buffer,
               int16_t* rowRuns);
int ColumnProfile(const RecognitionPage& page, const ShortRect& r, int& min, int& max, int& mean, int16_t* buffer,
                  int16_t* columnRuns);

// Length of the ink run of a row record containing x (0 in background); end gets its end.
int RunAt(const RecognitionPage& page, int16_t* record, int x, int& end);
// The same with short gaps around a short run bridged.
int BridgedRunAt(const RecognitionPage& page, int16_t* record, int x, int& end);
