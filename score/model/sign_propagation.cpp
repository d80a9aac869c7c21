/*
 * Carries clefs, key signatures and time signatures from system to system through a part. The Part
 * functions read the opening signs of a starting system, then walk row 0 over the systems and hand
 * the same arrays or numbers to the System function, which rewrites the staves and leaves in them
 * what the next system needs. Clef and key arrays go by a staff's definition index, not its
 * position, so systems with different staves can share them.
 */
#include "score/model/sign_propagation.h"

#include <algorithm>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/row_indexes.h"
#include "score/model/signs.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

namespace {

// Offset of the first record of a kind among the opening signs of row 0's staff; -1 when none.
int OpeningSign(ScoreHeader* header, int kind) {
  // The walk passes over structural kinds and stops at the first other record that is not a clef,
  // key or time signature, so a clef change later in the music is not taken for the opening one.
  if (!StaffScanOpening(header, 0)) return -1;
  for (uint8_t* rec = CursorGetCurrentRecord(header, 0); rec; rec = CursorNextRecord(header, 0)) {
    const int k = RecordGetKind(rec);
    if (k == kind) return CursorGetRecordOffset(header, 0);
    if (k != kKindClef && k != kKindKysg && k != kKindTmsg && k < kStructuralKinds) break;
  }
  return -1;
}

// Offsets of the records of a kind on row 0's staff.
std::vector<int> OffsetsOf(ScoreHeader* header, int kind) {
  // The offsets hold only until a record in front of them is inserted or removed.
  std::vector<int> found;
  for (uint8_t* rec = CursorRewindStaff(header, 0); rec; rec = CursorNextItem(header, 0))
    if (RecordGetKind(rec) == kind) found.push_back(CursorGetRecordOffset(header, 0));
  return found;
}

uint8_t* At(ScoreHeader* header, int offset) { return StreamRecordAt(CursorStream(header, 0), offset); }

ShortPoint PagePoint(ScoreHeader* header, int x, int y) {
  const ShortRect* r = StreamRect(CursorStream(header, 0));
  return ShortPoint{static_cast<int16_t>(r->left + x), static_cast<int16_t>(r->top + y)};
}

// Visits the systems of row 0's part from (page, system) on, with row 0 on each system.
template <typename Visit>
void ForEachSystemFrom(ScoreHeader* header, int page, int system, Visit visit) {
  // The first page starts at the given system, later pages at system 0. The visit may take row 0
  // down to a staff but must not leave the page.
  for (; page < CursorGetPageCount(header, 0) && CursorEnterPage(header, 0, page); ++page, system = 0)
    for (; system < CursorGetSystemCount(header, 0) && CursorEnterSystem(header, 0, system); ++system) visit();
}

}  // namespace

int SystemCollectOpeningClefs(ScoreHeader* header, int, int values[36]) {
  // Staves without an opening clef report value 1; bit 7 of a found value is masked off.
  std::fill(values, values + 36, 1);
  const int home = CursorGetStaffIndex(header, 0);
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  int found = 0;
  for (int st = 0; st < CursorGetStaffCount(header, 0); ++st) {
    if (!CursorEnterStaff(header, 0, st)) continue;
    const int clef = OpeningSign(header, kKindClef);
    if (clef < 0) continue;
    values[StaffDefinitionIndex(table, st)] = At(header, clef)[clef::kValue] & 0x7F;
    ++found;
  }
  if (home >= 0) CursorEnterStaff(header, 0, home);
  return found;
}

int SystemCollectOpeningKeys(ScoreHeader* header, int* x, int types[36], int counts[36], int widths[36]) {
  std::fill(types, types + 36, 0);
  std::fill(counts, counts + 36, 0);
  // Width 0 marks a staff without an opening key; PartPropagateKeySignatures tests it before
  // replacing a carried key.
  std::fill(widths, widths + 36, 0);
  const int home = CursorGetStaffIndex(header, 0);
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  int found = 0;
  for (int st = 0; st < CursorGetStaffCount(header, 0); ++st) {
    if (!CursorEnterStaff(header, 0, st)) continue;
    const int key = OpeningSign(header, kKindKysg);
    if (key < 0) continue;
    const uint8_t* rec = At(header, key);
    const int def = StaffDefinitionIndex(table, st);
    types[def] = rec[key_sig::kType];
    counts[def] = rec[key_sig::kCount];
    widths[def] = record::Extent(rec)->right - record::Extent(rec)->left;
    if (st == 0 && x) *x = RecordGetX(rec);
    ++found;
  }
  if (home >= 0) CursorEnterStaff(header, 0, home);
  return found;
}

// Reads staff 0 alone and leaves the outputs untouched when it has no opening time signature, so a
// caller's carried meter survives. x may be null, numerator and denominator may not.
int SystemCollectOpeningTime(ScoreHeader* header, int* x, int* numerator, int* denominator) {
  const int home = CursorGetStaffIndex(header, 0);
  int result = 0;
  if (CursorEnterStaff(header, 0, 0)) {
    const int time = OpeningSign(header, kKindTmsg);
    if (time >= 0) {
      const uint8_t* rec = At(header, time);
      if (x) *x = RecordGetX(rec);
      *numerator = rec[time_sig::kNumerator];
      *denominator = rec[time_sig::kDenominator];
      result = 1;
    }
  }
  if (home >= 0) CursorEnterStaff(header, 0, home);
  return result;
}

// Writes the remembered clef at the opening of each staff, inserting one where it is missing. With
// flag set, later clefs stay and the last one becomes the value for the next system; without it
// they are removed and values passes on unchanged.
int SystemPropagateClefs(ScoreHeader* header, int flag, int values[36]) {
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  ScoreLayoutService& layout = StoreLayout(header);
  for (int st = 0; st < CursorGetStaffCount(header, 0); ++st) {
    if (!CursorEnterStaff(header, 0, st)) continue;
    const int def = StaffDefinitionIndex(table, st);
    const int h = StreamOpeningHeight(CursorStream(header, 0)), line = (h + 2) / 4;
    int clef = OpeningSign(header, kKindClef);
    if (clef < 0) {
      // A clef one space in, right after the staff's begin.
      CursorRewindStaff(header, 0);
      CursorNextRecord(header, 0);
      uint8_t* rec = CursorInsertRecord(header, 0, 18, kKindClef);
      if (!rec) continue;
      // With h 32, line is 34 / 4 = 8 and the extent runs from 8 to 8 + 33 / 2 = 24.
      record::Extent(rec)->Assign(line, 0, line + (h + 1) / 2, h);
      clef = CursorGetRecordOffset(header, 0);
    }
    At(header, clef)[clef::kValue] = static_cast<uint8_t>(values[def] ? values[def] : 1);
    layout.PlaceClef(header, 0, clef, line);
    if (flag) {
      for (int further : OffsetsOf(header, kKindClef))
        if (further > clef) values[def] = At(header, further)[clef::kValue] & 0x7F;
      continue;
    }
    for (;;) {
      // Collected anew each round, because a removal moves what follows it; a failed removal ends
      // the loop.
      const std::vector<int> clefs = OffsetsOf(header, kKindClef);
      if (clefs.size() < 2) break;
      CursorSeekRecord(header, 0, clefs[1]);
      if (!StreamRemoveBytes(header, 0, 18)) break;
    }
    StaffNormalizeSigns(header, 0);
  }
  return 1;
}

int PartPropagateClefs(ScoreHeader* header, int flag) {
  if (CursorGetDepth(header, 0) < (flag ? kDepthPart : kDepthSystem)) return 0;
  const RowIndexes home = RowIndexesOf(header, 0);
  // With flag the walk covers the whole part from its first system; without it the clefs of row
  // 0's system are carried from there on, and earlier systems keep theirs.
  const int page = flag ? 0 : home.page, system = flag ? 0 : home.system;
  if (!CursorEnterPage(header, 0, page) || !CursorEnterSystem(header, 0, system)) return 0;
  int values[36];
  SystemCollectOpeningClefs(header, flag, values);
  ForEachSystemFrom(header, page, system, [&] { SystemPropagateClefs(header, flag, values); });
  return 1;
}

namespace {

// A key signature of a staff: its offset, x and extent.
struct KeyAt {
  int offset, x, left, right;
};

std::vector<KeyAt> KeysOf(ScoreHeader* header) {
  std::vector<KeyAt> keys;
  for (int offset : OffsetsOf(header, kKindKysg)) {
    const uint8_t* rec = At(header, offset);
    keys.push_back(KeyAt{offset, RecordGetX(rec), record::Extent(rec)->left, record::Extent(rec)->right});
  }
  return keys;
}

// Inserts the remembered keys into row 0's system at a staff-relative x of staff 0.
void InsertRemembered(ScoreHeader* header, int x, const int types[36], const int counts[36], const int widths[36]) {
  CursorEnterStaff(header, 0, 0);
  const int h = StreamOpeningHeight(CursorStream(header, 0));
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  int byPosition[36], shifts[36] = {};
  for (int st = 0; st < 36; ++st) {
    // widths goes by definition index, the insertion by staff position; a staff with no known
    // width gets the staff height h.
    const int w = widths[StaffDefinitionIndex(table, st)];
    byPosition[st] = w > 0 ? w : h;
  }
  SystemInsertKeySignature(header, PagePoint(header, x, h / 2), byPosition, shifts, types, counts);
}

}  // namespace

// Handles one column of keys per round, from left to right. next[st] counts the keys of staff st
// already dealt with, so it is also the index of its next candidate. When flag is 0, staff 0
// decides for the system and its key is copied to all definitions; otherwise each definition keeps
// its own.
int SystemPropagateKeySignatures(ScoreHeader* header, int flag, int types[36], int counts[36], int widths[36]) {
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  const int staves = CursorGetStaffCount(header, 0);
  std::vector<size_t> next(static_cast<size_t>(staves), 0);
  for (bool first = true;; first = false) {
    // Every staff's next key signature; the leftmost makes the column.
    std::vector<std::vector<KeyAt>> keys(static_cast<size_t>(staves));
    int column = -1, h = 0;
    for (int st = 0; st < staves; ++st) {
      if (!CursorEnterStaff(header, 0, st)) continue;
      keys[static_cast<size_t>(st)] = KeysOf(header);
      const auto& k = keys[static_cast<size_t>(st)];
      const size_t i = next[static_cast<size_t>(st)];
      if (i < k.size() && (column < 0 || k[i].x < keys[static_cast<size_t>(column)][next[static_cast<size_t>(column)]].x)) {
        column = st;
        h = StreamOpeningHeight(CursorStream(header, 0));
      }
    }
    const KeyAt* col = column >= 0 ? &keys[static_cast<size_t>(column)][next[static_cast<size_t>(column)]] : nullptr;
    // A leftmost key further in than two staff heights is not an opening one: with h 32, x 70
    // exceeds 64, while x 60 counts as opening.
    if (!col || (first && col->x > 2 * h)) {
      // No opening key: the remembered ones go in behind the opening clef when the staff has music.
      CursorEnterStaff(header, 0, col ? column : 0);
      const int clef = OpeningSign(header, kKindClef);
      const int hs = StreamOpeningHeight(CursorStream(header, 0));
      if (first && StreamSendOffset(CursorStream(header, 0)) > 67)
        InsertRemembered(header, clef >= 0 ? record::Extent(At(header, clef))->right : 5 * hs / 4, types, counts,
                         widths);
      if (!col) break;
      // The signatures inserted at the opening are passed.
      for (int st = 0; st < staves; ++st) {
        if (!CursorEnterStaff(header, 0, st)) continue;
        size_t opening = 0;
        for (const KeyAt& k : KeysOf(header))
          if (k.x <= 2 * hs) ++opening;
        next[static_cast<size_t>(st)] = opening;
      }
      continue;
    }
    const KeyAt c = *col;
    // The staves whose next signature overlaps the column move past it.
    std::vector<int> inColumn(static_cast<size_t>(staves), -1);
    for (int st = 0; st < staves; ++st) {
      const auto& k = keys[static_cast<size_t>(st)];
      const size_t i = next[static_cast<size_t>(st)];
      // Both ends count: with a column from 100 to 120, a key from 118 to 140 belongs to it and
      // one from 121 does not. The key that made the column matches itself, so its staff moves on.
      if (i < k.size() && k[i].left <= c.right && k[i].right >= c.left) {
        inColumn[static_cast<size_t>(st)] = k[i].offset;
        ++next[static_cast<size_t>(st)];
      }
    }
    // Opening keys are passed as they stand and do not alter the remembered ones.
    if (c.offset <= 68 || c.x <= 2 * h) continue;
    bool differs = false;
    for (int st = 0; st < staves; ++st) {
      const int offset = inColumn[static_cast<size_t>(st)];
      if (offset < 0 || (!flag && st != 0) || !CursorEnterStaff(header, 0, st)) continue;
      const uint8_t* rec = At(header, offset);
      const int def = StaffDefinitionIndex(table, st);
      if (flag) {
        // The comparison has to come before the update below, which makes the remembered key equal
        // to this one.
        differs = differs || rec[key_sig::kType] != types[def] || rec[key_sig::kCount] != counts[def];
        if (offset > 81) types[def] = rec[key_sig::kType], counts[def] = rec[key_sig::kCount];
      } else if (rec[key_sig::kType] != types[0] || rec[key_sig::kCount] != counts[0]) {
        differs = true;
        std::fill(types, types + 36, rec[key_sig::kType]);
        std::fill(counts, counts + 36, rec[key_sig::kCount]);
        std::fill(widths, widths + 36, record::Extent(rec)->right - record::Extent(rec)->left);
      }
    }
    // A column that agrees with the remembered keys stays untouched, unless its offset lies below
    // 82, where it is remade in any case.
    if (c.offset >= 82 && !differs) continue;
    // The column is made again from the remembered keys.
    for (int st = 0; st < staves; ++st) {
      const int offset = inColumn[static_cast<size_t>(st)];
      if (offset < 0 || !CursorEnterStaff(header, 0, st)) continue;
      // The offsets from the start of the round still hold: each staff has its own stream, and at
      // most one key leaves it here.
      CursorSeekRecord(header, 0, offset);
      StreamRemoveBytes(header, 0, 24);
      --next[static_cast<size_t>(st)];
    }
    InsertRemembered(header, c.x, types, counts, widths);
    for (int st = 0; st < staves; ++st) {
      if (!CursorEnterStaff(header, 0, st)) continue;
      // Keys up to the column's right edge count as passed: behind a column ending at 120, a key
      // at x 200 is still to come, while the remade one is not visited again.
      size_t passed = 0;
      for (const KeyAt& k : KeysOf(header))
        if (k.x <= c.right) ++passed;
      next[static_cast<size_t>(st)] = passed;
    }
  }
  CursorEnterStaff(header, 0, 0);
  if (PartOptionByte(header, 0) < 0x40) StoreLayout(header).AlignKeyTimeSignatures(header, 0);
  return 1;
}

int PartPropagateKeySignatures(ScoreHeader* header, int flag) {
  if (CursorGetDepth(header, 0) < kDepthPart) return 0;
  const RowIndexes home = RowIndexesOf(header, 0);
  if (!CursorEnterPage(header, 0, 0) || !CursorEnterSystem(header, 0, 0)) return 0;
  int types[36], counts[36], widths[36], x = 0;
  SystemCollectOpeningKeys(header, &x, types, counts, widths);
  if (!flag) {
    // Without flag all definitions start from the opening key of definition 0.
    std::fill(types + 1, types + 36, types[0]);
    std::fill(counts + 1, counts + 36, counts[0]);
    std::fill(widths + 1, widths + 36, widths[0]);
  }
  ForEachSystemFrom(header, 0, 0, [&] {
    if (flag) {
      int t[36], c[36], w[36];
      SystemCollectOpeningKeys(header, nullptr, t, c, w);
      const uint8_t* table = CursorGetActiveStaffTable(header, 0);
      for (int st = 0; st < CursorGetStaffCount(header, 0); ++st) {
        const int def = StaffDefinitionIndex(table, st);
        // A system's own opening key replaces the carried one; where the width is 0, the key in
        // force from the system before stays.
        if (w[def] > 0) types[def] = t[def], counts[def] = c[def], widths[def] = w[def];
      }
    }
    SystemPropagateKeySignatures(header, flag, types, counts, widths);
  });
  ReturnRowTo(header, 0, home);
  return 1;
}

// numerator and denominator come in as the meter to open with and go out as the one standing at
// the end of staff 0, or as 0 and 0 when none stands there, in which case nothing is carried into
// the next opening.
int SystemPropagateTimeSignatures(ScoreHeader* header, int* numerator, int* denominator) {
  const int staves = CursorGetStaffCount(header, 0);
  // Time signatures of the opening go.
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, 0, st)) continue;
    const int h = StreamOpeningHeight(CursorStream(header, 0));
    for (;;) {
      const std::vector<int> times = OffsetsOf(header, kKindTmsg);
      // Opening means x below four staff heights, 128 for h 32. The first signature is removed
      // until the one now first stands further in.
      if (times.empty() || RecordGetX(At(header, times[0])) >= 4 * h) break;
      CursorSeekRecord(header, 0, times[0]);
      StreamRemoveBytes(header, 0, 20);
    }
    StaffNormalizeSigns(header, 0);
  }
  if (!CursorEnterStaff(header, 0, 0)) return 0;
  const int h = StreamOpeningHeight(CursorStream(header, 0));
  if (*numerator || *denominator)
    SystemInsertTimeSignature(header, PagePoint(header, h / 2, h / 2), *numerator, *denominator, 0);
  // Staff 0's later time signatures stand in every staff.
  CursorEnterStaff(header, 0, 0);
  const std::vector<int> times = OffsetsOf(header, kKindTmsg);
  *numerator = *denominator = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    CursorEnterStaff(header, 0, 0);
    // The index is kept but the offsets are read again, since replacing a signature can move them.
    const std::vector<int> now = OffsetsOf(header, kKindTmsg);
    if (i >= now.size()) break;
    const uint8_t* rec = At(header, now[i]);
    const int x = RecordGetX(rec), num = rec[time_sig::kNumerator], den = rec[time_sig::kDenominator];
    // Ending means within the last 44 bytes before the send record: with that at 500, from offset
    // 456 on.
    const bool ending = now[i] >= StreamSendOffset(CursorStream(header, 0)) - 44;
    if (x < 4 * h && i == 0) {
      if (ending) *numerator = num, *denominator = den;
      continue;
    }
    const ShortPoint page = PagePoint(header, x, h / 2);
    SystemRemoveTimeSignatureAtPoint(header, page);
    CursorEnterStaff(header, 0, 0);
    SystemInsertTimeSignature(header, page, num, den, 0);
    if (ending) *numerator = num, *denominator = den;
  }
  return 1;
}

int PartPropagateTimeSignatures(ScoreHeader* header, int flag) {
  if (CursorGetDepth(header, 0) < kDepthPart) return 0;
  const RowIndexes home = RowIndexesOf(header, 0);
  if (!CursorEnterPage(header, 0, 0) || !CursorEnterSystem(header, 0, 0)) return 0;
  int numerator = 0, denominator = 4;
  SystemCollectOpeningTime(header, nullptr, &numerator, &denominator);
  ForEachSystemFrom(header, 0, 0, [&] {
    // Based on the topmost staff line of each system (flag 0), a time signature opening a later
    // system's staff 0 is that system's own and stays in every staff: a second piece's page keeps
    // its meter instead of the first piece's. (It went with the other opening signatures, and the
    // meter in force ran on; a meter change at a system start was lost the same way.)
    if (!flag) SystemCollectOpeningTime(header, nullptr, &numerator, &denominator);
    // If the system before ended in 3/4 and this one has no opening time signature, 3/4 goes in
    // here. An opening 2/4 wins over it when flag is 0 and gives way to it otherwise.
    SystemPropagateTimeSignatures(header, &numerator, &denominator);
  });
  ReturnRowTo(header, 0, home);
  return 1;
}
