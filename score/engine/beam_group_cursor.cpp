#include "score/engine/beam_group_cursor.h"

#include <cstring>

#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/row_guard.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_scanner.h"
#include "score/model/block_cursor.h"

bool CBeamGroupCursor::IsGroupStart(const uint8_t* rec) const {
  return TagIs(rec, tuplet ? "tupl" : "beam") && GetU16(rec, 16) == id;
}

bool CBeamGroupCursor::IsGroupContinuation(const uint8_t* rec) const {
  return TagIs(rec, tuplet ? "tup~" : "bea~") && GetU16(rec, 8) == id;
}

int CBeamGroupCursor::Start(CScoreEngine* score, int row, int start, int tupletOffset) {
  score_ = score;
  row_ = row;
  chordOffset = stemOffset = groupOffset = firstPosition = lastPosition = id = -1;
  tuplet = tupletOffset >= 0;
  int at = tupletOffset;
  if (!tuplet) {
    CScoreCursor scan;
    scan.Init(score, row);
    at = scan.FindNextTagPrefix(start, "bea");
  }
  const uint8_t* rec = score->RecordAt(row, at);
  if (!rec) return -1;
  id = rec[3] == '~' ? GetU16(rec, 8) : GetU16(rec, 16);
  return id;
}

void CBeamGroupCursor::FillNotes() {
  firstPosition = lastPosition = -1;
  const uint8_t* stem = score_->RecordAt(row_, stemOffset);
  const int count = stem ? stem[18] >> 4 : 0;
  if (count == 0) return;
  int seen = 0;
  ForEachRecord(CursorStream(score_->Header(), row_), groupOffset, [&](int at, uint8_t* rec) {
    if (at == groupOffset) return true;
    if (TagIs(rec, "stem") || TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send")) return false;
    if (!TagIs(rec, "not~")) return true;
    if (seen == 0) firstPosition = rec[9];
    else lastPosition = rec[9];
    return ++seen < count;
  });
}

int CBeamGroupCursor::NextStem(const char* chordTag) {
  if (!score_ || id < 0) return -1;
  std::memcpy(chordTag_, chordTag, 4);
  int found = -1;
  ForEachRecord(CursorStream(score_->Header(), row_), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, chordTag_)) {
      chordOffset = at;
      stemOffset = groupOffset = firstPosition = lastPosition = -1;
    } else if (TagIs(rec, "stem")) {
      stemOffset = at;
    } else if (IsGroupStart(rec)) {
      groupOffset = at;
      found = stemOffset;
      return false;
    }
    return true;
  });
  if (found < 0) return -1;
  FillNotes();
  return found;
}

int CBeamGroupCursor::NextContinuation() {
  const uint8_t* group = score_ ? score_->RecordAt(row_, groupOffset) : nullptr;
  if (!group) return -1;
  const bool start = group[3] != '~';
  const int index = start ? 0 : group[11];
  const int count = start ? group[18] : group[10];
  if (index + 1 >= count) return -1;
  int found = -1;
  bool pastColumn = false;
  ForEachRecord(CursorStream(score_->Header(), row_), groupOffset, [&](int at, uint8_t* rec) {
    if (TagIs(rec, chordTag_)) {
      chordOffset = at;
      pastColumn = true;
    } else if (pastColumn && TagIs(rec, "stem")) {
      stemOffset = at;
    } else if (pastColumn && IsGroupContinuation(rec)) {
      groupOffset = at;
      found = stemOffset;
      return false;
    }
    return true;
  });
  if (found < 0) {
    chordOffset = stemOffset = groupOffset = firstPosition = lastPosition = -1;
    return -1;
  }
  FillNotes();
  return found;
}

int CBeamGroupCursor::HasOwnStaffNote() const {
  const uint8_t* stem = score_ ? score_->RecordAt(row_, stemOffset) : nullptr;
  if (!stem) return 0;
  const int count = stem[18] >> 4;
  int seen = 0, own = 0;
  ForEachRecord(CursorStream(score_->Header(), row_), stemOffset, [&](int at, uint8_t* rec) {
    if (at == stemOffset) return true;
    if (TagIs(rec, "stem") || TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send")) return false;
    if (!TagIs(rec, "not~")) return true;
    if (!(rec[10] & 0x30)) own = 1;
    return ++seen < count;
  });
  return own;
}

int CBeamGroupCursor::CrossStaffOffset(uint8_t bit) const {
  const uint8_t* stem = score_ ? score_->RecordAt(row_, stemOffset) : nullptr;
  if (!stem) return 0;
  const int count = stem[18] >> 4;
  int seen = 0;
  bool found = false;
  ForEachRecord(CursorStream(score_->Header(), row_), stemOffset, [&](int at, uint8_t* rec) {
    if (at == stemOffset) return true;
    if (TagIs(rec, "stem") || TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send")) return false;
    if (!TagIs(rec, "not~")) return true;
    found = rec[10] & bit;
    return !found && ++seen < count;
  });
  if (!found) return 0;
  ScoreHeader* header = score_->Header();
  CStaffContext own, other;
  if (!own.Setup(header, row_, nullptr)) return 0;
  const int scratch = row_ == 3 ? 2 : 3;
  RowGuard guard(header, scratch);
  const int staff = CursorGetStaffIndex(header, row_) + (bit == 0x10 ? 1 : -1);
  if (staff < 0 || CursorCopyPosition(header, row_, scratch) != 1 || !CursorEnterStaff(header, scratch, staff) ||
      !other.Setup(header, scratch, nullptr))
    return 0;
  return other.scoreOriginY - own.scoreOriginY;
}

int CBeamGroupCursor::GetUpStaffOffset() const { return CrossStaffOffset(0x20); }
int CBeamGroupCursor::GetDownStaffOffset() const { return CrossStaffOffset(0x10); }
