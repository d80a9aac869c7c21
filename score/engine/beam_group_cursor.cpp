/*
 * Follows one beam or tuplet group through a row's record stream and leaves the offsets of its
 * current column, stem and group record in the members. Start settles which group is followed,
 * NextStem scans for its start record, and NextContinuation goes on from the group record found
 * last, so they must be called in that order. FillNotes and the staff queries work on the stem
 * these calls left. Offsets rather than record pointers are kept, and records are looked up again
 * in each call.
 */
#include "score/engine/beam_group_cursor.h"

#include <cstring>

#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_scanner.h"
#include "score/model/record_fields.h"

bool CBeamGroupCursor::IsGroupStart(const uint8_t* rec) const {
  return TagIs(rec, tuplet ? "tupl" : "beam") && GetU16(rec, span::kId) == id;
}

bool CBeamGroupCursor::IsGroupContinuation(const uint8_t* rec) const {
  return TagIs(rec, tuplet ? "tup~" : "bea~") && GetU16(rec, attachment_cont::kId) == id;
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
    // The three-letter prefix is shared by "beam" and "bea~", so a search that begins inside a
    // group still yields that group's identifier, read below from the field that fits the tag.
    at = scan.FindNextTagPrefix(start, "bea");
  }
  const uint8_t* rec = score->RecordAt(row, at);
  if (!rec) return -1;
  id = rec[3] == '~' ? GetU16(rec, attachment_cont::kId) : GetU16(rec, record::kId);
  return id;
}

// The upper four bits of the stem flags give the note count: 0x34 means three notes, so
// firstPosition takes the first step and lastPosition ends on the third. A single note leaves
// lastPosition at -1.
void CBeamGroupCursor::FillNotes() {
  firstPosition = lastPosition = -1;
  const uint8_t* stem = score_->RecordAt(row_, stemOffset);
  const int count = stem ? stem[stem::kFlags] >> 4 : 0;
  if (count == 0) return;
  int seen = 0;
  ForEachRecord(CursorStream(score_->Header(), row_), groupOffset, [&](int at, uint8_t* rec) {
    if (at == groupOffset) return true;
    if (TagIs(rec, "stem") || TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send")) return false;
    if (!TagIs(rec, "not~")) return true;
    if (seen == 0) firstPosition = rec[note::kStep];
    else lastPosition = rec[note::kStep];
    return ++seen < count;
  });
}

int CBeamGroupCursor::NextStem(const char* chordTag) {
  if (!score_ || id < 0) return -1;
  std::memcpy(chordTag_, chordTag, 4);
  int found = -1;
  auto search = [&](int from) {
    chordOffset = stemOffset = groupOffset = -1;
    ForEachRecord(CursorStream(score_->Header(), row_), from, [&](int at, uint8_t* rec) {
      if (TagIs(rec, chordTag_)) {
        chordOffset = at;
        // A new column drops the stem remembered so far, so a group record is not paired with a
        // stem of an earlier column.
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
  };
  search(scanFrom > 0 ? scanFrom : 0);
  if (found < 0 && scanFrom > 0) search(0);
  if (found < 0) return -1;
  FillNotes();
  return found;
}

int CBeamGroupCursor::NextContinuation() {
  const uint8_t* group = score_ ? score_->RecordAt(row_, groupOffset) : nullptr;
  if (!group) return -1;
  const bool start = group[3] != '~';
  const int index = start ? 0 : group[attachment_cont::kIndex];
  const int count = start ? group[beam::kStemCount] : group[attachment_cont::kStemCount];
  // Indexes count from 0: with three stems the walk goes on from index 0 and 1 and ends at index
  // 2.
  if (index + 1 >= count) return -1;
  int found = -1;
  bool pastColumn = false;
  ForEachRecord(CursorStream(score_->Header(), row_), groupOffset, [&](int at, uint8_t* rec) {
    if (TagIs(rec, chordTag_)) {
      chordOffset = at;
      // The scan starts at the current group record; stems and continuations count only once the
      // next column has been passed.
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
  if (!score_ || !score_->RecordAt(row_, stemOffset)) return 0;
  int own = 0;
  ForEachStemNote(CursorStream(score_->Header(), row_), stemOffset, [&](int, uint8_t* note) {
    if (!(note[note::kFlags] & 0x30)) own = 1;
    return own == 0;
  });
  return own;
}

int CBeamGroupCursor::CrossStaffOffset(uint8_t bit) const {
  if (!score_ || !score_->RecordAt(row_, stemOffset)) return 0;
  bool found = false;
  ForEachStemNote(CursorStream(score_->Header(), row_), stemOffset, [&](int, uint8_t* note) {
    // Stops at the first note that carries the bit; one such note is enough to give the stem an
    // offset.
    found = note[note::kFlags] & bit;
    return !found;
  });
  return found ? NeighbourStaffOffset(score_->Header(), row_, bit) : 0;
}

int CBeamGroupCursor::GetUpStaffOffset() const { return CrossStaffOffset(0x20); }
int CBeamGroupCursor::GetDownStaffOffset() const { return CrossStaffOffset(0x10); }
