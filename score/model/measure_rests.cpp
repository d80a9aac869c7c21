/*
 * Finds, creates, changes and removes measure rests, columns whose first stem has the measure rest
 * bit in its duration code. The system functions run over the staves twice through EachStaff: a
 * first pass only checks that every staff qualifies, a second one edits them. Both work through
 * the cursor of row 0, which EachStaff moves from staff to staff and puts back afterwards. Whether
 * a measure is empty is judged on a snapshot of the staff's items. Edits are notified staff by
 * staff, and the part's measures are renumbered at the end.
 */
#include "score/model/measure_rests.h"

#include <algorithm>
#include <vector>

#include "score/model/barlines.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_edit_support.h"
#include "score/model/chord_group.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"

using namespace chord_edit;

namespace {

struct Item {
  int offset, kind;
  ShortRect extent;
  int x;
};

// Walks row 0's cursor through the whole staff and does not put it back; offsets in the snapshot
// are good only until the staff is edited.
std::vector<Item> Items(ScoreHeader* header) {
  std::vector<Item> items;
  for (uint8_t* rec = CursorRewindStaff(header, 0); rec; rec = CursorNextItem(header, 0)) {
    const int at = CursorGetRecordOffset(header, 0);
    items.push_back({at, RecordGetKind(rec), *record::Extent(rec), StreamGetRecordX(header, 0, at)});
  }
  return items;
}

bool IsMeasureRestColumn(ScoreHeader* header, int offset) {
  if (KindAt(header, 0, offset) != kKindVrte) return false;
  const std::vector<int> stems = ColumnStems(header, 0, offset);
  return !stems.empty() && (RecordAt(header, 0, stems[0])[stem::kDuration] & kMeasureRestBit);
}

// The measure rest column at a staff x of row 0's staff (stepping back over up to two items when
// the item at x is none), -1 when there is none.
int MeasureRestColumnAt(ScoreHeader* header, int x) {
  if (!CursorFindRecordAtX(header, 0, x)) return -1;
  // Taken before Items(), which moves the cursor.
  const int found = CursorGetRecordOffset(header, 0);
  const std::vector<Item> items = Items(header);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].offset != found) continue;
    // The first column met decides, even when it is no measure rest. From item 7 the items 7, 6
    // and 5 are tried.
    for (size_t back = 0; back <= 2 && back <= i; ++back) {
      const Item& it = items[i - back];
      if (IsColumnKind(it.kind)) return IsMeasureRestColumn(header, it.offset) ? it.offset : -1;
    }
  }
  return -1;
}

bool IsSign(int kind) { return kind == kKindClef || kind == kKindKysg || kind == kKindTmsg; }

// Bounds of the empty measure around x on row 0's staff; false when the measure is not empty.
bool EmptyMeasureBounds(ScoreHeader* header, int x, int* left, int* right) {
  const std::vector<Item> items = Items(header);
  size_t at = 0;
  while (at < items.size() && items[at].kind != kKindSend && items[at].x < x) ++at;
  *left = 1;
  // The staff's width; a staff not laid out yet ends at its "send" record.
  const ShortRect* staff = StreamRect(CursorStream(header, 0));
  *right = staff->right - staff->left - 2;
  if (*right <= 0 && !items.empty()) *right = items.back().extent.left - 2;
  for (size_t i = at; i < items.size(); ++i) {
    const int k = items[i].kind;
    if (k == kKindBarl) {
      *right = items[i].extent.left;
      break;
    }
    if (k == kKindSend) break;
    if (k < 21 || k > 31) return false;
  }
  // Going back, signs push the left bound past their right edge and the barline ends the walk: a
  // clef ending at 130 after a barline ending at 100 gives 130.
  for (size_t i = at; i-- > 0;) {
    const int k = items[i].kind;
    if (k == kKindBarl) {
      *left = std::max<int>(*left, items[i].extent.right);
      break;
    }
    const bool allowed = IsSign(k) || k == kKindSbeg || k == kKindDyns || k == kKindTemp || k == kKindText ||
                         (k >= 21 && k <= 30);
    if (!allowed) return false;
    if (IsSign(k)) *left = std::max<int>(*left, items[i].extent.right);
  }
  return true;
}

// Runs f(staff) on every staff of row 0's system and puts row 0 back on its staff; false as soon
// as f fails.
template <typename F>
bool EachStaff(ScoreHeader* header, F f) {
  const int home = CursorGetStaffIndex(header, 0);
  bool ok = true;
  for (int i = 0; ok && i < CursorGetStaffCount(header, 0); ++i) ok = CursorEnterStaff(header, 0, i) && f(i);
  CursorEnterStaff(header, 0, home);
  return ok;
}

}  // namespace

// A point without a record also gives 1, while a row that stands on no staff gives -1.
int StaffCheckMeasureRestAt(ScoreHeader* header, ShortPoint page) {
  if (!CursorStream(header, 0)) return -1;
  if (!CursorFindRecordAtX(header, 0, ToStaff(header, 0, page).x)) return 1;
  return IsMeasureRestColumn(header, CursorGetRecordOffset(header, 0)) ? -1 : 1;
}

int StaffMeasureHasRepeatMark(ScoreHeader* header, ShortPoint page) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  // The barline offsets come packed in one value, the start of the scan in the low 16 bits and its
  // end in the high 16.
  const uint32_t bars = StaffFindMeasureBarlines(header, 0, ToStaff(header, 0, page).x);
  const int to = static_cast<int>(bars >> 16);
  int at = static_cast<int>(bars & 0xFFFF);
  for (uint8_t* rec = StreamRecordAt(s, at); rec && at < to; rec = StreamStepRecord(s, &at))
    if (RecordGetKind(rec) == kKindRepe && rec[repeat_sign::kValue] == 10) return -1;
  return 1;
}

int SystemInsertMeasureRest(ScoreHeader* header, ShortPoint page, int code, int shift) {
  if (!CursorStream(header, 0) || !(code & kMeasureRestBit)) return -1;
  int left = 0, right = 0x7FFF;
  const bool empty = EachStaff(header, [&](int) {
    int l = 0, r = 0;
    if (!EmptyMeasureBounds(header, ToStaff(header, 0, page).x, &l, &r)) return false;
    // The rest must fit all staves, so the bounds are intersected: 100 to 300 and 130 to 290 give
    // 130 to 290, and x becomes 210.
    left = std::max(left, l);
    right = std::min(right, r);
    return true;
  });
  if (!empty || right <= left) return -1;
  const int x = (left + right) / 2;
  int column = -1;
  const bool done = EachStaff(header, [&](int) {
    const int h = StaffHeight(header, 0);
    uint8_t* col = CursorInsertRecordAtX(header, 0, x, RecordKindTable[kKindVrte].length, kKindVrte);
    if (!col) return false;
    column = CursorGetRecordOffset(header, 0);
    col[column::kStemCount] = 1;
    record::Extent(col)->Assign(x - shift, 0, x - shift, h);
    Put16(col, record::kXOffset, 0);
    // Copied by value because the stem inserted next changes the stream that col points into.
    const ShortRect extent = *record::Extent(col);
    uint8_t* stem = InsertAt(header, 0, column + RecordKindTable[kKindVrte].length, kKindStem);
    if (!stem) return false;
    stem[stem::kDuration] = static_cast<uint8_t>(code);
    *record::Extent(stem) = extent;
    stem[record::kFlags] |= record::kChanged;
    StemAssignVoice(CursorStream(header, 0), stem, 0);
    StoreChordEditing(header).RelayoutChord(header, column);
    NoticeRecordChanged(header, 0, column);
    return true;
  });
  PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
  return done ? column : -1;
}

int SystemSetMeasureRestAtPoint(ScoreHeader* header, ShortPoint page, int code, int remove) {
  if (!CursorStream(header, 0)) return -1;
  const int x = ToStaff(header, 0, page).x;
  // Nothing is edited unless every staff has a measure rest here; the second pass relies on this
  // when it takes the first stem unchecked.
  if (!EachStaff(header, [&](int) { return MeasureRestColumnAt(header, x) >= 0; })) return -1;
  int column = -1;
  EachStaff(header, [&](int) {
    column = MeasureRestColumnAt(header, x);
    if (remove) {
      uint8_t* s = CursorStream(header, 0);
      const int stem = ColumnStems(header, 0, column)[0];
      // The voice is read from the stem, so the counter has to be lowered before the column is
      // removed.
      LowerVoiceCounter(s, StreamRecordAt(s, stem)[stem::kVoice]);
      RemoveAt(header, 0, column, ChordGroupLength(StreamRecordAt(s, column), StreamRecordsEnd(s) - column));
      NoticeStaffChanged(header, 0);
    } else {
      uint8_t* stem = RecordAt(header, 0, ColumnStems(header, 0, column)[0]);
      // The new code needs the measure rest bit, or later look-ups no longer recognise the column.
      stem[stem::kDuration] = static_cast<uint8_t>(code);
      stem[record::kFlags] |= record::kChanged;
      NoticeRecordChanged(header, 0, column);
    }
    return true;
  });
  PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
  return column;
}
