// The drag of the selected chord columns of a system in Edit Shape mode, the check that a dragged
// record still fits between its neighbours, and the program's custom colours.
#include <algorithm>
#include <climits>

#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// Moves the selected columns together: the press gathers them as entries and opens an undo step,
// each pointer move shifts them all or puts them all back, and the release starts again from the
// press positions and drops them one by one. These calls share the entry list, the partner list
// and two visiting orders, so they must come as Begin, MoveTo, End. Each of the three walks the
// staves with the header's cursor and returns it to the home staff. The fit check works on the
// engine's dragged record and its press rectangle; the colour table is independent of the drag.
constexpr COLORREF kFreeColour = 0xFFFFFFFFu;
constexpr int kNoteTool = 16400;

void UniteInto(RECT* into, const RECT& r) {
  if (into) UnionRect(into, *into, r);
}

// The x a neighbour stands in the way with: its right edge before the dragged record, its left
// edge (a column's arpeggio's when it has one) after it; false for records that do not count.
bool NeighbourEdge(CScoreEngine& engine, int offset, const uint8_t* rec, bool before, int* edge) {
  const ShortRect* e = record::Extent(rec);
  const bool plain = TagIs(rec, "barl") || TagIs(rec, "clef") || TagIs(rec, "kysg") || TagIs(rec, "tmsg") ||
                     TagIs(rec, "grcn");
  if (plain) {
    *edge = before ? e->right : e->left;
    return true;
  }
  if (!TagIs(rec, "vrte")) return false;
  *edge = before ? e->right : e->left;
  // An arpeggio reaching further left than its column is what a record coming from the left meets
  // first, so the smaller left edge counts.
  if (!before) {
    CChordCursor chord(&engine, 0, offset);
    CRecordCursor arpeggio;
    if (chord.GetArpeggio(&arpeggio))
      if (const uint8_t* a = arpeggio.GetRecord()) *edge = std::min<int>(*edge, record::Extent(a)->left);
  }
  return true;
}

}  // namespace

COLORREF CustomColours[16] = {RGB(255, 255, 240), RGB(240, 240, 255), RGB(255, 240, 255), RGB(240, 255, 240),
                              RGB(240, 255, 255), RGB(255, 240, 240), RGB(240, 240, 240), kFreeColour,
                              kFreeColour,        kFreeColour,        kFreeColour,        kFreeColour,
                              kFreeColour,        kFreeColour,        kFreeColour,        kFreeColour};

// Returns 1 when the colour is already in the table and 0 when it was stored. With no free slot
// left the first entry is overwritten.
int AddCustomColor(COLORREF color) {
  for (COLORREF c : CustomColours)
    if (c != kFreeColour && c == color) return 1;
  COLORREF* slot = std::find(std::begin(CustomColours), std::end(CustomColours), kFreeColour);
  *(slot == std::end(CustomColours) ? CustomColours : slot) = color;
  return 0;
}

// Returns 1 when the dragged record may stand where it is, else 0 with the x correction in out,
// positive to the right. With no dragged record the result is 0 and the correction 0. A null out
// asks only for the verdict.
int CScoreEngine::CheckDragFits(int32_t* out) {
  if (out) *out = 0;
  uint8_t* rec = draggedRecord >= 0 ? RecordAt(0, draggedRecord) : nullptr;
  if (!rec) return 0;
  RECT staff{};
  GetStaffRect(0, &staff);
  const int width = staff.right - staff.left;
  const ShortRect e = *record::Extent(rec);
  // b and r are the edges now, b0 and r0 those at the press; t, set below, is how far an arpeggio
  // sticks out to the left of the column.
  const int b = e.left, r = e.right, b0 = draggedRect.left, r0 = draggedRect.right;
  int t = 0;
  const bool column = IsColumnRecordTag(rec);
  if (TagIs(rec, "vrte")) {
    CChordCursor chord(this, 0, draggedRecord);
    CRecordCursor arpeggio;
    if (chord.GetArpeggio(&arpeggio)) {
      CChordCursor partner;
      // A column whose arpeggio ties it to a partner is judged by the limits of the pair, not by
      // the scan below.
      if (chord.AttachArpeggioPartner(&partner)) return CheckChordMoveLimits(chord, arpeggio, out);
      if (const uint8_t* a = arpeggio.GetRecord()) t = std::max(0, b - record::Extent(a)->left);
    }
  }
  const auto staffTest = [&] {
    if (b >= 0 && b < width) return 1;
    // The correction brings the left edge to the nearest allowed x: with a width of 1000 and b at
    // 1004 it is -5, giving 999.
    if (out) *out = b < 0 ? -b : width - 1 - b;
    return 0;
  };
  if (TagIs(rec, "text")) return staffTest();
  // A clef with the change flag skips the neighbour scan and is held only to the staff width by
  // the last test.
  const bool smallClef = TagIs(rec, "clef") && (rec[clef::kValue] & clef::kChange);
  const bool scanned = (TagIs(rec, "clef") && !smallClef) || TagIs(rec, "kysg") || TagIs(rec, "tmsg") || column;
  if (scanned) {
    bool notFitting = false, refused = false, past = false, ownGroup = true;
    ForEachRecord(CursorStream(Bind(), 0), 0, [&](int at, uint8_t* n) {
      if (TagIs(n, "send")) return false;
      if (at == draggedRecord) {
        past = true;
        return true;
      }
      // Records directly following the dragged column that belong to its own group are no
      // obstacle. The first record outside the group ends this exemption for the rest of the scan.
      if (past && ownGroup && column && IsColumnGroupRecord(n)) return true;
      if (past) ownGroup = false;
      int edge = 0;
      if (!NeighbourEdge(*this, at, n, !past, &edge)) return true;
      if (!past) {
        if (edge < b - t) return true;
        if (!out) {
          refused = true;
          return false;
        }
        // The neighbour already reached this far at the press, so no place right of it can be
        // asked for; the correction returns the record to its press position and the scan ends.
        if (edge >= b0 - t) {
          *out = b0 - b;
          refused = true;
          return false;
        }
        // Puts the record one unit clear of the edge: edge 100, b 95 and t 0 give 6, so the left
        // edge becomes 101. The scan goes on, since later records may still matter.
        if (*out < edge + t - b) *out = edge + t - b + 1, notFitting = true;
        return true;
      }
      // Only the first counting neighbour after the record is tested; a right edge short of it
      // ends the scan.
      if (r < edge) return false;
      // If the press position was clear of this neighbour, stop one unit before it: edge 205 and r
      // 210 give -6, so the right edge becomes 204. Otherwise go back to the press position.
      if (out) *out = r0 < edge ? edge - r - 1 : r0 - r;
      refused = true;
      return false;
    });
    if (refused || notFitting) return 0;
  }
  if (scanned) return staffTest();
  if (TagIs(rec, "barl")) {
    const int x = b + Get16(rec, record::kXOffset);
    if (x >= 0 && x < width) return 1;
    if (out) *out = x < 0 ? -x : width - 1 - x;
    return 0;
  }
  if (b >= 0 && r < width) return 1;
  if (out) *out = b < 0 ? -b : width - 1 - r;
  return 0;
}

// The column drag tool.

void CColumnDragTool::Reset() {
  entries_.clear();
  partners_.clear();
  forward_.clear();
  backward_.clear();
  // The inverted range lets the first entry set both bounds.
  lowestStaff_ = 0x7FFFFFFF;
  highestStaff_ = static_cast<int32_t>(0x80000000u);
}

// A partner column moves with the entry that names it, so it must not become an entry or be
// counted itself.
bool CColumnDragTool::IsPartnerTaken(int staff, int offset) const {
  return std::find(partners_.begin(), partners_.end(), std::make_pair(staff, offset)) != partners_.end();
}

void CColumnDragTool::ComputeStaffRange() {
  lowestStaff_ = 0x7FFFFFFF;
  highestStaff_ = static_cast<int32_t>(0x80000000u);
  for (const ColumnDragEntry& e : entries_) {
    lowestStaff_ = std::min(lowestStaff_, e.staff);
    highestStaff_ = std::max(highestStaff_, e.staff);
  }
}

// Visits the staves in rounds, one entry from each per round. With entries 0, 1, 2 on one staff
// and 3, 4 on the next, forward is 0, 3, 1, 4, 2 and backward is 4, 2, 3, 1, 0. The column leading
// the movement is thus handled before those behind it on its staff.
void CColumnDragTool::BuildOrders() {
  forward_.clear();
  backward_.clear();
  // Entries stand staff by staff: the indexes of each staff's entries.
  std::vector<std::vector<int>> byStaff;
  for (int i = 0; i < EntryCount(); ++i) {
    if (i == 0 || entries_[static_cast<size_t>(i)].staff != entries_[static_cast<size_t>(i - 1)].staff)
      byStaff.emplace_back();
    byStaff.back().push_back(i);
  }
  for (size_t pass = 0; forward_.size() < entries_.size(); ++pass)
    for (const std::vector<int>& staff : byStaff)
      if (pass < staff.size()) forward_.push_back(staff[pass]);
  for (size_t pass = 0; backward_.size() < entries_.size(); ++pass)
    for (auto staff = byStaff.rbegin(); staff != byStaff.rend(); ++staff)
      if (pass < staff->size()) backward_.push_back((*staff)[staff->size() - 1 - pass]);
}

// Counts from 1 on the staff the cursor stands on, leaving partners out, and returns -1 when there
// are fewer than n.
int CColumnDragTool::FindNthSelectedColumn(int n) const {
  int seen = 0, found = -1;
  const int staff = engine_->GetStaffIndex(0);
  ForEachRecord(CursorStream(engine_->Bind(), 0), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "send")) return false;
    if (!IsColumnRecordTag(rec) || !(rec[record::kFlags] & record::kSelected) || IsPartnerTaken(staff, at)) return true;
    if (++seen == n) found = at;
    return found < 0;
  });
  return found;
}

// Returns false when nothing is selected, and then the undo step is closed at once; otherwise it
// stays open until End. The rectangle grows by the press areas in page coordinates.
bool CColumnDragTool::Begin(CScoreEngine* engine, int x, int y, RECT* rect) {
  engine_ = engine;
  Reset();
  ScoreHeader* header = engine->Bind();
  const int home = engine->GetStaffIndex(0);
  lastX_ = startX_ = x;
  lastY_ = startY_ = y;
  engine->BeginUndoStep(kUndoSystem);
  const int staves = CursorGetStaffCount(header, 0);
  for (int staff = 0; staff < staves; ++staff) {
    if (!CursorEnterStaff(header, 0, staff)) continue;
    const POINT origin = engine->GetStaffOrigin(0);
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "send")) return false;
      if (!(rec[record::kFlags] & record::kSelected) || !IsColumnRecordTag(rec)) return true;
      if (TagIs(rec, "vrte") && IsPartnerTaken(staff, at)) return true;
      ColumnDragEntry e;
      e.staff = staff;
      e.offset = at;
      e.toolId = kNoteTool;
      e.pressRect = e.currentRect = ToRect(*record::Extent(rec));
      if (TagIs(rec, "vrte")) {
        CChordCursor chord(engine, 0, at);
        CChordCursor partner;
        if (chord.AttachArpeggioPartner(&partner) && partner.GetRecord()) {
          e.partnerStaff = engine->GetStaffIndex(partner.row());
          e.partnerOffset = partner.offset();
          e.partnerPressRect = e.partnerCurrentRect = ToRect(*record::Extent(partner.GetRecord()));
          partners_.emplace_back(e.partnerStaff, e.partnerOffset);
        }
      }
      entries_.push_back(e);
      // Record extents are relative to the staff, so the staff origin is added before areas of
      // different staves are united.
      RECT page = e.pressRect;
      page.left += origin.x, page.right += origin.x, page.top += origin.y, page.bottom += origin.y;
      UniteInto(rect, page);
      return true;
    });
  }
  if (!entries_.empty()) {
    ComputeStaffRange();
    BuildOrders();
  } else {
    engine->EndUndoStep(0);
  }
  CursorEnterStaff(header, 0, home);
  engine_ = nullptr;
  return !entries_.empty();
}

// Takes a snapshot of where entries and partners stand now, which PlaceAll can later restore; it
// must run before anything is moved.
void CColumnDragTool::RefreshCurrentRects() {
  ScoreHeader* header = engine_->Bind();
  const int home = engine_->GetStaffIndex(0);
  for (ColumnDragEntry& e : entries_) {
    if (engine_->GetStaffIndex(0) != e.staff) CursorEnterStaff(header, 0, e.staff);
    if (const uint8_t* rec = engine_->RecordAt(0, e.offset)) e.currentRect = ToRect(*record::Extent(rec));
    if (e.partnerOffset >= 0 && CursorEnterStaff(header, 0, e.partnerStaff)) {
      if (const uint8_t* p = engine_->RecordAt(0, e.partnerOffset)) e.partnerCurrentRect = ToRect(*record::Extent(p));
      CursorEnterStaff(header, 0, e.staff);
    }
  }
  CursorEnterStaff(header, 0, home);
}

// Expects the cursor on the entry's staff. Columns are moved by the difference of the left edges;
// other records simply get the stored rectangle.
void CColumnDragTool::PlaceEntry(const ColumnDragEntry& entry, bool useCurrent) {
  ScoreHeader* header = engine_->Bind();
  const RECT& target = useCurrent ? entry.currentRect : entry.pressRect;
  uint8_t* rec = engine_->RecordAt(0, entry.offset);
  if (!rec) return;
  if (!IsColumnRecordTag(rec)) {
    record::Extent(rec)->Assign(target.left, target.top, target.right, target.bottom);
    return;
  }
  engine_->MoveColumnBy(entry.offset, target.left - record::Extent(rec)->left, 0, nullptr);
  if (entry.partnerOffset < 0) return;
  const int staff = engine_->GetStaffIndex(0);
  if (!CursorEnterStaff(header, 0, entry.partnerStaff)) return;
  // The partner's distance is measured after the first column has moved, so any shift it received
  // from that move is not applied twice.
  if (const uint8_t* p = engine_->RecordAt(0, entry.partnerOffset)) {
    const RECT& other = useCurrent ? entry.partnerCurrentRect : entry.partnerPressRect;
    engine_->MoveColumnBy(entry.partnerOffset, other.left - record::Extent(p)->left, 0, nullptr);
  }
  CursorEnterStaff(header, 0, staff);
}

void CColumnDragTool::PlaceAll(bool useCurrent) {
  ScoreHeader* header = engine_->Bind();
  const int home = engine_->GetStaffIndex(0);
  for (const ColumnDragEntry& e : entries_)
    if (CursorEnterStaff(header, 0, e.staff)) PlaceEntry(e, useCurrent);
  CursorEnterStaff(header, 0, home);
}

// Only x matters; an unchanged x returns false. A refused move still returns true, as the columns
// were shifted and put back.
bool CColumnDragTool::MoveTo(CScoreEngine* engine, int x, int y, RECT* rect, CStaffContext* ctx) {
  (void)y;
  if (x == lastX_ || entries_.empty()) return false;
  engine_ = engine;
  ScoreHeader* header = engine->Bind();
  const int home = engine->GetStaffIndex(0);
  RefreshCurrentRects();
  bool refused = false;
  // Moving left starts with the first columns and moving right with the last, so each one makes
  // room for the next.
  for (int index : x < lastX_ ? forward_ : backward_) {
    const ColumnDragEntry& e = entries_[static_cast<size_t>(index)];
    if (!CursorEnterStaff(header, 0, e.staff)) continue;
    engine->dragMode = 2;
    engine->dragPoint = POINT{lastX_, lastY_};
    engine->draggedRecord = e.offset;
    engine->dragKind = e.toolId;
    engine->draggedRect.Assign(e.pressRect.left, e.pressRect.top, e.pressRect.right, e.pressRect.bottom);
    RECT area{};
    int corrected = 0;
    {
      CRecordPosGuard keep(engine, 0, true);
      engine->DragObjectTo(x, lastY_, &area, ctx, &corrected);
    }
    UniteInto(rect, area);
    if (corrected) refused = true;
  }
  // One corrected column cancels the step for all, which keeps their spacing. lastX_ then stays at
  // the last accepted x, so the next move is measured from there.
  if (refused)
    PlaceAll(true);
  else
    lastX_ = x;
  engine->draggedRecord = -1;
  CursorEnterStaff(header, 0, home);
  engine_ = nullptr;
  return true;
}

void CColumnDragTool::End(CScoreEngine* engine, int x, int y, RECT* rect, CStaffContext* ctx) {
  (void)y;
  engine_ = engine;
  ScoreHeader* header = engine->Bind();
  const int home = engine->GetStaffIndex(0);
  if (!entries_.empty()) {
    // The snapshot must precede the return to the press positions, or the dragged positions would
    // be lost. Columns not yet dropped then wait at their press positions.
    RefreshCurrentRects();
    PlaceAll(false);
    // The direction of the whole drag counts here, not that of the last move.
    const bool left = x < startX_;
    // Each staff counts the selected columns it has dropped, from its first (moving left) or last.
    std::vector<int> counters(static_cast<size_t>(highestStaff_ - lowestStaff_ + 1), left ? 1 : 0);
    // Moving right starts each counter at the staff's number of entries: three entries are dropped
    // as 3, 2, 1, while moving left takes 1, 2, 3.
    if (!left)
      for (const ColumnDragEntry& e : entries_) ++counters[static_cast<size_t>(e.staff - lowestStaff_)];
    for (int index : left ? forward_ : backward_) {
      const ColumnDragEntry& e = entries_[static_cast<size_t>(index)];
      if (!CursorEnterStaff(header, 0, e.staff)) continue;
      const POINT origin = engine->GetStaffOrigin(0);
      UniteInto(rect, RECT{e.pressRect.left + origin.x, e.pressRect.top + origin.y, e.pressRect.right + origin.x,
                       e.pressRect.bottom + origin.y});
      PlaceEntry(e, true);
      int& counter = counters[static_cast<size_t>(e.staff - lowestStaff_)];
      engine->dragMode = 2;
      engine->dragKind = e.toolId;
      // The column is found again by its rank among the selected ones, which relies on dropped
      // columns staying selected.
      engine->draggedRecord = FindNthSelectedColumn(counter);
      RECT area{};
      {
        CRecordPosGuard keep(engine, 0, true);
        engine->DropDraggedObject(&area, 1, ctx);
      }
      UniteInto(rect, area);
      counter += left ? 1 : -1;
    }
  }
  engine->draggedRecord = -1;
  engine->dragMode = 1;
  Reset();
  // Closes the step opened by Begin, so the drops of all columns form one undo step.
  engine->EndUndoStep(1);
  CursorEnterStaff(header, 0, home);
  engine_ = nullptr;
}
