/*
 * Collects arpeggio strokes found on a page, writes them into the score stream as records in front
 * of the chords they belong to, and joins the records of one stroke on neighbouring staves.
 * AddPiece merges pieces into objects in page coordinates and notes the staves each one touches.
 * Output then walks the staves column by column, asks FindForChord for a matching object and lets
 * Attach insert the record. Records made from one object share an id, and
 * LinkArpeggiosAcrossStaves works from the stream alone, pairing equal ids on adjacent staves of
 * the current system.
 */
#include "recognition/symbols/arpeggio_links.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/staff_list.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// A record of one of these kinds closes the column before it, so stems behind it are not counted
// in that column's chord.
bool alColumnEnds(int kind) { return kind == kKindVrte || kind == kKindGrcn || kind == kKindBarl; }

// Seeks staff `staff` of row's current system; its stream, null when it cannot be entered.
uint8_t* alEnterStaff(ScoreHeader* header, int row, int staff) {
  if (!CursorSeekStaff(header, row, CursorGetPartIndex(header, row), CursorGetPageIndex(header, row),
                       CursorGetSystemIndex(header, row), staff, 0, false))
    return nullptr;
  return CursorStream(header, row);
}

// The top or bottom line of the stave's staff at x.
int alLineAt(CPageLocalizer& loc, int stave, int x, bool bottom) {
  const CLocalizerBase& params = loc.GetStave(stave)->params;
  // Element 0 carries x into the call; elements 1 to 5 are read afterwards as the staff lines, top
  // to bottom.
  int32_t lines[6] = {x};
  GetStaffLinesAt(lines, params.staff);
  return bottom ? lines[5] : lines[1];
}

}  // namespace

void CArpeggioLinkTable::Init() {
  widthScale_ = heightScale_ = 0;
  count_ = spanCount_ = 0;
  std::fill(std::begin(ids_), std::end(ids_), uint16_t{0});
}

// The scales are left alone: with count_ at 0 the next AddPiece gives their old values zero
// weight. The ids must be cleared, because Output makes a new id only where the entry is 0.
int CArpeggioLinkTable::Reset() {
  count_ = spanCount_ = 0;
  std::fill(std::begin(ids_), std::end(ids_), uint16_t{0});
  std::fill(std::begin(used_), std::end(used_), false);
  return 1;
}

// Sets the object's staff range, which reaches at most one staff beyond `staff` each way. The
// upper neighbour is included when the object starts above that staff's bottom line, the lower one
// when it ends below that staff's top line. Without an owner there are no line positions, and the
// range stays at `staff`.
void CArpeggioLinkTable::UpdateSpan(int staff, int i, int staves) {
  const RECT& o = objects_[i];
  upper_[i] = static_cast<int16_t>(staff);
  lower_[i] = static_cast<int16_t>(staff);
  if (!owner_) return;
  CPageLocalizer& loc = *owner_;
  try {
    if (staff >= 1 && staff - 1 < loc.CountStaves() && o.top < alLineAt(loc, staff - 1, o.left, true))
      upper_[i] = static_cast<int16_t>(staff - 1);
    if (staff < staves - 1 && staff + 1 < loc.CountStaves() && alLineAt(loc, staff + 1, o.left, false) < o.bottom)
      lower_[i] = static_cast<int16_t>(staff + 1);
  } catch (...) {
    // A stave without parameters: the object stays on its own staff.
  }
}

int CArpeggioLinkTable::AddPiece(const RECT& piece, int staff, int staves) {
  const double n = count_;
  // Running mean of twice the piece width, weighted by the number of objects, not pieces, and
  // updated before the comparison below. With one object, a scale of 20 and a piece 14 wide, it
  // becomes 20/2 + 28/2 = 24.
  widthScale_ = widthScale_ * n / (n + 1) + 2.0 * (piece.right - piece.left) / (n + 1);
  heightScale_ = heightScale_ * n / (n + 1) + 2.0 * (piece.right - piece.left) / (n + 1);
  for (int i = 0; i < count_; ++i) {
    RECT& o = objects_[i];
    const bool sameX = std::abs(o.left - piece.left) < widthScale_;
    // A piece ending near the object's top extends it upward, one starting near its bottom extends
    // it downward. Left and right stay those of the object's first piece.
    if (sameX && std::abs(o.top - piece.bottom) < heightScale_) {
      o.top = piece.top;
    } else if (sameX && std::abs(o.bottom - piece.top) < heightScale_) {
      o.bottom = piece.bottom;
    } else {
      continue;
    }
    UpdateSpan(staff, i, staves);
    return 1;
  }
  // Checked only after the merge loop, so a full table still accepts pieces that continue a known
  // object.
  if (count_ >= kArpeggioObjects) return 0;
  objects_[count_] = piece;
  used_[count_] = false;
  UpdateSpan(staff, count_, staves);
  ++count_;
  return 1;
}

// Returns the first unused object in table order, not the nearest, or -1. The chord is relative to
// the staff and the objects to the page, hence the added staff origin. With staffLeft 100,
// chordLeft 50, an object at 130 and a scale of 20, the distance 20 is under the limit of 30.
int CArpeggioLinkTable::FindForChord(int k, int chordLeft, int chordTop, int chordRight, int chordBottom,
                                     int staffLeft, int staffTop) const {
  for (int i = 0; i < count_; ++i) {
    if (used_[i] || (upper_[i] != k && lower_[i] != k)) continue;
    const RECT& o = objects_[i];
    if (std::abs(staffLeft + chordLeft - o.left) < 1.5 * widthScale_ && staffLeft + chordRight - o.left > 0 &&
        o.bottom - staffTop >= chordTop && chordBottom >= o.top - staffTop)
      return i;
  }
  return -1;
}

int CArpeggioLinkTable::Attach(ScoreHeader* header, int row, int column, int end, int i, int systemFirst,
                               int pageStaff) {
  uint8_t* stream = CursorStream(header, row);
  const ShortRect* staffRect = CursorGetStaffRect(header, row);
  if (!stream || !staffRect) return -1;
  const ShortRect staff = *staffRect;
  const RECT& o = objects_[i];
  const int left = o.left - staff.left, top = o.top - staff.top, right = o.right - staff.left,
            bottom = o.bottom - staff.top;
  // Only stems that overlap the stroke in height and lie wholly to its right are marked. If there
  // is none, nothing is inserted and the caller moves on.
  bool met = false;
  for (int at = column; at < end;) {
    uint8_t* rec = StreamRecordAt(stream, at);
    if (rec[record::kLength] == 0) break;
    if (RecordGetKind(rec) == kKindStem) {
      const ShortRect& e = *record::Extent(rec);
      if (e.top <= bottom && e.bottom >= top && e.left > right) {
        rec[stem::kArpeggio] = 0x80;
        met = true;
      }
    }
    at += rec[record::kLength];
  }
  if (!met) return -1;
  const int vrteLength = StreamRecordAt(stream, column)[record::kLength];
  StaffSlot* slot = CursorSlot(header, row);
  if (!slot) return -1;
  // The insert position is right behind the column's opening record, ahead of its stems.
  slot->current = static_cast<int16_t>(column + vrteLength);
  uint8_t* arpg = CursorInsertRecord(header, row, arpeggio::kSize, kKindArpg);
  if (!arpg) return -1;
  record::Extent(arpg)->Assign(left, top, right, bottom);
  Put16(arpg, arpeggio::kId, ids_[i]);
  // The table holds page-wide staff numbers, the record holds numbers within the system: 5 and 6
  // in a system starting at staff 4 become 1 and 2.
  const int first = upper_[i] - systemFirst, last = lower_[i] - systemFirst;
  arpg[arpeggio::kFirstStaff] = static_cast<uint8_t>(first);
  arpg[arpeggio::kLastStaff] = static_cast<uint8_t>(last);
  Put16(arpg, arpeggio::kDirection, 0);
  arpg[arpeggio::kPlayback] = owner_ ? owner_->Context().options.arpeggioStyle : 0;
  used_[i] = true;
  const int offset = column + vrteLength;
  // For an object reaching over several staves, count the staves where it really got a record and
  // remember where the first one is; Output uses this at its end.
  if (first < last) {
    Span* span = std::find_if(spans_, spans_ + spanCount_, [&](const Span& s) { return s.id == ids_[i]; });
    if (span != spans_ + spanCount_)
      ++span->count;
    else if (spanCount_ < kArpeggioObjects)
      spans_[spanCount_++] = Span{ids_[i], 1, pageStaff - systemFirst, pageStaff, offset};
  }
  // The insert changed the stream, so the pointers are fetched again from their offsets.
  stream = CursorStream(header, row);
  const uint8_t* vrte = StreamRecordAt(stream, column);
  arpg = StreamRecordAt(stream, offset);
  // Makes left plus offset equal for both records: a column at 200 with offset 5 and a stroke at
  // 180 give 25, since 180 + 25 = 205.
  Put16(arpg, record::kXOffset, record::Extent(const_cast<uint8_t*>(vrte))->left + Get16(vrte, record::kXOffset) - left);
  return offset + arpeggio::kSize;
}

int CArpeggioLinkTable::Output(ScoreHeader* header, int row) {
  // Empties the table on every way out, including the early returns.
  struct Done {
    CArpeggioLinkTable& t;
    ~Done() { t.count_ = t.spanCount_ = 0; }
  } done{*this};
  if (!SeekPageStaff(header, row, 0)) return 0;
  // The cursor has to be back at page level before the systems can be counted and entered one by
  // one.
  CursorLeaveStaff(header, row);
  CursorLeaveSystem(header, row);
  const int systems = CursorGetSystemCount(header, row);
  if (systems <= 0) return 0;
  std::vector<int> staves;
  for (int j = 0; j < systems; ++j) {
    if (!CursorEnterSystem(header, row, j)) return 0;
    staves.push_back(CursorGetStaffCount(header, row));
    CursorLeaveSystem(header, row);
  }
  // k numbers staves through the whole page: after a system of 2 staves, the next has systemFirst
  // 2 and starts at k = 2.
  int k = 0;
  for (int j = 0; j < systems; ++j) {
    const int systemFirst = k;
    for (int s = 0; s < staves[size_t(j)]; ++s, ++k) {
      if (SeekPageStaff(header, row, k) != 1) return 0;
      const ShortRect* staffRect = CursorGetStaffRect(header, row);
      if (!staffRect) return 0;
      const ShortRect staff = *staffRect;
      for (int at = 0;;) {
        // Stream and end offset are read anew on each pass because Attach makes the stream longer.
        uint8_t* stream = CursorStream(header, row);
        if (!stream || at >= StreamSendOffset(stream)) break;
        uint8_t* rec = StreamRecordAt(stream, at);
        if (rec[record::kLength] == 0) break;
        if (RecordGetKind(rec) != kKindVrte) {
          at += rec[record::kLength];
          continue;
        }
        // The column: its records up to the next column or barline; its chord the stems' extent.
        int end = at + rec[record::kLength];
        ShortRect chord{};
        bool any = false;
        while (end < StreamSendOffset(stream)) {
          uint8_t* r = StreamRecordAt(stream, end);
          if (r[record::kLength] == 0 || alColumnEnds(RecordGetKind(r))) break;
          if (RecordGetKind(r) == kKindStem) {
            const ShortRect& e = *record::Extent(r);
            // The first stem seeds the rectangle; otherwise the zero rectangle would pull the
            // union to the origin.
            if (!any) chord = e;
            chord.Assign(std::min(chord.left, e.left), std::min(chord.top, e.top), std::max(chord.right, e.right),
                         std::max(chord.bottom, e.bottom));
            any = true;
          }
          end += r[record::kLength];
        }
        const int i = any ? FindForChord(k, chord.left, chord.top, chord.right, chord.bottom, staff.left, staff.top) : -1;
        if (i >= 0) {
          // The id is kept with the object, so a record made from it on the next staff gets the
          // same one.
          if (!ids_[i]) ids_[i] = NewRecordId();
          const int next = Attach(header, row, at, end, i, systemFirst, k);
          if (next >= 0) {
            // The inserted record pushed the next column back by its own size.
            at = end + arpeggio::kSize;
            continue;
          }
        }
        at = end;
      }
      // An object serves one chord per staff, but must be free again for the next staff it
      // reaches.
      std::fill(std::begin(used_), std::end(used_), false);
    }
  }
  // An object that reached over two staves but found a chord on only one is cut back to that
  // staff: range 1 to 2 with its record on staff 2 becomes 2 to 2. The stored offset still holds,
  // since later inserts on that staff went in further along.
  for (int n = 0; n < spanCount_; ++n) {
    const Span& span = spans_[n];
    if (span.count != 1 || SeekPageStaff(header, row, span.recordStaff) != 1) continue;
    uint8_t* stream = CursorStream(header, row);
    if (!stream || span.offset >= StreamSendOffset(stream)) continue;
    uint8_t* rec = StreamRecordAt(stream, span.offset);
    if (RecordGetKind(rec) != kKindArpg) continue;
    if (rec[arpeggio::kFirstStaff] == span.staff)
      rec[arpeggio::kLastStaff] = rec[arpeggio::kFirstStaff];
    else
      rec[arpeggio::kFirstStaff] = rec[arpeggio::kLastStaff];
  }
  return 1;
}

// Needs the cursor inside a system, otherwise it does nothing; the cursor position is restored at
// the end. Both records of a pair end up with the full height of the stroke, each in its own
// staff's coordinates.
int LinkArpeggiosAcrossStaves(ScoreHeader* header, int row) {
  if (!header || CursorGetDepth(header, row) < kDepthSystem) return 1;
  CursorPosition saved;
  CursorSavePosition(header, row, &saved);
  struct Arpg {
    int offset;
    uint16_t id;
    ShortRect extent;
  };
  auto collect = [&](int staff, ShortRect* staffRect) {
    std::vector<Arpg> found;
    uint8_t* stream = alEnterStaff(header, row, staff);
    if (!stream) return found;
    *staffRect = *CursorGetStaffRect(header, row);
    int at = 0;
    for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at))
      if (RecordGetKind(rec) == kKindArpg) found.push_back({at, GetU16(rec, arpeggio::kId), *record::Extent(rec)});
    return found;
  };
  const int staves = CursorGetStaffCount(header, row);
  for (int e = 1; e < staves; ++e) {
    ShortRect upperStaff{}, lowerStaff{};
    std::vector<Arpg> upper = collect(e - 1, &upperStaff);
    std::vector<Arpg> lower = collect(e, &lowerStaff);
    const int shift = lowerStaff.top - upperStaff.top;  // lower staff y = upper staff y - shift
    // The cursor stands on the lower staff while pairs are matched, so changes to the upper staff
    // wait until it is entered again. Offsets stay valid because records are overwritten in place.
    std::vector<std::pair<int, ShortRect>> upperChanges;
    uint8_t* stream = alEnterStaff(header, row, e);
    for (const Arpg& p : lower) {
      auto q = std::find_if(upper.begin(), upper.end(), [&](const Arpg& a) { return a.id == p.id; });
      if (q == upper.end() || !stream) continue;
      // Mean of both left edges in lower staff coordinates. With staves at 100 and 110 and edges
      // at 50 and 44, (50 + 100 - 110 + 44) / 2 = 42, which is 152 on the page, midway between 150
      // and 154.
      const int left = (q->extent.left + upperStaff.left - lowerStaff.left + p.extent.left) / 2;
      const int right = (q->extent.right + upperStaff.left - lowerStaff.left + p.extent.right) / 2;
      uint8_t* rec = StreamRecordAt(stream, p.offset);
      record::Extent(rec)->Assign(left, q->extent.top - shift, right, p.extent.bottom);
      rec[arpeggio::kFirstStaff] = static_cast<uint8_t>(e - 1);
      rec[arpeggio::kLastStaff] = static_cast<uint8_t>(e);
      ShortRect qr{};
      qr.Assign(left + lowerStaff.left - upperStaff.left, q->extent.top, right + lowerStaff.left - upperStaff.left,
                p.extent.bottom + shift);
      upperChanges.emplace_back(q->offset, qr);
    }
    if (upperChanges.empty()) continue;
    stream = alEnterStaff(header, row, e - 1);
    for (const auto& [offset, r] : upperChanges) {
      if (!stream) break;
      uint8_t* rec = StreamRecordAt(stream, offset);
      *record::Extent(rec) = r;
      rec[arpeggio::kFirstStaff] = static_cast<uint8_t>(e - 1);
      rec[arpeggio::kLastStaff] = static_cast<uint8_t>(e);
    }
  }
  CursorRestorePosition(header, row, &saved);
  return 1;
}
