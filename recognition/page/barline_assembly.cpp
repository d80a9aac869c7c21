/*
 * Turns recognised barline entries into barline records in the staves of the score page.
 * AssemblePage walks the systems, matches their staves to rows by a running list index and gives
 * each system to a SystemAssembly. Its Run takes the entries column by column: close entries are
 * grouped into one type, a record is written per staff with its playback event, and the new
 * records are aligned. The rows are input and output at once, written entries going in behind the
 * read position. Alignment works on each staff's current record, so it must follow a column's
 * writes before the next column starts.
 */
#include "recognition/page/barline_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/page/staff_list.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/staff_stream.h"

namespace {

// The mask drops the lowest bit, so kind 3 counts like kind 2 and kind 5 like kind 4; an entry
// with both mask bits set, such as kind 6, is neither thin nor thick.
bool IsThin(const BarlineEntry& e) { return (e.kind & 6) == kBarThin; }
bool IsThick(const BarlineEntry& e) { return (e.kind & 6) == kBarThick; }
bool HasDots(const BarlineEntry& e) { return (e.kind & kBarRepeatDots) != 0; }
int PlainType(const BarlineEntry& e) { return IsThin(e) || IsThick(e) ? 129 : 128; }

// Halves round away from zero, so -5 over 2 gives -3; n must not be 0.
int RoundedMean(int sum, int n) { return static_cast<int>(std::lround(static_cast<double>(sum) / n)); }

// The staves of one system of the score page beside their rows.
struct StaffFrame {
  int listIndex;
  ShortRect rect;  // page coordinates, the origin of its records
  int links;       // barline link flags of the staff record
  bool joinedAbove, joinedBelow;
  int out;         // the row's output index
};

// Selects the extent rules in Write: a start record is laid out from the staff's left edge, a last
// one is kept inside the right edge and does not reach up to the staff above.
enum class RecordPlace { kStart, kInner, kLast };

class SystemAssembly {
 public:
  SystemAssembly(RecognitionPage& page, ScoreStore* store, ScoreHeader* header, int firstStaff, int endings)
      : page_(page), store_(store), header_(header), u_(page.unit), endings_(endings) {
    const int n = CursorGetStaffCount(header, 0);
    for (int st = 0; st < n; ++st) {
      // Stops at the first staff that cannot be entered, so the frames can be fewer than the
      // system's staves but have no holes.
      if (!CursorEnterStaff(header, 0, st)) break;
      const int listIndex = firstStaff + st;
      const int links = listIndex < page.staffList->count ? page.staffList->staves[listIndex].barlineFlags : 0;
      frames_.push_back({listIndex, *CursorGetStaffRect(header, 0), links, false, false, 1});
    }
    for (size_t st = 0; st < frames_.size(); ++st) {
      // Link bit 8 points to the staff above and bit 4 to the one below. The outermost staves are
      // never joined outwards, which lets Write index st - 1 and st + 1 without a range check.
      frames_[st].joinedAbove = st > 0 && (frames_[st].links & 8);
      frames_[st].joinedBelow = st + 1 < frames_.size() && (frames_[st].links & 4);
    }
  }

  BarlineEntry* Row(int st) const { return page_.barlines.bars->row(frames_[st].listIndex); }
  int Count(int st) const { return BarlineArray::Count(Row(st)); }
  int Staves() const { return static_cast<int>(frames_.size()); }

  // A system too narrow to be assembled keeps no barlines.
  void Empty() {
    for (int st = 0; st < Staves(); ++st) {
      // Entry 0 is the row's header, so a count of 1 means no barlines.
      BarlineArray::SetCount(Row(st), 1);
      Row(st)[0].top = 1;
    }
  }

  void Run() {
    if (frames_.empty()) return;
    const int count = Count(0);
    // One staff with entry j too far left is enough to skip that column in all staves; skipping it
    // in a single row would put the columns out of step.
    int j = 1;
    while (j < count && LeftOfSomeStaff(j)) ++j;
    for (int st = 0; st < Staves(); ++st) {
      // The skipped entries stay in the row below the first output index, and writing starts right
      // after them.
      Row(st)[0].top = static_cast<int16_t>(j);
      frames_[st].out = j;
    }
    // The first barline output opens the system when it stands at the staff start.
    if (j < count && Row(0)[j].left < frames_[0].rect.left + 4 * u_) {
      for (int st = 0; st < Staves(); ++st)
        if (j < Count(st)) Write(st, Row(st)[j], Row(st)[j].right, 129, RecordPlace::kStart, 0);
      ++j;
      AlignSystemBarlineRecords(header_, 0, 1);
    }
    while (j > 1 && j < count && CloseFollower(j)) ++j;

    int endingRun = 0;
    // Entry k - 1 opens the column and the column ends at k - 2 + size. A lone final entry leaves
    // k == count and goes to WriteLast; a closing pair or triple takes k to count + 1, so it stays
    // an inner record.
    for (int k = j + 1; k <= count;) {
      if (k == count) {
        WriteLast(k - 1);
        break;
      }
      // The first staff decides how many entries the column takes, so that columns stay in step.
      const BarlineEntry* first = Row(0);
      int size = 1;
      // With u = 4 the limit is 32 pixels: lefts of 100, 112 and 126 make a triple (26), while
      // 100, 112 and 140 fail that test (40) and make a pair (12).
      if (k > 2 && k + 1 < count && first[k + 1].left - first[k - 1].left < 8 * u_)
        size = 3;
      else if (first[k].left - first[k - 1].left < 8 * u_)
        size = 2;
      const int firstMarks = Marks(0, k, size);
      // Counts successive marked columns of the first staff: three in a row give 1, 2, 3, and an
      // unmarked column starts over at 0.
      endingRun = firstMarks ? endingRun + 1 : 0;
      for (int st = 0; st < Staves(); ++st) {
        const BarlineEntry* r = Row(st);
        // A staff whose row ends before the column's last entry gets no record here.
        if (k - 2 + size >= Count(st)) continue;
        // Taken as a copy because Write stores into this same row. A column consumes at least one
        // entry and outputs at most one, so the output index never passes k - 1 and unread entries
        // stay intact.
        const BarlineEntry a = r[k - 1];
        const int type = size == 3 ? TripleBarlineType(a, r[k], r[k + 1])
                         : size == 2 ? PairBarlineType(a, r[k], u_)
                                     : SingleBarlineType(a);
        const int marks = Marks(st, k, size);
        int ending = 0;
        if (endings_ && endingRun > 0) {
          // The two marks fill separate halves of the byte: in the second marked column both
          // together give 16 * 1 + 2 = 18, which Write splits into 2 (low) and 1 (high).
          if (marks & kBarMark80) ending += 16 * (endingRun - 1);
          if (marks & kBarMark40) ending += endingRun;
        }
        Write(st, a, r[k - 2 + size].right, type, RecordPlace::kInner, ending & 0xFF);
      }
      AlignSystemBarlineRecords(header_, 0, 0);
      k += size;
    }
    // The counts are cut only now, since the loops above test against the original row lengths.
    for (int st = 0; st < Staves(); ++st) BarlineArray::SetCount(Row(st), frames_[st].out);
  }

 private:
  // Barline j lies more than 2u left of the start of some staff.
  bool LeftOfSomeStaff(int j) const {
    for (int st = 0; st < Staves(); ++st)
      if (j < Count(st) && Row(st)[j].right < frames_[st].rect.left - 2 * u_) return true;
    return false;
  }

  // Barline j follows the one before it too closely to be a barline of its own.
  bool CloseFollower(int j) const {
    // A staff without entry j adds to neither count and so prevents a match. Otherwise all gaps
    // must be under 3u, or all under 5u with at most (n + 2) / 4 of them at 3u or more: none for
    // one staff, one for two staves, two for six. Overlapping entries have a negative gap and
    // count as close.
    const int n = Staves();
    int below3 = 0, below5 = 0;
    for (int st = 0; st < n; ++st) {
      if (j >= Count(st)) continue;
      const int gap = Row(st)[j].left - Row(st)[j - 1].right;
      below3 += gap < 3 * u_;
      below5 += gap < 5 * u_;
    }
    return below3 == n || (below5 == n && n - below3 <= (n + 2) / 4);
  }

  int Marks(int st, int k, int size) const {
    int marks = 0;
    for (int i = k - 1; i < k - 1 + size && i < Count(st); ++i) marks |= Row(st)[i].kind;
    return marks & (kBarMark40 | kBarMark80);
  }

  void WriteLast(int last) {
    for (int st = 0; st < Staves(); ++st) {
      if (last >= Count(st) || last < 1) continue;
      BarlineEntry e = Row(st)[last];
      const ShortRect& r = frames_[st].rect;
      const int width = e.right - e.left;
      // An entry ending within an eighth of the staff height from the staff's end is centred on
      // that end: with height 80 and the end at 1000, an entry from 991 to 995 becomes 998 to
      // 1002. Write then pushes the widened extent back inside the staff.
      if (std::abs(e.right - r.right) <= (r.bottom - r.top) / 8) {
        e.left = I16(r.right - width / 2);
        e.right = I16(e.left + width);
      }
      Write(st, e, e.right, 129, RecordPlace::kLast, 0);
    }
    AlignSystemBarlineRecords(header_, 0, 0);
  }

  // One record in staff st from the source entry's left x to `right`; false when the staff's stream
  // could not take it (nothing is then filled, registered or written into the row).
  bool Write(int st, const BarlineEntry& source, int right, int type, RecordPlace place, int ending) {
    StaffFrame& f = frames_[st];
    if (!CursorEnterStaff(header_, 0, st)) return false;
    const int x0 = f.rect.left, height = f.rect.bottom - f.rect.top, u = u_;
    // Record extents are relative to the staff's top left corner, while row entries are in page
    // coordinates.
    int left = source.left - x0, rightEdge = right - x0;
    if (place == RecordPlace::kStart) {
      rightEdge = right - source.left + 1;
      left = 0;
    }
    int top = 0, bottom = height;
    // A joined record also covers the gap between the staves: if the staff above ends at 300 and
    // this one starts at 380, top becomes -80.
    if (place != RecordPlace::kLast && f.joinedAbove) top = frames_[st - 1].rect.bottom - f.rect.top;
    if (f.joinedBelow) bottom = frames_[st + 1].rect.top - f.rect.top;
    const int width = rightEdge - left;
    // Narrow lines get a wider extent, with more added on the left. For u = 4 and width 4, m is 2,
    // so an inner record grows by 6 on the left and 2 on the right, to 12. A start record from 0
    // to 4 becomes -6 to 6, and its negative left is what AlignSystemBarlineRecords recognises.
    if (width < 2 * u) {
      const int m = (2 * u - width + 1) / 2;
      if (place == RecordPlace::kLast) {
        left -= m + u / 2;
        rightEdge += m + u / 2;
      } else {
        left -= m + u;
        rightEdge += m;
      }
    }
    if (place == RecordPlace::kLast) {
      const int end = f.rect.right - x0;
      // Shifts the whole extent instead of cutting it, so the width is kept.
      if (rightEdge > end) {
        left -= rightEdge - end;
        rightEdge = end;
      }
    } else if (st == 0) {
      // Except for a last record, the first staff's extent starts half a staff height above the
      // staff.
      top -= height / 2;
    }
    // The insertion point is the entry's own left edge, not that of the widened extent.
    const int x = source.left - x0;
    uint8_t* rec = CursorInsertRecordAtX(header_, 0, x, barline::kSize, kKindBarl);
    if (!rec) return false;
    const int offset = CursorGetRecordOffset(header_, 0);
    record::Extent(rec)->Assign(left, top, rightEdge, bottom);
    Put16(rec, record::kXOffset, (rightEdge - left) / 2);
    // Stays 0 until AlignSystemBarlineRecords stores the final left edge, and remains 0 if that
    // call refuses the column.
    Put16(rec, barline::kX, 0);
    rec[barline::kType] = static_cast<uint8_t>(type);
    rec[barline::kEnding] = static_cast<uint8_t>(ending);

    const uint16_t taken = RecordTakePlaybackLink(header_, 0, rec);
    const BlockCursor& c = header_->rows[0];
    ScorePlaybackBridge& bridge = StorePartner(header_);
    // The playback event names the record by its offset and stands at the measure's time, as for a
    // barline the editor inserts.
    uint8_t next[barline::kSize] = {};
    const int32_t time = StreamTimeAfterRecord(header_, 0, next);
    const uint16_t link = bridge.InsertScoreNoteEvent(
        store_, header_, BarlineStartsRepeat(type), BarlineEndsRepeat(type), rec[barline::kEndingCount],
        ending & 0x0F, (ending >> 4) & 0x0F, c.part, c.page, c.system, offset, GetPlaybackStaffIndex(header_, 0), time,
        taken, c.staff);
    // After the playback call the record is reached through the stream and its offset again; rec
    // is not used any more.
    uint8_t* s = CursorStream(header_, 0);
    Put16(StreamRecordAt(s, offset), barline::kMeasureLink, link);
    int start = offset;
    if (StreamFindMeasureStart(s, &start)) bridge.RenderRecordPlayback(header_, 0, start);
    bridge.RenderRecordPlayback(header_, 0, offset);

    BarlineEntry* row = Row(st);
    // The row gets the widened extent in page coordinates, as it was before alignment, and its
    // last value holds the staff's link flags without bit 2 instead of the source entry's value.
    // When the row is full the record still stands in the score and the result is still true.
    if (f.out < kBarlineRowEntries)
      row[f.out++] = {I16(left + x0), source.top, I16(rightEdge + x0), source.bottom, I16(f.links & ~2)};
    return true;
  }

  RecognitionPage& page_;
  ScoreStore* store_;
  ScoreHeader* header_;
  int u_, endings_;
  std::vector<StaffFrame> frames_;
};

}  // namespace

int SingleBarlineType(const BarlineEntry& e) { return PlainType(e); }

// In a mixed pair only the dots of the thin entry count. Two thin entries pair below a gap of 4u +
// u / 2, which is 18 for u = 4, so 17 pairs and 18 does not; pairs that match no case take the
// type of the first entry alone.
int PairBarlineType(const BarlineEntry& a, const BarlineEntry& b, int u) {
  if (IsThick(a) && IsThin(b)) return HasDots(b) ? 136 : 131;
  if (IsThin(a) && IsThick(b)) return HasDots(a) ? 137 : 132;
  if (IsThick(a) && IsThick(b)) {
    if (HasDots(a) && HasDots(b)) return 145;
    if (HasDots(a)) return 144;
    if (HasDots(b)) return 143;
    return 131;
  }
  if (IsThin(a) && IsThin(b) && b.left - a.right < 4 * u + u / 2) return HasDots(a) && HasDots(b) ? 139 : 131;
  return PlainType(a);
}

int TripleBarlineType(const BarlineEntry& a, const BarlineEntry& b, const BarlineEntry& c) {
  // Only thin, thick, thin has a type of its own; other triples are typed by their first entry.
  return IsThin(a) && IsThick(b) && IsThin(c) ? 140 : PlainType(a);
}

int AlignSystemBarlineRecords(ScoreHeader* header, int row, int shift) {
  const int n = CursorGetStaffCount(header, row);
  if (n <= 0) return 0;
  const int home = CursorGetStaffIndex(header, row);
  auto restore = [&] {
    if (home >= 0) CursorEnterStaff(header, row, home);
  };
  std::vector<int> offsets;
  int sumLeft = 0, sumHalf = 0;
  for (int st = 0; st < n; ++st) {
    uint8_t* rec = CursorEnterStaff(header, row, st) ? CursorGetCurrentRecord(header, row) : nullptr;
    // All staves are checked in this first pass, before anything is moved, so a refusal leaves the
    // records untouched.
    if (!rec || RecordGetKind(rec) != kKindBarl) {
      restore();
      return 0;
    }
    offsets.push_back(CursorGetRecordOffset(header, row));
    sumLeft += record::Extent(rec)->left;
    sumHalf += Get16(rec, record::kXOffset);
  }
  int e = RoundedMean(sumLeft, n);
  const int d = RoundedMean(sumHalf, n);
  int f = 0;
  for (int st = 0; st < n; ++st) {
    CursorEnterStaff(header, row, st);
    // Finds how far e must rise so that left + d + e is not negative for any staff; with lefts of
    // 0 or more, f stays 0.
    f = std::max(f, -(record::Extent(CursorGetCurrentRecord(header, row))->left + d + e));
  }
  e += f;
  bool allLastNearEnd = true;
  for (int st = 0; st < n; ++st) {
    CursorEnterStaff(header, row, st);
    uint8_t* rec = CursorGetCurrentRecord(header, row);
    ShortRect* extent = record::Extent(rec);
    // Left edge plus half width lands on a shared x: lefts 100 and 104 with halves 6 and 8 give e
    // = 102 and new lefts 96 and 94. Extents with a negative left are set around 0 instead, so -6
    // with half 6 and a shift becomes -7. The record's own half width must be read here, before
    // the mean replaces it below.
    const int left = (extent->left < 0 ? 0 : e) - Get16(rec, record::kXOffset) - (shift ? 1 : 0);
    extent->Move(left - extent->left, 0);
    Put16(rec, record::kXOffset, d & 0xFF);
    Put16(rec, barline::kX, left);
    const ShortRect* staff = CursorGetStaffRect(header, row);
    const int end = staff->right - staff->left;
    int at = offsets[st];
    uint8_t* next = StreamStepRecord(CursorStream(header, row), &at);
    // Tested on the moved extent; one staff that ends too far away, or whose next record is not of
    // kind kKindSend, rules out the end position for the whole system.
    allLastNearEnd = allLastNearEnd && std::abs(end - extent->right) <= (staff->bottom - staff->top) / 2 &&
                     next && RecordGetKind(next) == kKindSend;
  }
  if (allLastNearEnd) {
    for (int st = 0; st < n; ++st) {
      CursorEnterStaff(header, row, st);
      uint8_t* rec = CursorGetCurrentRecord(header, row);
      const ShortRect* staff = CursorGetStaffRect(header, row);
      // Eight pixels before the staff's own end: a staff 800 wide puts the left edge at 792.
      const int left = staff->right - staff->left - 8;
      record::Extent(rec)->Move(left - record::Extent(rec)->left, 0);
      Put16(rec, barline::kX, left);
    }
  }
  restore();
  return 1;
}

void FinishBarlineRows(RecognitionPage& page, ScoreHeader* header) {
  if (!page.barlines.bars || !page.staffList) return;
  BarlineArray& bars = *page.barlines.bars;
  const int u = page.unit;
  // All insertions come before the removals, so the second pass sees rows that already have their
  // opening entries.
  for (int pass = 0; pass < 2; ++pass) {
    int listIndex = 0;
    for (int sys = 0; sys < CursorGetSystemCount(header, 0); ++sys) {
      if (!CursorEnterSystem(header, 0, sys)) continue;
      for (int st = 0; st < CursorGetStaffCount(header, 0) && listIndex < kMaxStaves; ++st, ++listIndex) {
        if (!CursorEnterStaff(header, 0, st)) continue;
        const int left = CursorGetStaffRect(header, 0)->left;
        BarlineEntry* row = bars.row(listIndex);
        if (pass == 0 && BarlineArray::Count(row) > 1 && row[1].left > left + page.sixthInch) {
          const int links = page.staffList->staves[listIndex].barlineFlags;
          // The first output index moves up with the entries pushed back by the insertion, and
          // stays as it is if the insertion fails.
          if (InsertBarline(row, 1, {I16(left), row[1].top, I16(left + u), row[1].bottom, I16(links & ~2)}))
            row[0].top = I16(row[0].top + 1);
        } else if (pass == 1 && BarlineArray::Count(row) > 2 && row[2].left < left + 4 * u) {
          // The second entry also stands at the staff start, so the first one is dropped and the
          // second kept.
          RemoveBarline(row, 1);
        }
      }
      CursorLeaveSystem(header, 0);
    }
  }
}

int AssemblePage(RecognitionPage& page, ScoreStore* store, ScoreHeader* header, int endings) {
  BlockCursor* row = CursorRow(header, 0);
  // Without a current page, staff list or barline rows nothing is written, and the result is 1
  // here too.
  if (!row || row->depth < kDepthPage || !page.staffList || !page.barlines.bars) return 1;
  if (row->depth > kDepthPage) CursorLeaveSystem(header, 0);
  // The staff counts of all systems are gathered first, because AlignSystemBarlines takes them
  // together before any system is assembled.
  std::vector<int> systems;
  for (int sys = 0; sys < CursorGetSystemCount(header, 0); ++sys)
    if (CursorEnterSystem(header, 0, sys)) systems.push_back(CursorGetStaffCount(header, 0));
  CursorLeaveSystem(header, 0);
  AlignSystemBarlines(page, systems);

  const uint8_t* format = CursorGetPageFormat(header, 0);
  const int pageWidth = format ? Get16(format, page_format::kWidth) : page.geometry.width;
  int firstStaff = 0;
  for (size_t sys = 0; sys < systems.size(); ++sys) {
    if (!CursorEnterSystem(header, 0, static_cast<int>(sys))) continue;
    const ShortRect rect = *CursorGetSystemRect(header, 0);
    SystemAssembly assembly(page, store, header, firstStaff, endings);
    if (rect.right - rect.left < pageWidth / 8)
      assembly.Empty();
    else
      assembly.Run();
    // Turns staff numbers within a system into list indexes: systems of 2 and 3 staves start at 0
    // and 2, and the next one at 5.
    firstStaff += systems[sys];
    CursorLeaveSystem(header, 0);
  }
  // Runs once the playback events of all systems are in. FinishBarlineRows has to wait as well,
  // since Run would take an inserted opening entry for a recognised barline.
  StorePartner(header).MarkScoreMidiRepeats(store, header);
  FinishBarlineRows(page, header);
  return 1;
}
