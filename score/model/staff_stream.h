// Staff streams: the records of one staff of one system behind a 44-byte header, free space and a
// text area at the block end. Offsets count from the record area (byte 44). The functions taking
// a header and a row work on the row's current staff.
#pragma once

#include <cstdint>

#include "score/model/chord_group.h"
#include "score/model/record_kinds.h"
#include "score/model/score_store.h"

// Header fields of a locked stream.
inline int StreamSendOffset(const uint8_t* s) { return Get16(s, stream::kSendOffset); }
inline int StreamRecordsEnd(const uint8_t* s) { return Get16(s, stream::kRecordsEnd); }
inline uint8_t* StreamRecordAt(uint8_t* s, int offset) { return s + stream::kRecords + offset; }
inline const ShortRect* StreamRect(const uint8_t* s) { return reinterpret_cast<const ShortRect*>(s + stream::kRect); }
// Height of the stream's opening record, the staff's own extent.
inline int StreamOpeningHeight(const uint8_t* s) {
  const ShortRect* e = record::Extent(s + stream::kRecords);
  return e->bottom - e->top;
}
// A page point in the coordinates of the stream's staff.
inline ShortPoint StreamToStaff(const uint8_t* s, ShortPoint page) {
  const ShortRect* r = StreamRect(s);
  return ShortPoint{static_cast<int16_t>(page.x - r->left), static_cast<int16_t>(page.y - r->top)};
}
// The row's locked stream, nullptr above staff depth.
uint8_t* CursorStream(ScoreHeader* header, int row);

int StreamGetRecordX(ScoreHeader* header, int row, int offset);
int StreamFindSpanStart(const uint8_t* stream, const uint8_t* tag, uint16_t identifier);

int StreamGrow(ScoreHeader* header, int row);
uint8_t* StreamOpenGap(ScoreHeader* header, int row, int n);
uint8_t* StreamRemoveBytes(ScoreHeader* header, int row, int n);
uint8_t* CursorInsertRecord(ScoreHeader* header, int row, int length, int kind);

uint8_t* CursorRewindStaff(ScoreHeader* header, int row);
uint8_t* CursorGetFirstRecord(ScoreHeader* header, int row);
uint8_t* CursorGetCurrentRecord(ScoreHeader* header, int row);
uint8_t* CursorNextRecord(ScoreHeader* header, int row);
uint8_t* CursorNextItem(ScoreHeader* header, int row);
int CursorNextRecordOffset(ScoreHeader* header, int row);
int CursorNextItemOffset(ScoreHeader* header, int row);
int CursorSeekRecord(ScoreHeader* header, int row, int offset);
int CursorGetRecordOffset(ScoreHeader* header, int row);
int CursorGetChordOffset(ScoreHeader* header, int row);
int CursorGetStemOffset(ScoreHeader* header, int row);
int CursorGetNoteOffset(ScoreHeader* header, int row);
int CursorSetChordPosition(ScoreHeader* header, int row, int chord, int stem, int note);
int StemFindChordColumn(ScoreHeader* header, int row, int stemOffset);
int StreamNearestRecordOffset(ScoreHeader* header, int row, int offset);
uint8_t* StreamWalkStaffLine(ScoreHeader* header, int row, int part, int staff, int* offset, int* staffOut,
                             int* systemOut, int* pageOut, int* partOut, bool byIdentifier);

uint8_t* CursorFindChordAtX(ScoreHeader* header, int row, int x);
uint8_t* CursorFindRecordAtX(ScoreHeader* header, int row, int x);
int CursorFindChordAtOffsetX(ScoreHeader* header, int row, ShortPoint point);

int StreamInitialize(ScoreHeader* header);

// Tie state codes.
enum TieState : int { kTieNeither = 512, kTieFirst = 256, kTieSecond = -256, kTieMixed = 32, kTieNoNote = 128 };

void StreamSelectAll(uint8_t* stream, bool on);
int NoteTieState(const uint8_t* note);
int StemTieState(const uint8_t* stem, int available);
int SystemSelectedTieState(ScoreHeader* header, int row);
void StaffCountCrossNotes(ScoreHeader* header, int row, int* count10, int* count20);
int SystemUpdateStaffGaps(ScoreHeader* header, int row);
int StaffUpdateCrossCounts(ScoreHeader* header, int row);
int StaffNoteFlagsChanged(ScoreHeader* header, int row, int oldFlags, int newFlags);
int StaffGetLeadingClef(ScoreHeader* header, int row);
int32_t StreamTimeAfterRecord(ScoreHeader* header, int row, uint8_t* recordOut);

// Steps *offset to the next record of the stream: the next record, nullptr at the end (offset at
// send) or on a damaged length; an offset outside the records starts over at the first.
inline uint8_t* StreamStepRecord(uint8_t* s, int* offset) {
  if (!s || !offset) return nullptr;
  const int send = StreamSendOffset(s);
  if (*offset > send || *offset < 0) {
    *offset = 0;
    return StreamRecordAt(s, 0);
  }
  const uint8_t* rec = StreamRecordAt(s, *offset);
  const int length = rec[record::kLength];
  if (length < RecordMinLength(rec) || *offset + length > send) {
    *offset = send;
    return nullptr;
  }
  *offset += length;
  return StreamRecordAt(s, *offset);
}
