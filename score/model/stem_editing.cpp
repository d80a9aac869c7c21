/*
 * Attaches, changes and removes the beam records that follow a stem, and rearranges the stems of a
 * column, with helpers for byte rotation, time values and walks over selected staves. The beam
 * functions first check the stem, then insert or remove its attachment and bring the stem's flags
 * and line byte into agreement with it. Work goes by record offset, and stream pointers are
 * fetched again before use after bytes were inserted or removed. The lengths returned by the beam
 * functions are nonzero on success.
 */
#include "score/model/stem_editing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_group.h"
#include "score/model/glissando.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"

namespace {

constexpr uint8_t kSelectedStaffBlock = 0x80;  // block and stream flags

// The "stem" at an offset of the row's staff that can carry a beam, else null.
uint8_t* BeamableStem(ScoreHeader* header, int row, int offset) {
  uint8_t* s = CursorStream(header, row);
  // The send record's own offset is refused too, so the record read here lies before the end.
  if (!s || offset < 0 || offset >= StreamSendOffset(s)) return nullptr;
  uint8_t* rec = StreamRecordAt(s, offset);
  return RecordGetKind(rec) == kKindStem && StemBeamLevels(rec) >= 1 ? rec : nullptr;
}

// The record right after the stem, when it is a beam attachment.
uint8_t* StemAttachment(ScoreHeader* header, int row, int offset, int* at) {
  uint8_t* s = CursorStream(header, row);
  *at = offset + StreamRecordAt(s, offset)[record::kLength];
  // *at is set even when null is returned, and a stem that is last before the send record has no
  // attachment.
  if (*at >= StreamSendOffset(s)) return nullptr;
  uint8_t* rec = StreamRecordAt(s, *at);
  const int kind = RecordGetKind(rec);
  return kind == kKindBeam || kind == kKindBeamCont ? rec : nullptr;
}

// The high and low halves of the line byte are filled separately, with the level count of the stem
// rather than the number in the request. A stem of code 6 has 2 levels, so request 0x10 gives 0x20
// and 0x11 gives 0x22.
uint8_t JoinedBeamLines(const uint8_t* stem, int request) {
  const int count = StemBeamLevels(stem);
  return static_cast<uint8_t>(((request & 0xF0) ? count << 4 : 0) | ((request & 0x0F) ? count : 0));
}

// The stem takes its beamed state and lines, turned to the asked direction.
void SetBeamedStem(ScoreHeader* header, int row, int offset, uint8_t lines, int direction) {
  uint8_t* stem = StreamRecordAt(CursorStream(header, row), offset);
  stem[stem::kFlags] = static_cast<uint8_t>((stem[stem::kFlags] & ~stem::kFlagsDrawn) | stem::kBeamed);
  stem[stem::kBeamLines] = lines;
  // Flips just when the direction bits differ, since a flip of a stem already pointing the right
  // way would turn it wrong.
  if ((stem[stem::kFlags] & stem::kDirectionMask) != (direction & stem::kDirectionMask))
    StemFlip(header, row, offset, false);
}

// Inserts a beam attachment of a kind after the stem and sets the stem; the attachment's length,
// 0 with nothing changed when it cannot be inserted.
int AttachBeam(ScoreHeader* header, int row, int offset, int kind, uint8_t lines, int direction) {
  uint8_t* s = CursorStream(header, row);
  // Kept so that a failed insertion can put the flags back as they were.
  const uint8_t oldFlags = StreamRecordAt(s, offset)[stem::kFlags];
  const int code = StreamRecordAt(s, offset)[stem::kDuration];
  const int at = StemInsertAttachment(header, row, s, offset, kind, 0, 0, 0, code);
  if (at < 0) {
    StreamRecordAt(CursorStream(header, row), offset)[stem::kFlags] = oldFlags;
    return 0;
  }
  SetBeamedStem(header, row, offset, lines, direction);
  s = CursorStream(header, row);
  uint8_t* rec = StreamRecordAt(s, at);
  // Derived after SetBeamedStem, because the rectangle depends on the direction the stem has by
  // then. A continuation gets no rectangle here.
  if (kind == kKindBeam) *record::Extent(rec) = BeamRectFromStem(StreamRecordAt(s, offset));
  return rec[record::kLength];
}

}  // namespace

// Codes 5 to 10 give 1 to 6 levels, and other codes give 0, which marks a stem that cannot be
// beamed.
int BeamLevelsOfCode(int code) { return code >= 5 && code <= 10 ? code - 4 : 0; }

int StemBeamLevels(const uint8_t* stem) { return BeamLevelsOfCode(stem[stem::kDuration]); }

// Takes the quarter of the stem's extent at its tip and widens it by 50 to the right. For top 100
// and bottom 140 an up stem gives 100 to 110 and a down stem 130 to 140.
ShortRect BeamRectFromStem(const uint8_t* stem) {
  ShortRect r = *record::Extent(stem);
  const int height = r.bottom - r.top;
  r.right = static_cast<int16_t>(r.right + 50);
  if (stem[stem::kFlags] & stem::kUp)
    r.bottom = static_cast<int16_t>(r.top + (height >> 2));
  else
    r.top = static_cast<int16_t>(r.bottom - (height >> 2));
  return r;
}

int StaffStemStartBeam(ScoreHeader* header, int row, int offset, int request, int direction) {
  uint8_t* stem = BeamableStem(header, row, offset);
  if (!stem) return 0;
  const uint8_t lines = stem[stem::kBeamLines];
  // Refuses when a requested half already has lines: existing 0x20 blocks request 0x10 but not
  // 0x01.
  if (((lines & 0xF0) && (request & 0xF0)) || ((lines & 0x0F) && (request & 0x0F))) return 0;
  const int grown = AttachBeam(header, row, offset, kKindBeam, static_cast<uint8_t>(request), direction);
  // The count and identifier are written after a successful insertion, so a refused one uses up no
  // identifier.
  if (grown) {
    // A new group: one stem so far, under an identifier of its own.
    uint8_t* beamRecord = StreamRecordAt(CursorStream(header, row), offset + static_cast<int>(stem::kSize));
    beamRecord[beam::kStemCount] = 1;
    Put16(beamRecord, beam::kId, TakeRecordId());
  }
  return grown;
}

// A request with high bits inserts a continuation, otherwise a beam record. Unlike a start, it
// writes the stem's full level count and sets neither stem count nor identifier.
int StaffStemJoinBeam(ScoreHeader* header, int row, int offset, int request, int direction) {
  uint8_t* stem = BeamableStem(header, row, offset);
  if (!stem) return 0;
  return AttachBeam(header, row, offset, (request & 0xF0) ? kKindBeamCont : kKindBeam, JoinedBeamLines(stem, request),
                    direction);
}

// Changes lines and direction in place, inserting no bytes; the returned size is that of the
// existing attachment.
int StaffStemChangeBeam(ScoreHeader* header, int row, int offset, int request, int direction) {
  uint8_t* stem = BeamableStem(header, row, offset);
  if (!stem || !(stem[stem::kFlags] & stem::kBeamed)) return 0;
  int at = 0;
  const uint8_t* attachment = StemAttachment(header, row, offset, &at);
  if (!attachment) return 0;
  const bool left = request & 0xF0;
  // The kind must suit the request, a continuation for high bits and a beam record without them,
  // because the record is not converted.
  if ((RecordGetKind(attachment) == kKindBeamCont) != left) return 0;
  SetBeamedStem(header, row, offset, JoinedBeamLines(stem, request), direction);
  // Leaves the row on the attachment, after a possible flip.
  CursorSeekRecord(header, row, at);
  if (left) return beam_cont::kSize;
  uint8_t* s = CursorStream(header, row);
  *record::Extent(StreamRecordAt(s, at)) = BeamRectFromStem(StreamRecordAt(s, offset));
  return beam::kSize;
}

int StaffStemUnbeam(ScoreHeader* header, int row, int offset) {
  uint8_t* stem = BeamableStem(header, row, offset);
  if (!stem || !(stem[stem::kFlags] & stem::kBeamed)) return 0;
  int at = 0;
  const uint8_t* attachment = StemAttachment(header, row, offset, &at);
  if (!attachment) return 0;
  // Read before the removal, after which the attachment pointer no longer stands for this record.
  const int length = attachment[record::kLength];
  if (!StemRemoveAttachment(header, row, CursorStream(header, row), offset, at, RecordGetKind(attachment))) return 0;
  stem = StreamRecordAt(CursorStream(header, row), offset);
  // Reverses SetBeamedStem: the beamed bit goes and the drawn-flags bits come back, while the
  // direction is kept.
  stem[stem::kFlags] = static_cast<uint8_t>((stem[stem::kFlags] & ~stem::kBeamed) | stem::kFlagsDrawn);
  stem[stem::kBeamLines] = 0;
  stem[stem::kBeamBreaks] = 0;
  return length;
}

// Exchanges the horizontal places of the column's first two stems by rewriting their extents; the
// records keep their order. Returns 1 when swapped, 0 when there is nothing to swap, and -1 for a
// bad offset or a scan that runs out.
int SwapColumnStems(ScoreHeader* header, int row, bool force, int columnOffset) {
  uint8_t* s = CursorStream(header, row);
  if (!s || columnOffset < 0 || columnOffset >= StreamSendOffset(s)) return -1;
  if (!force && (StreamRecordAt(s, columnOffset)[column::kStemCount] & column::kStemCountMask) != 2) return 0;
  int at = columnOffset, first = -1;
  for (uint8_t* rec = StreamStepRecord(s, &at); rec; rec = StreamStepRecord(s, &at)) {
    const int kind = RecordGetKind(rec);
    // The next column or the send record ends this column before a second stem was found.
    if (kind == kKindGrcn || kind == kKindSend || kind == kKindVrte) return 0;
    if (kind != kKindStem) continue;
    if (first < 0) {
      first = at;
      continue;
    }
    ShortRect* a = record::Extent(StreamRecordAt(s, first));
    ShortRect* b = record::Extent(rec);
    ShortRect* l = b->left < a->left ? b : a;
    ShortRect* r = l == a ? b : a;
    const int lw = l->right - l->left, rw = r->right - r->left;
    // Both left edges are saved because the assignments below overwrite them.
    const int lLeft = l->left, rLeft = r->left;
    // The margin of 4 lets extents that barely overlap vertically count as apart.
    auto between = [&](int y) { return y > r->top + 4 && y < r->bottom - 4; };
    const bool overlap = between(l->top) || between(l->bottom);
    r->left = static_cast<int16_t>(lLeft);
    r->right = static_cast<int16_t>(lLeft + rw);
    // With l at 10 to 20 and r at 20 to 35, r moves to 10 to 25. Then l takes 20 to 30, or 25 to
    // 35 when they overlap vertically.
    l->left = static_cast<int16_t>(overlap ? r->right : rLeft);
    l->right = static_cast<int16_t>(l->left + lw);
    return 1;
  }
  return -1;
}

// Puts the stem groups in order of their vertical centre, smallest first, moving whole groups of
// bytes. The groups are measured and checked before the first byte moves.
int StaffOrderColumnStems(ScoreHeader* header, int row, int columnOffset) {
  uint8_t* s = CursorStream(header, row);
  if (!s || columnOffset < 0 || columnOffset >= StreamSendOffset(s) ||
      CursorSeekRecord(header, row, columnOffset) < 0)
    return -1;
  const int count = StreamRecordAt(s, columnOffset)[column::kStemCount] & column::kStemCountMask;
  struct Group {
    int offset, length, centre;
  };
  std::vector<Group> groups;
  int at = columnOffset;
  for (uint8_t* rec = StreamStepRecord(s, &at); rec && RecordGetKind(rec) != kKindStem; rec = StreamStepRecord(s, &at))
    if (RecordGetKind(rec) == kKindSend || at >= StreamSendOffset(s)) return -1;
  for (int i = 0; i < count; ++i) {
    if (at >= StreamSendOffset(s)) return -1;
    uint8_t* rec = StreamRecordAt(s, at);
    if (RecordGetKind(rec) != kKindStem) return -1;
    // The group length covers more than the stem record, so what belongs to the stem travels with
    // it.
    const int length = StemGroupLength(rec, StreamSendOffset(s) - at);
    if (length <= 0) return -1;
    const ShortRect* e = record::Extent(rec);
    // Adding 1 rounds a half up: top 10 and bottom 21 give 16.
    groups.push_back({at, length, (e->top + e->bottom + 1) >> 1});
    at += length;
  }
  // Ranks by centre, the earliest in the stream first among equal ones.
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return groups[a].centre < groups[b].centre; });
  int insert = columnOffset + StreamRecordAt(s, columnOffset)[record::kLength];
  // The last rank needs no move, since placing the others before it leaves it last.
  for (size_t rank = 0; rank + 1 < order.size(); ++rank) {
    Group& g = groups[order[rank]];
    if (g.offset != insert) {
      // The gap pushes the group g.length further on, which is why the copy and the removal use
      // g.offset + g.length. With A at 100 (40 bytes) and B at 140 (30), moving B first opens 30
      // bytes at 100, copies from 170 and removes there, leaving A at 130.
      if (CursorSeekRecord(header, row, insert) < 0 || !StreamOpenGap(header, row, g.length)) return -1;
      s = CursorStream(header, row);
      std::memmove(StreamRecordAt(s, insert), StreamRecordAt(s, g.offset + g.length), static_cast<size_t>(g.length));
      if (CursorSeekRecord(header, row, g.offset + g.length) < 0 || !StreamRemoveBytes(header, row, g.length))
        return -1;
      // Groups between the slot and the old place have moved by g.length; those behind it are back
      // where they were.
      for (Group& other : groups)
        if (&other != &g && other.offset >= insert && other.offset < g.offset) other.offset += g.length;
      g.offset = insert;
    }
    insert += g.length;
  }
  return 1;
}

// Exchanges two adjacent ranges of m and n bytes in place, without a buffer, by following each
// byte to its new place until the cycle closes. With m = 2 and n = 1, ABC becomes CAB.
int RotateByteRanges(uint8_t* p, int m, int n) {
  if (!p || m <= 0 || n <= 0) return 0;
  const int total = m + n;
  int moves = 0;
  // When m and n have a common divisor there are several cycles, so counting moves tells when the
  // bytes are done: m = n = 2 needs starts 0 and 1.
  for (int start = 0; moves < total; ++start) {
    uint8_t carried = p[start];
    int i = start;
    for (;;) {
      const int target = i < m ? i + n : i - m;
      ++moves;
      if (target == start) {
        p[start] = carried;
        break;
      }
      std::swap(carried, p[target]);
      i = target;
    }
  }
  return 1;
}

// 0x0402 passes; bits 4 to 7 and those above 15 are ignored.
bool IsTwoFourTime(int value) { return ((value >> 8) & 0xFF) == 4 && (value & 0x0F) == 2; }

// Walks the score with row 0 itself, so fn finds that row on the staff to work on. A row above
// part depth gives true without a call.
bool ForEachSelectedStaff(ScoreHeader* header, const std::function<bool(bool)>& fn) {
  const BlockCursor* row0 = CursorRow(header, 0);
  if (!row0 || row0->depth < kDepthPart) return true;
  const int page = row0->page, system = row0->system, staff = row0->staff;
  bool ok = true;
  const int pages = CursorGetPageCount(header, 0);
  for (int p = 0; p < pages; ++p) {
    if (!CursorEnterPage(header, 0, p)) continue;
    const int systems = CursorGetSystemCount(header, 0);
    for (int s = 0; s < systems; ++s) {
      if (!CursorEnterSystem(header, 0, s)) continue;
      // A selected system brings in its staves whatever their own flags say.
      const bool systemSelected = row0->systemBlock && (row0->systemBlock[0] & kSelectedStaffBlock);
      const int staves = CursorGetStaffCount(header, 0);
      for (int t = 0; t < staves; ++t) {
        if (!CursorEnterStaff(header, 0, t)) continue;
        const uint8_t* stream = CursorStream(header, 0);
        if (!stream || !(systemSelected || (stream[stream::kFlags] & kSelectedStaffBlock))) continue;
        // fn stands before ok, so a failure does not stop the remaining staves from being visited.
        ok = fn(systemSelected) && ok;
      }
    }
  }
  // Restored from the page down, because a system is entered within its page and a staff within
  // its system.
  if (page >= 0) CursorEnterPage(header, 0, page);
  if (system >= 0) CursorEnterSystem(header, 0, system);
  if (staff >= 0) CursorEnterStaff(header, 0, staff);
  return ok;
}
