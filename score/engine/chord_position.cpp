// The chord column, stem and note in force at a record offset of a staff.
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/staff_stream.h"

// Walks the stream from its start and keeps the latest column, stem and note offsets; a new column
// clears stem and note, a new stem clears the note. The setter moves the cursor only when a record
// at or beyond the offset exists.
int CScoreEngine::GetChordPositionAt(int row, int offset, int* column, int* stem, int* note) {
  uint8_t* s = CursorStream(Header(), row);
  int c = 0, st = 0, n = 0, result = -1;
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) {
      c = at;
      st = n = 0;
    } else if (TagIs(rec, "stem")) {
      st = at;
      n = 0;
    } else if (TagIs(rec, "not~")) {
      n = at;
    }
    if (at < offset) return true;
    result = at;
    return false;
  });
  // The outputs are filled in even when the result is -1.
  if (column) *column = c;
  if (stem) *stem = st;
  if (note) *note = n;
  return result;
}

int CScoreEngine::SetChordPositionAt(int row, int offset) {
  int column = 0, stem = 0, note = 0;
  const int result = GetChordPositionAt(row, offset, &column, &stem, &note);
  if (result >= 0) CursorSetChordPosition(Header(), row, column, stem, note);
  return result;
}
