/*
 * Tidies the barlines of systems and fills empty measures with rests, working through row 0.
 * Cleaning first merges barlines that stand too close, then takes the barlines staff by staff as
 * columns, matched by their order in the staff, and either sets only their vertical reach or
 * removes and reinserts each column from the top staff's copy. The filling pass looks for wide
 * gaps before barlines and inserts through a replaceable chord function. Edits shift record
 * offsets, so these are collected again after a change, and the score-level functions return row 0
 * to its starting place.
 */
#include "score/model/barline_cleanup.h"

#include <algorithm>
#include <vector>

#include "score/model/barlines.h"
#include "score/model/signs.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/chord_editing.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/row_indexes.h"
#include "score/model/staff_stream.h"

namespace {

ChordInsertFunction g_insertChord = StaffInsertChordAtPoint;

// Offsets of the barlines of row 0's staff.
std::vector<int> BarlineOffsets(ScoreHeader* header) {
  std::vector<int> bars;
  for (uint8_t* rec = CursorRewindStaff(header, 0); rec; rec = CursorNextItem(header, 0))
    if (RecordGetKind(rec) == kKindBarl) bars.push_back(CursorGetRecordOffset(header, 0));
  return bars;
}

// Removes the barline at an offset of row 0's staff with its playback event.
void RemoveBarlineRecord(ScoreHeader* header, int offset) {
  uint8_t* s = CursorStream(header, 0);
  int start = offset;
  // The measure start is found and the link read while the barline is still in the stream; the
  // notice and the playback removal below need them after it has gone.
  StreamFindMeasureStart(s, &start);
  const uint16_t link = GetU16(StreamRecordAt(s, offset), record::kId);
  CursorSeekRecord(header, 0, offset);
  if (!StreamRemoveBytes(header, 0, 32)) return;
  const BlockCursor& c = header->rows[0];
  ScorePlaybackBridge& bridge = StorePartner(header);
  bridge.RemoveScoreMarkEvent(HeaderStore(header), header, c.part, GetPlaybackStaffIndex(header, 0), link, c.staff);
  NoticeRecordChanged(header, 0, start);
}

// Removes the later of two staff-0 barlines closer than twice the half-width; false when none.
bool MergeOneClosePair(ScoreHeader* header) {
  CursorEnterStaff(header, 0, 0);
  uint8_t* s = CursorStream(header, 0);
  const std::vector<int> bars = BarlineOffsets(header);
  for (size_t i = 1; i < bars.size(); ++i) {
    const uint8_t* earlier = StreamRecordAt(s, bars[i - 1]);
    const uint8_t* later = StreamRecordAt(s, bars[i]);
    // Far enough apart: with a recognition unit of 8, barlines 16 or more units apart both stay.
    if (RecordGetX(later) - RecordGetX(earlier) >= 2 * ScoreRecognitionUnit(header)) continue;
    // A point inside the later barline only: the pair's extents overlap around its x.
    const ShortRect* staff = StreamRect(s);
    const ShortPoint page{static_cast<int16_t>(staff->left + record::Extent(later)->right - 1),
                          static_cast<int16_t>(staff->top + StreamOpeningHeight(s) / 2)};
    SystemRemoveBarlineAtPoint(header, page);
    // Stops after one removal because the collected offsets no longer hold; the caller repeats
    // until no close pair is left.
    return true;
  }
  return false;
}

// The vertical reach of the barline of one staff (table entry gaps).
void SetBarlineReach(uint8_t* bar, const uint8_t* table, int staff, int staves, int h, bool opening) {
  // A staff's entry stores the distance to the staff below it, so the gap above comes from the
  // entry before.
  const uint8_t* entry = staff_table::Entry(const_cast<uint8_t*>(table), staff);
  const int gapBelow = Get16(entry, staff_table::kDistance);
  const int gapAbove =
      staff > 0 ? Get16(staff_table::Entry(const_cast<uint8_t*>(table), staff - 1), staff_table::kDistance) : 0;
  const bool first = staff == 0, last = staff + 1 >= staves;
  ShortRect* e = record::Extent(bar);
  // An opening barline spans the gaps whatever the group bits say. With a height of 60 and a gap
  // of 100 between two staves, the upper one reaches from -30 to 160 and the lower from -100 to
  // 60.
  if (opening) {
    e->top = static_cast<int16_t>(first ? -h / 2 : -gapAbove);
    e->bottom = static_cast<int16_t>(last ? h : h + gapBelow);
    return;
  }
  int top = first ? -h / 2 : 0, bottom = h;
  // Bit 0x04 keeps the barline from reaching down into the gap, and bit 0x02 in the next line from
  // reaching up. Without them the two staves' barlines meet across it.
  if (!last && !(entry[staff_table::kGroups] & 0x04)) bottom += gapBelow;
  if (!first && !(entry[staff_table::kGroups] & 0x02)) top -= gapAbove;
  e->top = static_cast<int16_t>(top);
  e->bottom = static_cast<int16_t>(bottom);
}

// The k-th barline of every staff of row 0's system (-1 where a staff has fewer).
std::vector<int> Column(ScoreHeader* header, int staves, size_t k, bool* any) {
  std::vector<int> column(static_cast<size_t>(staves), -1);
  *any = false;
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, 0, st)) continue;
    const std::vector<int> bars = BarlineOffsets(header);
    if (k < bars.size()) {
      column[static_cast<size_t>(st)] = bars[k];
      *any = true;
    }
  }
  return column;
}

}  // namespace

// Null puts the standard insertion back. The previous function is returned so that a caller can
// restore it.
ChordInsertFunction SetChordInsertFunction(ChordInsertFunction insert) {
  const ChordInsertFunction previous = g_insertChord;
  g_insertChord = insert ? insert : StaffInsertChordAtPoint;
  return previous;
}

int SystemCleanBarlines(ScoreHeader* header, int extents) {
  if (CursorGetDepth(header, 0) < kDepthSystem || !CursorEnterStaff(header, 0, 0)) return -1;
  // Close pairs go first, since a surplus barline in one staff would shift the numbering by which
  // the columns are matched.
  while (MergeOneClosePair(header)) {
  }
  const int staves = CursorGetStaffCount(header, 0);
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  for (size_t k = 0;; ++k) {
    bool any = false;
    const std::vector<int> column = Column(header, staves, k, &any);
    if (!any) break;
    // The top staff serves as the model for type, place and endings, so a column it has no barline
    // in is left alone.
    if (column[0] < 0) continue;
    CursorEnterStaff(header, 0, 0);
    uint8_t* s0 = CursorStream(header, 0);
    const uint8_t* bar0 = StreamRecordAt(s0, column[0]);
    // Copied out now because the barline they are read from is removed below.
    const int x = RecordGetX(bar0), type = bar0[barline::kType];
    const uint8_t endings = bar0[barline::kEnding], endingCount = bar0[barline::kEndingCount];
    if (extents) {
      for (int st = 0; st < staves; ++st) {
        if (column[static_cast<size_t>(st)] < 0 || !CursorEnterStaff(header, 0, st)) continue;
        uint8_t* s = CursorStream(header, 0);
        const int offset = column[static_cast<size_t>(st)];
        SetBarlineReach(StreamRecordAt(s, offset), table, st, staves, StreamOpeningHeight(s), offset <= 18);
      }
      continue;
    }
    int left = 0, right = 0;
    StaffPageSpan(header, 0, &left, &right);
    const ShortRect* staff = StreamRect(s0);
    // The point is kept left of the staff's right end, so a barline standing on or past the end is
    // reinserted inside it.
    const ShortPoint page{static_cast<int16_t>(std::min(staff->left + x, right - 1)),
                          static_cast<int16_t>(staff->top + StreamOpeningHeight(s0) / 2)};
    for (int st = 0; st < staves; ++st)
      if (column[static_cast<size_t>(st)] >= 0 && CursorEnterStaff(header, 0, st))
        RemoveBarlineRecord(header, column[static_cast<size_t>(st)]);
    CursorEnterStaff(header, 0, 0);
    if (SystemInsertBarline(header, page, type) < 0) continue;
    bool again = false;
    // The reinserted barlines have new offsets, so the column is collected again under the same
    // number to give each of them the top staff's endings.
    const std::vector<int> inserted = Column(header, staves, k, &again);
    for (int st = 0; st < staves; ++st) {
      if (inserted[static_cast<size_t>(st)] < 0 || !CursorEnterStaff(header, 0, st)) continue;
      uint8_t* bar = StreamRecordAt(CursorStream(header, 0), inserted[static_cast<size_t>(st)]);
      bar[barline::kEnding] = endings;
      bar[barline::kEndingCount] = endingCount;
    }
  }
  CursorEnterStaff(header, 0, 0);
  return 0;
}

int ScoreMergeCloseBarlines(ScoreHeader* header, int scope, int extents) {
  // There is no page scope of its own; it is widened to the whole part.
  if (scope == kDepthPage) scope = kDepthPart;
  const int depth = CursorGetDepth(header, 0);
  if (depth < scope || (scope != kDepthScore && scope != kDepthPart && scope != kDepthSystem)) return 0;
  const RowIndexes home = RowIndexesOf(header, 0);
  // Each barline put back would number its part again: the parts are numbered once, at the end.
  MeasureNumberingDeferral numbering(header);
  bool ok = true;
  auto cleanSystemsOfPage = [&] {
    for (int sys = 0; sys < CursorGetSystemCount(header, 0); ++sys)
      ok = CursorEnterSystem(header, 0, sys) && SystemCleanBarlines(header, extents) >= 0 && ok;
  };
  auto cleanPart = [&] {
    for (int page = 0; page < CursorGetPageCount(header, 0); ++page)
      if (CursorEnterPage(header, 0, page)) cleanSystemsOfPage();
  };
  if (scope == kDepthScore) {
    for (int part = 0; part < ScoreGetPartCount(header); ++part)
      if (CursorEnterPart(header, 0, part)) cleanPart();
  } else if (scope == kDepthPart) {
    cleanPart();
  } else {
    ok = SystemCleanBarlines(header, extents) >= 0;
  }
  ReturnRowTo(header, 0, home);
  PartRenumberMeasures(header, home.part);
  return ok ? 1 : 0;
}

namespace {

// True for a barline with an empty measure before it: the item just before is a barline, a key or
// time signature, or a clef directly after a barline; the gap is wider than h; and the measure's
// beginning lies only a few items back. For barline, clef, key, time and barline, the last one
// finds the first four items back.
bool EmptyBefore(const std::vector<int>& kinds, const std::vector<const uint8_t*>& recs, size_t i, int h) {
  if (i < 1 || kinds[i] != kKindBarl) return false;
  const int before = kinds[i - 1];
  const bool clefAfterBar = before == kKindClef && i >= 2 && kinds[i - 2] == kKindBarl;
  if (before != kKindBarl && before != kKindKysg && before != kKindTmsg && !clefAfterBar) return false;
  if (record::Extent(recs[i])->left - record::Extent(recs[i - 1])->right <= h) return false;
  for (size_t j = 1; j <= 5 && j <= i; ++j) {
    if (kinds[i - j] == kKindBarl) return true;
    if (j <= 4 && kinds[i - j] == kKindSbeg) return true;
  }
  return false;
}

// Fills the empty measures of row 0's staff.
void FillStaff(ScoreHeader* header) {
  // The index is kept over the passes while the item lists are built anew, because an insertion
  // makes the old pointers stale. After a failed insertion the next pass also goes one item on, so
  // the same gap is not tried forever.
  for (size_t i = 1;; ++i) {
    std::vector<int> kinds, offsets;
    std::vector<const uint8_t*> recs;
    for (uint8_t* rec = CursorRewindStaff(header, 0); rec; rec = CursorNextItem(header, 0)) {
      kinds.push_back(RecordGetKind(rec));
      recs.push_back(rec);
      offsets.push_back(CursorGetRecordOffset(header, 0));
    }
    const uint8_t* s = CursorStream(header, 0);
    const int h = StreamOpeningHeight(s);
    while (i < kinds.size() && !EmptyBefore(kinds, recs, i, h)) ++i;
    if (i >= kinds.size()) return;
    const int left = record::Extent(recs[i - 1])->right, gap = record::Extent(recs[i])->left - left;
    // Three eighths into the gap, a little left of its middle: a gap of 80 starting at 200 gives
    // 230.
    const int x = left + gap / 2 - gap / 8;
    const ShortRect* staff = StreamRect(s);
    const ShortPoint page{static_cast<int16_t>(staff->left + x), static_cast<int16_t>(staff->top + h / 2)};
    const int result = g_insertChord ? g_insertChord(header, page, 2, 0, 0, 0, 0, 0x80, 0) : -1;
    // This result ends the staff; other negative ones only skip the gap.
    if (result == -2) return;
    // The barline moved one item on; the next pass starts with it.
    if (result >= 0) StoreLayout(header).RelayoutChord(header, 0, result & 0xFFFF);
  }
}

}  // namespace

int FillEmptyMeasuresWithRests(ScoreHeader* header, int wholePart) {
  const int depth = CursorGetDepth(header, 0);
  if (depth < kDepthPart || (!wholePart && depth < kDepthSystem)) return -1;
  const RowIndexes home = RowIndexesOf(header, 0);
  // Without wholePart the filling starts at the current system and still runs to the end of the
  // part. From page 2, system 1, it takes page 2 from system 1 on and page 3 from system 0.
  const int firstPage = wholePart ? 0 : home.page, firstSystem = wholePart ? 0 : home.system;
  for (int page = firstPage; page < CursorGetPageCount(header, 0) && CursorEnterPage(header, 0, page); ++page) {
    for (int system = page == firstPage ? firstSystem : 0;
         system < CursorGetSystemCount(header, 0) && CursorEnterSystem(header, 0, system); ++system)
      for (int st = 0; st < CursorGetStaffCount(header, 0); ++st)
        if (CursorEnterStaff(header, 0, st)) FillStaff(header);
  }
  // The walk has moved row 0 through pages, systems and staves, so it goes back to the place noted
  // at the start.
  ReturnRowTo(header, 0, home);
  return 0;
}
