/*
 * Edits barlines as columns across a system's staves and dynamics, tempo words and repeat signs on
 * a single staff, then keeps measure numbers and playback in step. A barline edit works through
 * row 0 staff by staff, updates the playback event tied to each record, renumbers the part and
 * finally marks the repeats again. Renumbering walks the part on row 3, so row 0 keeps its place
 * but whatever row 3 held is lost. A standing deferral turns renumbering into a note that is
 * worked off later. Edits of single marks end in a change notice instead.
 */
#include "score/model/barlines.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/controller_graph.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/staff_stream.h"

namespace {

bool IsSign(int kind) { return kind == kKindClef || kind == kKindKysg || kind == kKindTmsg; }

// The staff's middle height at the point's x, in staff coordinates.
ShortPoint MiddleOf(const uint8_t* s, ShortPoint page) {
  // Only the point's x matters: its y is replaced, so one page point can hit the barline on every
  // staff of the system.
  ShortPoint p = StreamToStaff(s, page);
  p.y = static_cast<int16_t>(StreamOpeningHeight(s) / 2);
  return p;
}

// Sets the extent of a new barline so that it reaches into the connected neighbours.
void ReachIntoNeighbours(uint8_t* bar, const uint8_t* table, int staff, int staves, bool opening) {
  const uint8_t* entry = staff_table::Entry(const_cast<uint8_t*>(table), staff);
  const int gapBelow = Get16(entry, staff_table::kDistance);
  // Staff 0 has no entry above it, so its upper gap comes from the head of the table instead of a
  // neighbour's distance.
  const int gapAbove = staff == 0 ? Get16(table, staff_table::kRightIndent)
                                  : Get16(staff_table::Entry(const_cast<uint8_t*>(table), staff - 1), staff_table::kDistance);
  ShortRect* e = record::Extent(bar);
  const bool last = staff + 1 >= staves;
  // At the opening each gap is covered once, from above. With three staves, staff 0 grows up and
  // down, staff 1 grows down and staff 2 stays as it is.
  if (opening) {
    if (staff == 0) e->top = static_cast<int16_t>(e->top - gapAbove);
    if (!last) e->bottom = static_cast<int16_t>(e->bottom + gapBelow);
    return;
  }
  // Elsewhere the group bits decide: 0x02 set stops the reach upwards, 0x04 set stops it
  // downwards.
  if (!(entry[staff_table::kGroups] & 0x02)) e->top = static_cast<int16_t>(e->top - gapAbove);
  if (!(entry[staff_table::kGroups] & 0x04)) e->bottom = static_cast<int16_t>(e->bottom + gapBelow);
}

// The playback event of a barline at row 0's current record.
void LinkBarline(ScoreHeader* header, uint8_t* bar) {
  ScoreStore* store = HeaderStore(header);
  // Zeroed first, so the id passed on below is 0 if no following record is filled in.
  uint8_t next[barline::kSize] = {};
  const int32_t time = StreamTimeAfterRecord(header, 0, next);
  const int type = bar[barline::kType];
  const BlockCursor& c = header->rows[0];
  // The ending byte holds two values: 0x21 is passed as 1 (low half) and 2 (high half).
  const uint16_t link = StorePartner(header).InsertScoreNoteEvent(
      store, header, BarlineStartsRepeat(type), BarlineEndsRepeat(type), bar[barline::kEndingCount], bar[barline::kEnding] & 0x0F, bar[barline::kEnding] >> 4, c.part,
      c.page, c.system, CursorGetRecordOffset(header, 0), GetPlaybackStaffIndex(header, 0), time,
      GetU16(next, record::kId), c.staff);
  // The id stored here is the barline's only tie to its event. Changing the type or removing the
  // barline later passes it back to the bridge.
  Put16(bar, record::kId, link);
}

// Every staff of row 0's system must hold a barline at the point's x (middle height): their
// offsets, and row 0's staff (-1 when a staff lacks one; row 0 is then back on its staff).
int BarlineColumn(ScoreHeader* header, ShortPoint page, std::vector<int>* offsets) {
  // Offsets are pushed in staff order, so the index in the list is the staff number. On failure
  // the list may be partly filled.
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthStaff) return -1;
  const int home = c->staff;
  const int staves = CursorGetStaffCount(header, 0);
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, 0, st) ||
        !StaffFindItemAtPoint(header, 0, MiddleOf(CursorStream(header, 0), page), kKindBarl)) {
      CursorEnterStaff(header, 0, home);
      return -1;
    }
    offsets->push_back(CursorGetRecordOffset(header, 0));
  }
  // On success row 0 is left on the last staff, so callers must enter the returned home staff
  // again themselves.
  return staves > 0 ? home : -1;
}

// Inserts a mark of a kind at the point's x on row 0's staff.
uint8_t* PlaceMark(ScoreHeader* header, ShortPoint page, int kind) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return nullptr;
  // The record length comes from the kind table. Row 0 is expected to stand on the new record
  // afterwards, because Written reads the offset from the cursor.
  return CursorInsertRecordAtX(header, 0, StreamToStaff(s, page).x, RecordKindTable[kind].length, kind);
}

// Unlike BarlineColumn this keeps the point's y, so height counts in the search as well as x.
uint8_t* FindMark(ScoreHeader* header, ShortPoint page, int kind) {
  uint8_t* s = CursorStream(header, 0);
  return s ? StaffFindItemAtPoint(header, 0, StreamToStaff(s, page), kind) : nullptr;
}

void WriteDynamic(uint8_t* rec, int kind) {
  rec[dynamic::kKind] = static_cast<uint8_t>(kind);
  // The velocity is stored beside the kind, so both must change together whenever the dynamic
  // changes.
  rec[dynamic::kVelocity] = static_cast<uint8_t>(GetDynamicVelocity(kind));
}

void WriteTempo(uint8_t* rec, int kind) {
  rec[tempo::kKind] = static_cast<uint8_t>(kind);
  PutLE32(rec, tempo::kBpm, static_cast<uint32_t>(GetTempoMarkTempo(kind)));
}

// A "repeat last measure" sign needs a measure without chords and without another such sign.
bool MeasureTakesRepeatLast(ScoreHeader* header, int x) {
  const uint32_t bars = StaffFindMeasureBarlines(header, 0, x);
  // Both offsets come packed in one value: 0x01200040 gives from 64 and to 288.
  const int from = static_cast<int>(bars & 0xFFFF), to = static_cast<int>(bars >> 16);
  uint8_t* s = CursorStream(header, 0);
  int at = from;
  // The record at from is tested too, while the one at to is not.
  for (uint8_t* rec = StreamRecordAt(s, at); rec && at < to; rec = StreamStepRecord(s, &at)) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte || (kind == kKindRepe && rec[repeat_sign::kValue] == 10)) return false;
  }
  return true;
}

}  // namespace

// Types 138, 139, 140 and 145 are in this list and in BarlineEndsRepeat's, so such a barline both
// ends one repeat and starts the next.
bool BarlineStartsRepeat(int type) {
  return type == 134 || type == 136 || type == 138 || type == 139 || type == 140 || type == 143 || type == 145;
}

bool BarlineEndsRepeat(int type) {
  return type == 135 || type == 137 || type == 138 || type == 139 || type == 140 || type == 144 || type == 145;
}

int SystemInsertBarline(ScoreHeader* header, ShortPoint page, int type) {
  BlockCursor* c = CursorRow(header, 0);
  const ShortRect* system = CursorGetSystemRect(header, 0);
  if (!c || c->depth < kDepthStaff || !system || page.x < system->left || page.x > system->right) return -1;
  const int home = c->staff;
  const int staves = CursorGetStaffCount(header, 0);
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  // Every staff must have a place at x before anything changes.
  if (!CursorSeekStaff(header, 3, c->part, c->page, c->system, 0, 0, false)) return -1;
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, 3, st) || !CursorSeekX(header, 3, StreamToStaff(CursorStream(header, 3), page).x)) {
      CursorLeavePart(header, 3);
      return -1;
    }
  }
  CursorLeavePart(header, 3);
  ScorePlaybackBridge& bridge = StorePartner(header);
  int x = 0;
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, 0, st)) return -1;
    x = StreamToStaff(CursorStream(header, 0), page).x;
    uint8_t* bar = CursorInsertRecordAtX(header, 0, x, 32, kKindBarl);
    if (!bar) return -1;
    const int offset = CursorGetRecordOffset(header, 0);
    Put16(bar, barline::kX, x);
    bar[barline::kType] = static_cast<uint8_t>(type);
    // An offset of 18 or less marks the barline as the system's opening one, which follows the
    // simpler reach rule.
    ReachIntoNeighbours(bar, table, st, staves, offset <= 18);
    // Must come after the type is written, since the event's repeat flags are derived from it, and
    // while row 0 still stands on the new record.
    LinkBarline(header, bar);
    // The new barline splits a measure, so both halves are reported: the one that starts at the
    // found measure start and the one that starts at the barline.
    int start = offset;
    StreamFindMeasureStart(CursorStream(header, 0), &start);
    NoticeRecordChanged(header, 0, start);
    NoticeRecordChanged(header, 0, offset);
  }
  // Waits until every staff has its barline, because numbering pairs the staves' barlines by
  // order, not by x.
  PartRenumberMeasures(header, c->part);
  CursorEnterStaff(header, 0, home);
  CursorSeekX(header, 0, x);
  bridge.MarkScoreMidiRepeats(HeaderStore(header), header);
  return CursorGetRecordOffset(header, 0);
}

int SystemSetBarlineType(ScoreHeader* header, ShortPoint page, int type) {
  std::vector<int> offsets;
  const int home = BarlineColumn(header, page, &offsets);
  if (home < 0) return -1;
  BlockCursor* c = CursorRow(header, 0);
  // Only bytes inside the records change here, so the offsets collected beforehand stay valid
  // throughout the loop.
  for (int st = 0; st < static_cast<int>(offsets.size()); ++st) {
    CursorEnterStaff(header, 0, st);
    uint8_t* bar = StreamRecordAt(CursorStream(header, 0), offsets[static_cast<size_t>(st)]);
    bar[barline::kType] = static_cast<uint8_t>(type);
    StorePartner(header).SetScoreNoteEventFlags(HeaderStore(header), header, BarlineStartsRepeat(type),
                                            BarlineEndsRepeat(type), bar[barline::kEndingCount], bar[barline::kEnding] & 0x0F, bar[barline::kEnding] >> 4, c->part,
                                            GetPlaybackStaffIndex(header, 0), GetU16(bar, record::kId), st);
  }
  // A type change can shift numbers: a barline of type 134 or 136 right after a clef, key or time
  // signature does not count as a new measure.
  PartRenumberMeasures(header, c->part);
  CursorEnterStaff(header, 0, home);
  StorePartner(header).MarkScoreMidiRepeats(HeaderStore(header), header);
  return offsets[static_cast<size_t>(home)];
}

int SystemRemoveBarlineAtPoint(ScoreHeader* header, ShortPoint page) {
  std::vector<int> offsets;
  const int home = BarlineColumn(header, page, &offsets);
  if (home < 0) return -1;
  BlockCursor* c = CursorRow(header, 0);
  ScorePlaybackBridge& bridge = StorePartner(header);
  for (int st = 0; st < static_cast<int>(offsets.size()); ++st) {
    CursorEnterStaff(header, 0, st);
    uint8_t* s = CursorStream(header, 0);
    const int offset = offsets[static_cast<size_t>(st)];
    // The measure start and the event id have to be read before the bytes go, since both depend on
    // the barline still being there.
    int start = offset;
    StreamFindMeasureStart(s, &start);
    const uint16_t link = GetU16(StreamRecordAt(s, offset), record::kId);
    CursorSeekRecord(header, 0, offset);
    // The length matches the 32 bytes SystemInsertBarline asks for. Each staff has its own stream,
    // so the other staves' offsets are not moved by this removal.
    if (!StreamRemoveBytes(header, 0, 32)) return -1;
    bridge.RemoveScoreMarkEvent(HeaderStore(header), header, c->part, GetPlaybackStaffIndex(header, 0), link, st);
    // One notice is enough, as the two measures beside the barline are now one.
    NoticeRecordChanged(header, 0, start);
  }
  PartRenumberMeasures(header, c->part);
  CursorEnterStaff(header, 0, home);
  CursorSeekX(header, 0, StreamToStaff(CursorStream(header, 0), page).x);
  bridge.MarkScoreMidiRepeats(HeaderStore(header), header);
  // This is where the barline stood on the home staff before it was removed.
  return offsets[static_cast<size_t>(home)];
}

namespace {

// One staff of a system during renumbering: its records and where the walk stands.
struct StaffWalk {
  uint8_t* s = nullptr;
  std::vector<int> records;
  // An index into records, not a byte offset.
  size_t at = 0;
  uint8_t* Rec(size_t i) const { return StreamRecordAt(s, records[i]); }
  int Kind(size_t i) const { return RecordGetKind(Rec(i)); }
  bool AtEnd() const { return at >= records.size() || Kind(at) == kKindSend; }
  // Moves to the next barline or send.
  void Advance() {
    while (at + 1 < records.size()) {
      ++at;
      const int kind = Kind(at);
      if (kind == kKindBarl || kind == kKindSend) return;
    }
    // Without a closing send the index runs past the list, which AtEnd also takes as the end.
    // Check the index against the size before calling Kind or Rec.
    at = records.size();
  }
};

// The offsets and the raw pointer hold only while the stream stays locked and no record is
// inserted or removed.
StaffWalk Collect(uint8_t* s) {
  StaffWalk walk;
  walk.s = s;
  int offset = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &offset)) {
    walk.records.push_back(offset);
    if (RecordGetKind(rec) == kKindSend) break;
  }
  return walk;
}

// Only signs and send follow the barline at index i.
bool OnlySignsFollow(const StaffWalk& w, size_t i) {
  for (size_t j = i + 1; j < w.records.size(); ++j) {
    const int kind = w.Kind(j);
    if (kind == kKindSend) return true;
    if (!IsSign(kind)) return false;
  }
  // A stream that stops without a send counts as having only signs left.
  return true;
}

// The first staff decides the count and the others copy it. n carries over from system to system.
// For sbeg, chord, barl, chord, barl, send starting at n = 0: sbeg gives 1, the first barline 2,
// the second 3 (stored as -3 at the right end), and reaching send drops n to 2, so the next
// system's sbeg makes it 3 again.
void NumberSystem(std::vector<StaffWalk>& staves, int& n) {
  StaffWalk& first = staves[0];
  for (;;) {
    const size_t i = first.at;
    if (i < first.records.size()) {
      const int kind = first.Kind(i);
      // When a barline follows sbeg directly, that barline does the counting, so the measure is
      // not counted twice.
      if (kind == kKindSbeg && !(i + 1 < first.records.size() && first.Kind(i + 1) == kKindBarl)) ++n;
      if (kind == kKindBarl) {
        uint8_t* bar = first.Rec(i);
        const int type = bar[barline::kType];
        const bool repeatStart = type == 134 || type == 136;
        const int before = i >= 1 ? first.Kind(i - 1) : -1;
        const int twoBefore = i >= 2 ? first.Kind(i - 2) : -1;
        // A starting repeat right behind a sign opens the measure already counted, so it keeps the
        // current number.
        if (!(IsSign(before) && repeatStart)) ++n;
        // A last column with a single stem whose duration byte has bit 0x80 set stands for several
        // measures, counted in the low seven bits. With n at 5 after the step above, 0x84 adds 4 -
        // 1 and gives 8.
        if (twoBefore == kKindVrte && (first.Rec(i - 2)[column::kStemCount] & 0x0F) == 1 && before == kKindStem &&
            (first.Rec(i - 1)[stem::kDuration] & 0x80))
          n += (first.Rec(i - 1)[stem::kDuration] & 0x7F) - 1;
        // A barline within two staff heights of the staff's right end closes the system: its
        // number is the next system's and is not shown here ("send" stands further right).
        const int h = StreamOpeningHeight(first.s);
        const ShortRect* staffRect = StreamRect(first.s);
        const int width = staffRect->right - staffRect->left;
        // A staff rectangle without width falls back on the x of the last record. With a height of
        // 40 and an end at 1000, barlines from x 920 on qualify.
        const int staffEnd = width > 0 ? width : RecordGetX(first.Rec(first.records.size() - 1));
        const bool negate = (IsSign(twoBefore) && repeatStart) || (RecordGetX(bar) >= staffEnd - 2 * h && OnlySignsFollow(first, i));
        const int number = negate ? -n : n;
        for (StaffWalk& w : staves) {
          if (w.at >= w.records.size() || w.Kind(w.at) != kKindBarl) continue;
          uint8_t* b = w.Rec(w.at);
          Put16(b, barline::kMeasure, number);
          // The stored x is refreshed from the laid-out extent, replacing the value written at
          // insertion.
          Put16(b, barline::kX, record::Extent(b)->left);
        }
        // A negative value is only a mark in the record; counting goes on with the plain number.
        n = std::abs(n);
      }
    }
    bool allAtEnd = true;
    for (StaffWalk& w : staves) {
      if (w.AtEnd()) continue;
      w.Advance();
      // Provisional for barlines that the next round numbers. It is final where a staff has more
      // barlines than the first one, because the first staff then stands at its end and numbers
      // nothing more.
      if (w.at < w.records.size() && w.Kind(w.at) == kKindBarl) Put16(w.Rec(w.at), barline::kMeasure, n);
      if (&w == &first && first.AtEnd() && first.at < first.records.size() && first.at >= 1) {
        const int before = first.Kind(first.at - 1);
        // The measure after this last barline or sign belongs to the next system, whose sbeg
        // counts it again.
        if (before == kKindBarl || before == kKindKysg || before == kKindTmsg) --n;
      }
      allAtEnd = allAtEnd && w.AtEnd();
    }
    if (allAtEnd) return;
  }
}

}  // namespace

namespace {

// Head of a chain of nested deferrals linked through outer_, shared by all headers. They must end
// in the reverse order of their creation.
MeasureNumberingDeferral* activeDeferral = nullptr;

}  // namespace

MeasureNumberingDeferral::MeasureNumberingDeferral(ScoreHeader* header) : header_(header), outer_(activeDeferral) {
  activeDeferral = this;
}

MeasureNumberingDeferral::~MeasureNumberingDeferral() {
  // Runs while this deferral is still in the chain. If an outer one on the same header stands, the
  // parts are handed to it and numbered when it flushes.
  Flush();
  activeDeferral = outer_;
}

void MeasureNumberingDeferral::Flush() {
  // The set is copied and cleared first, and flushing_ makes Note pass over this deferral, so the
  // calls below number the part instead of noting it again.
  const uint64_t parts = parts_;
  parts_ = 0;
  flushing_ = true;
  for (int part = 0; part < kMaxParts; ++part)
    if (parts & (uint64_t{1} << part)) PartRenumberMeasures(header_, part);
  flushing_ = false;
}

bool MeasureNumberingDeferral::Note(ScoreHeader* header, int part) {
  for (MeasureNumberingDeferral* d = activeDeferral; d; d = d->outer_) {
    if (d->header_ != header || d->flushing_) continue;
    // A part without a bit is not deferred: the false makes the caller number it at once. The bits
    // fit only while kMaxParts is at most 64.
    if (part < 0 || part >= kMaxParts) return false;
    d->parts_ |= uint64_t{1} << part;
    return true;
  }
  return false;
}

namespace {

// Calls visit(record) for every barline of the part (row 3), staff by staff; false when the part
// cannot be entered.
template <class Visit>
bool ForEachPartBarline(ScoreHeader* header, int part, Visit visit) {
  // Row 3 is left outside any part on return, so callers must not count on its position. The
  // visitor may write fields but must not change record lengths, as the walk steps on from the
  // same offset.
  const int row = 3;
  CursorLeavePart(header, row);
  if (!CursorEnterPart(header, row, part)) return false;
  for (int page = 0; page < CursorGetPageCount(header, row); ++page) {
    if (!CursorEnterPage(header, row, page)) break;
    for (int system = 0; system < CursorGetSystemCount(header, row); ++system) {
      if (!CursorEnterSystem(header, row, system)) break;
      const uint8_t* block = header->rows[row].systemBlock;
      const int count = std::min<int>(GetU16(block, system_block::kStaffCount), kMaxStaves);
      for (int st = 0; st < count; ++st) {
        const HMEM h = GetHandle(block, system_block::kStaves + 4 * static_cast<size_t>(st));
        auto* s = static_cast<uint8_t*>(MemLock(h));
        // A stream that cannot be locked is skipped without a sign to the caller.
        if (!s) continue;
        int offset = 0;
        for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &offset)) {
          const int kind = RecordGetKind(rec);
          if (kind == kKindSend) break;
          if (kind == kKindBarl) visit(rec);
        }
        MemUnlock(h);
      }
    }
  }
  CursorLeavePart(header, row);
  return true;
}

}  // namespace

std::vector<int16_t> PartBarlineNumbers(ScoreHeader* header, int part) {
  std::vector<int16_t> numbers;
  ForEachPartBarline(header, part, [&](const uint8_t* bar) {
    // Two entries per barline, number then x. The signed type keeps the negative numbers of
    // barlines whose number is not shown.
    numbers.push_back(static_cast<int16_t>(GetU16(bar, barline::kMeasure)));
    numbers.push_back(static_cast<int16_t>(GetU16(bar, barline::kX)));
  });
  return numbers;
}

bool PutPartBarlineNumbers(ScoreHeader* header, int part, const std::vector<int16_t>& numbers) {
  size_t count = 0;
  // The first pass only counts, so a mismatch is found before anything is written. If the part
  // cannot be entered the count stays 0, and only an empty list is accepted.
  ForEachPartBarline(header, part, [&](const uint8_t*) { count += 2; });
  if (count != numbers.size()) return false;
  size_t i = 0;
  ForEachPartBarline(header, part, [&](uint8_t* bar) {
    Put16(bar, barline::kMeasure, numbers[i]);
    Put16(bar, barline::kX, numbers[i + 1]);
    i += 2;
  });
  return true;
}

int PartRenumberMeasures(ScoreHeader* header, int part) {
  // A result of 1 may therefore mean that the part was only noted and its barlines still carry
  // their old numbers.
  if (MeasureNumberingDeferral::Note(header, part)) return 1;
  const int row = 3;
  ControllerGraphService& graphs = ControllerGraphs();
  // The call with 1 has to be matched by one with 0 on every way out, including the early return.
  graphs.NotifyTempoGraphRenumbering(header, part, 1);
  CursorLeavePart(header, row);
  if (!CursorEnterPart(header, row, part) || !CursorEnterPage(header, row, 0) || !CursorEnterSystem(header, row, 0)) {
    CursorLeavePart(header, row);
    graphs.NotifyTempoGraphRenumbering(header, part, 0);
    return 0;
  }
  // Lives across all pages and systems, so numbers run on through the whole part.
  int n = 0;
  for (int page = 0; page < CursorGetPageCount(header, row); ++page) {
    if (!CursorEnterPage(header, row, page)) break;
    for (int system = 0; system < CursorGetSystemCount(header, row); ++system) {
      if (!CursorEnterSystem(header, row, system)) break;
      // Lock every stream of the system for the pass.
      const uint8_t* block = header->rows[row].systemBlock;
      const int count = std::min<int>(GetU16(block, system_block::kStaffCount), kMaxStaves);
      std::vector<HMEM> handles;
      std::vector<StaffWalk> staves;
      for (int st = 0; st < count; ++st) {
        const HMEM h = GetHandle(block, system_block::kStaves + 4 * static_cast<size_t>(st));
        auto* s = static_cast<uint8_t*>(MemLock(h));
        // Skipped streams leave no gap: the first one that could be locked leads the count in
        // NumberSystem.
        if (!s) continue;
        handles.push_back(h);
        staves.push_back(Collect(s));
      }
      if (!staves.empty()) NumberSystem(staves, n);
      // Only after numbering, since the walks hold raw pointers into the locked streams.
      for (HMEM h : handles) MemUnlock(h);
    }
  }
  CursorLeavePart(header, row);
  graphs.NotifyTempoGraphRenumbering(header, part, 0);
  return 1;
}

namespace {

void WriteRepeat(uint8_t* rec, int value) { rec[repeat_sign::kValue] = static_cast<uint8_t>(value); }

// Writes a mark's values, re-renders (the whole staff for repeat signs) and returns its offset.
int Written(ScoreHeader* header, uint8_t* rec, void (*write)(uint8_t*, int), int value, bool wholeStaff) {
  // A failed insertion or search arrives here as null and becomes -1, so the place and set
  // functions need no check of their own.
  if (!rec) return -1;
  write(rec, value);
  const int offset = CursorGetRecordOffset(header, 0);
  if (wholeStaff)
    NoticeStaffChanged(header, 0);
  else
    NoticeRecordChanged(header, 0, offset);
  return offset;
}

}  // namespace

int StaffPlaceDynamic(ScoreHeader* header, ShortPoint page, int kind) {
  return Written(header, PlaceMark(header, page, kKindDyns), WriteDynamic, kind, false);
}

int StaffPlaceTempo(ScoreHeader* header, ShortPoint page, int kind) {
  return Written(header, PlaceMark(header, page, kKindTemp), WriteTempo, kind, false);
}

int StaffPlaceRepeatSign(ScoreHeader* header, ShortPoint page, int value) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  // Tested before the insertion, so a refused sign leaves the staff unchanged.
  if (value == 10 && !MeasureTakesRepeatLast(header, StreamToStaff(s, page).x)) return -1;
  return Written(header, PlaceMark(header, page, kKindRepe), WriteRepeat, value, true);
}

int StaffSetDynamicAtPoint(ScoreHeader* header, ShortPoint page, int kind) {
  return Written(header, FindMark(header, page, kKindDyns), WriteDynamic, kind, false);
}

int StaffSetTempoAtPoint(ScoreHeader* header, ShortPoint page, int kind) {
  return Written(header, FindMark(header, page, kKindTemp), WriteTempo, kind, false);
}

int StaffSetRepeatSignAtPoint(ScoreHeader* header, ShortPoint page, int value) {
  return Written(header, FindMark(header, page, kKindRepe), WriteRepeat, value, true);
}

int StaffRemoveRecordOfKind(ScoreHeader* header, int kind, ShortPoint page) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  uint8_t* rec = nullptr;
  // The pair (-1, 40) means the record at offset 40, while (-1, -1) is still taken as a point.
  if (page.x != -1 || page.y == -1) {
    rec = FindMark(header, page, kind);
  } else if (CursorSeekRecord(header, 0, page.y) >= 0) {
    rec = CursorGetCurrentRecord(header, 0);
  }
  // Seeking by offset can land on a record of another kind, which must not be removed.
  if (!rec || RecordGetKind(rec) != kind) return -1;
  const int offset = CursorGetRecordOffset(header, 0);
  if (!StreamRemoveBytes(header, 0, rec[record::kLength])) return -1;
  // Removing a repeat sign reports the whole staff, as placing one does. For other kinds the
  // offset is passed negated, unlike in Written.
  if (kind == kKindRepe)
    NoticeStaffChanged(header, 0);
  else
    NoticeRecordChanged(header, 0, -offset);
  // Read again after the removal, so this is where row 0 stands now.
  return CursorGetRecordOffset(header, 0);
}

int StaffRemoveDynamicAtPoint(ScoreHeader* header, ShortPoint page) {
  return StaffRemoveRecordOfKind(header, kKindDyns, page);
}
int StaffRemoveTempoAtPoint(ScoreHeader* header, ShortPoint page) {
  return StaffRemoveRecordOfKind(header, kKindTemp, page);
}
int StaffRemoveRepeatSignAtPoint(ScoreHeader* header, ShortPoint page) {
  return StaffRemoveRecordOfKind(header, kKindRepe, page);
}
// Works on temk records, a kind apart from the temp records that StaffRemoveTempoAtPoint removes.
int StaffRemoveTempoMarkAtPoint(ScoreHeader* header, ShortPoint page) {
  return StaffRemoveRecordOfKind(header, kKindTemk, page);
}
