/*
 * Moves score symbols with the mouse: each drag class hit-tests and stores its starting state in
 * ButtonDown, rewrites the score in MouseMove and goes back to idle in ButtonUp. Apart from a
 * single note, which follows the pointer itself, moves are worked out from the press point and the
 * starting value, so repeated moves add no rounding drift. Where a class keeps rect_, it gathers
 * the page area touched so far. Dragged records are looked up again by offset on each move. Only
 * the group case of CSymbolDrag opens an undo step and replays its note moves through the model at
 * the end.
 */
#include "score/engine/drag_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "platform/geometry.h"
#include "platform/ui/key_state.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/note_address.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_spacing.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_editing.h"
#include "score/model/chord_group.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// Text and chord symbols need kChange and kSelectionBit together; the lyric band and the heading
// take kEditShape or kSelectionBit alone.
constexpr uint32_t kChange = 0x20, kSelectionBit = 0x8, kEditShape = 0x8000;
constexpr int kClusterTool = 16409;

bool LeftButtonDown() { return KeyHeld(HeldKey::kLeftButton); }
uint32_t Mode() { return PaletteState().ModeFlags(); }

RECT ExtentOf(const uint8_t* rec) {
  RECT r{};
  record::Extent(rec)->ToRect(&r);
  return r;
}

// A staff-relative extent on the page, grown by the staff's line spacing.
RECT OnPage(const RECT& extent, const uint8_t* stream, int grow) {
  RECT r = extent;
  if (stream) OffsetRect(&r, StreamRect(stream)->left, StreamRect(stream)->top);
  InflateRect(&r, grow, grow);
  return r;
}

void Join(RECT* into, const RECT& r) {
  // An empty target is replaced outright, so a group drag, which starts with no rectangle, begins
  // at its first moved symbol.
  if (IsRectEmpty(*into)) *into = r;
  else UnionRect(into, *into, r);
}

// The symbol drawn for a stem's duration: its note head, or its rest.
int DurationSymbol(int duration, bool rest) {
  int values[8] = {};
  // Only the low seven bits are looked up; an unlisted duration falls back to a quarter rest or a
  // black head.
  if (LookupSymbolColumn(duration & 0x7F, NoteSymbolTable, values) < 0) return rest ? kGlyphRestQuarter : kGlyphHeadBlack;
  return rest ? values[4] : values[0];
}

}  // namespace

// Returns the distance from the staff's top to its lyric band. A stored nonzero value wins;
// otherwise the band, as high as the staff, is centred in the gap to the next staff, and without a
// usable next staff it starts 20 below the staff's bottom.
int GetLyricOffset(CScoreEngine& score, int row) {
  ScoreHeader* header = score.Header();
  const uint8_t* stream = CursorStream(header, row);
  if (!stream) return 0;
  if (const int own = Get16(stream, stream::kKeptValue)) return own;
  const ShortRect* staff = CursorGetStaffRect(header, row);
  const int h = staff ? staff->bottom - staff->top : 0;
  const int index = CursorGetStaffIndex(header, row);
  if (staff && index + 1 < CursorGetStaffCount(header, row)) {
    CCursorGuard guard(&score, row, false);
    score.LeaveToDepth(row, kDepthSystem);
    if (score.EnterStaff(row, index + 1)) {
      const ShortRect* next = CursorGetStaffRect(header, row);
      const int d = next ? next->top - staff->top : h;
      // With a staff 40 high and the next one starting 120 below its top, the result is 40 + (120
      // - 80) / 2 = 60: the band covers 60 to 100, with 20 free on each side. A distance equal to
      // h, also used when the next staff has no rectangle, falls through to the default.
      if (d != h) return h + (d - 2 * h) / 2;
    }
  }
  return h + 20;
}

// ---- Text drag ----

CRecordDrag::CRecordDrag(const char* tag) { std::memcpy(tag_, tag, 4); }

// Starts only with the left button held, both mode bits set and a record of this drag's tag under
// the pointer; the drag state is written after the last check has passed.
int CRecordDrag::ButtonDown(CScoreEngine* score, int x, int y) {
  if (!score || !LeftButtonDown() || (Mode() & (kChange | kSelectionBit)) != (kChange | kSelectionBit)) return 0;
  if (!context_.Setup(*score, 0, nullptr)) return 0;
  CRecordCursor cursor(score, 0, 0);
  POINT staff{};
  cursor.ToStaffCoords(&staff, x, y);
  char tag[5] = {tag_[0], tag_[1], tag_[2], tag_[3], 0};
  if (cursor.FindAtPoint(staff.x, staff.y, tag) < 0) return 0;
  const uint8_t* rec = cursor.GetRecord();
  const RECT extent = ExtentOf(rec);
  score_ = score;
  offset_ = cursor.offset();
  startX_ = x;
  startY_ = y;
  startTop_ = extent.top;
  if (startTop_ == 0) startTop_ = -0x10000;  // a top of 0 is a real place, not idle
  rect_ = OnPage(extent, cursor.GetStream(), 0);
  return 1;
}

int CRecordDrag::MouseMove(int x, int y) {
  (void)x;
  if (!IsActive() || y == startY_) return 0;
  CRecordCursor cursor(score_, 0, offset_);
  uint8_t* rec = cursor.GetRecord();
  if (!rec) return 0;
  RECT extent = ExtentOf(rec);
  // A start top of 12 pressed at y 100 gives 19 at y 107; if the record already stands at 15, it
  // shifts by 4.
  const int top = (startTop_ == -0x10000 ? 0 : startTop_) + (y - startY_);
  OffsetRect(&extent, 0, top - extent.top);
  cursor.SetExtent(extent, Get16(rec, record::kXOffset));
  // rect_ grows with each move, so it covers the places left behind as well as the new one.
  Join(&rect_, OnPage(extent, cursor.GetStream(), context_.lineSpacing[CStaffContext::kScore]));
  return 1;
}

int CRecordDrag::ButtonUp() {
  const int was = IsActive() ? 1 : 0;
  score_ = nullptr;
  offset_ = -1;
  startTop_ = 0;
  rect_ = RECT{};
  return was;
}

// ---- Chord symbol drag ----

int CChordSymbolDrag::ButtonDown(CScoreEngine* score, int x, int y) {
  if (!score || !LeftButtonDown() || (Mode() & (kChange | kSelectionBit)) != (kChange | kSelectionBit)) return 0;
  if (!context_.Setup(*score, 0, nullptr)) return 0;
  CRecordCursor cursor(score, 0, 0);
  POINT staff{};
  cursor.ToStaffCoords(&staff, x, y);
  if (cursor.FindAtPoint(staff.x, staff.y, "guch") < 0) return 0;
  const RECT extent = ExtentOf(cursor.GetRecord());
  score_ = score;
  offset_ = cursor.offset();
  startX_ = x;
  startY_ = y;
  startTop_ = extent.top ? extent.top : -0x10000;
  rect_ = OnPage(extent, cursor.GetStream(), 0);
  return 1;
}

int CChordSymbolDrag::MouseMove(int x, int y) {
  (void)x;
  if (!IsActive() || y == startY_) return 0;
  CRecordCursor grabbed(score_, 0, offset_);
  const uint8_t* rec = grabbed.GetRecord();
  if (!rec) return 0;
  const int start = startTop_ == -0x10000 ? 0 : startTop_;
  // The shift is measured from where the grabbed symbol stands now. With a start top of 30 pressed
  // at y 200, y 205 wants 35; a symbol already at 33 moves by 2, and so do the other selected
  // ones, which keeps their relative heights.
  const int dy = y + start - ExtentOf(rec).top - startY_;
  if (dy == 0) return 0;
  const int grow = context_.lineSpacing[CStaffContext::kScore];
  auto moveOne = [&](CRecordCursor& cursor) {
    uint8_t* r = cursor.GetRecord();
    RECT extent = ExtentOf(r);
    OffsetRect(&extent, 0, dy);
    cursor.SetExtent(extent, Get16(r, record::kXOffset));
    Join(&rect_, OnPage(extent, cursor.GetStream(), grow));
  };
  moveOne(grabbed);
  CRecordCursor others(score_, 0, 0);
  while (others.FindNext("guch") >= 0) {
    const uint8_t* r = others.GetRecord();
    if (!r || r[record::kLength] == 0) break;
    // The grabbed symbol has moved already and must be passed over, or it would shift twice; it
    // moves whether or not it is selected.
    if (others.offset() != offset_ && (r[record::kFlags] & record::kSelected)) moveOne(others);
  }
  return 1;
}

int CChordSymbolDrag::ButtonUp() {
  const int was = IsActive() ? 1 : 0;
  score_ = nullptr;
  startTop_ = 0;
  offset_ = -1;
  rect_ = RECT{};
  return was;
}

// ---- Lyric band drag ----

int CLyricLineDrag::ButtonDown(CScoreEngine* score, int x, int y) {
  if (!score || !LeftButtonDown() || !(Mode() & (kEditShape | kSelectionBit))) return 0;
  ScoreHeader* header = score->Header();
  uint8_t* stream = CursorStream(header, 0);
  const ShortRect* staff = CursorGetStaffRect(header, 0);
  if (!stream || !staff || !context_.Setup(*score, 0, nullptr)) return 0;
  bool hasLyric = false;
  CRecordCursor column(score, 0, 0);
  // A staff whose columns hold no lyric has no band to grab.
  while (!hasLyric && column.FindNext("vrte") >= 0) {
    const uint8_t* r = column.GetRecord();
    if (!r || r[record::kLength] == 0) break;
    hasLyric = Get16(r, column::kLyric) != 0;
  }
  if (!hasLyric) return 0;
  const int offset = GetLyricOffset(*score, 0);
  const int h = staff->bottom - staff->top;
  const RECT band{staff->left, staff->top + offset, staff->right, staff->top + offset + h};
  const POINT p{x, y};
  if (!PtInRect(band, p)) return 0;
  // The press itself stores the offset, so a place worked out by GetLyricOffset becomes the
  // staff's own value before any move.
  Put16(stream, stream::kKeptValue, static_cast<int16_t>(offset));
  score_ = score;
  startOffset_ = offset;
  startX_ = x;
  startY_ = y;
  return 1;
}

int CLyricLineDrag::MouseMove(int x, int y) {
  (void)x;
  if (!IsActive() || y == startY_) return 0;
  ScoreHeader* header = score_->Header();
  uint8_t* stream = CursorStream(header, 0);
  RECT staff{}, spacing{};
  if (!stream || !GetStaffSpacing(*score_, 0, &staff, &spacing)) return 0;
  const int room = std::max(spacing.bottom - staff.top, 1);
  // Zero is kept out because GetLyricOffset reads it as no stored value. With room 150, a start of
  // 60 moved down by 200 stops at 150.
  const int offset = std::clamp(startOffset_ + (y - startY_), 1, room);
  if (offset == Get16(stream, stream::kKeptValue)) return 0;
  Put16(stream, stream::kKeptValue, static_cast<int16_t>(offset));
  return 1;
}

int CLyricLineDrag::ButtonUp() {
  const int was = IsActive() ? 1 : 0;
  score_ = nullptr;
  startOffset_ = 0;
  return was;
}

// ---- Title block drag ----

int CHeaderDrag::ButtonDown(CScoreEngine* score, int x, int y) {
  if (!score || !LeftButtonDown() || !(Mode() & (kEditShape | kSelectionBit))) return 0;
  ScoreHeader* header = score->Header();
  const BlockCursor* row = CursorRow(header, 0);
  // The heading can be grabbed on the first page only.
  if (!row || !row->partBlock || CursorGetPageIndex(header, 0) != 0) return 0;
  const uint8_t options = row->partBlock[part_block::kHeadingOptions];
  const bool title = header->title[0] && (options & 1);
  const bool composer = header->composer[0] && (options & 2);
  if (!title && !composer) return 0;
  const uint8_t* format = CursorGetPageFormat(header, 0);
  if (!format) return 0;
  const int position = Get16(row->partBlock, part_block::kHeadingY);
  // The target is a fixed band 200 high between the page margins, starting at the stored heading
  // position, not the box of the text.
  const RECT hit{Get16(format, page_format::kLeftMargin), position,
                 GetU16(format, page_format::kWidth) - Get16(format, page_format::kRightMargin), position + 200};
  const POINT p{x, y};
  if (!PtInRect(hit, p)) return 0;
  score_ = score;
  startPosition_ = position;
  startX_ = x;
  startY_ = y;
  return 1;
}

int CHeaderDrag::MouseMove(int x, int y) {
  (void)x;
  if (!IsActive() || y == startY_) return 0;
  const BlockCursor* row = CursorRow(score_->Header(), 0);
  if (!row || !row->partBlock) return 0;
  Put16(row->partBlock, part_block::kHeadingY, static_cast<int16_t>(startPosition_ + (y - startY_)));
  return 1;
}

int CHeaderDrag::ButtonUp() {
  const int was = IsActive() ? 1 : 0;
  score_ = nullptr;
  startPosition_ = kIdle;
  return was;
}

// ---- Note and rest drag ----

void CSymbolDrag::Clear() {
  score_ = nullptr;
  stem_ = -1;
  note_ = 0;
  startValue_ = 0;
  group_ = false;
  symbol_ = 0;
  rect_ = RECT{};
  stepDelta_ = 0;
  ties_.clear();
  staves_.clear();
}

// Takes one of two paths. An unselected rest or note is dragged alone; a press on a selected stem
// or one of its notes drags the selected notes and rests that Collect finds in the system. note_
// stays 0 for a lone rest, which is how MouseMove and ButtonUp tell it from a note.
int CSymbolDrag::ButtonDown(CScoreEngine* score, int x, int y) {
  const uint32_t mode = Mode();
  if (!score || !LeftButtonDown() || !(mode & kChange)) return 0;
  ScoreHeader* header = score->Header();
  if (!context_.Setup(*score, 0, nullptr)) return 0;
  const ShortPoint at{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  int note = StaffFindNoteAtPoint(header, at);
  int stem = -1;
  if (note >= 0) {
    const StaffSlot* slot = CursorSlot(header, 0);
    stem = slot ? slot->stem : -1;
  } else {
    stem = StaffFindStemAtPoint(header, 0, at);
    note = 0;
  }
  const uint8_t* s = stem >= 0 ? score->RecordAt(0, stem) : nullptr;
  if (!s || !TagIs(s, "stem")) return 0;
  const bool selected = s[record::kFlags] & record::kSelected;
  const uint8_t* stream = CursorStream(header, 0);
  if (!selected) {
    if (StemNoteCount(s) == 0) {
      if (!(mode & kSelectionBit)) return 0;
      symbol_ = DurationSymbol(s[stem::kDuration], true);
      const RECT extent = ExtentOf(s);
      startValue_ = extent.top ? extent.top : -0x10000;
      rect_ = OnPage(extent, stream, 0);
      note_ = 0;
    } else {
      // A note can also be dragged without the selection bit when the tool's flag allows it; a
      // rest cannot.
      if (!(mode & kSelectionBit) && !(PaletteState().ToolFlags(kClusterTool) & 0x20)) return 0;
      // A press that hits the stem but no head leaves note at 0 and starts nothing.
      const uint8_t* n = note > 0 ? score->RecordAt(0, note) : nullptr;
      if (!n) return 0;
      symbol_ = DurationSymbol(s[stem::kDuration], false);
      startValue_ = n[note::kStep];
      note_ = note;
      if (n[note::kFlags] & (note::kOnStaffBelow | note::kOnStaffAbove)) {
        // The head stands on the neighbouring staff: its geometry comes from there.
        CCursorGuard guard(score, 3, false);
        score->CopyCursorPosition(3, 0, kDepthStaff);
        const int index = CursorGetStaffIndex(header, 3) + ((n[note::kFlags] & note::kOnStaffBelow) ? 1 : -1);
        score->LeaveToDepth(3, kDepthSystem);
        // context_ stays on that staff for the whole drag, so MouseMove turns y into a step with
        // the height and origin of the staff the head stands on.
        if (score->EnterStaff(3, index)) context_.Setup(*score, 3, nullptr);
      }
      const POINT head = CalcNoteHeadPoint(n, s, context_);
      RECT r{head.x, 0, 0, 0};
      CalcNoteHeadRect(n, symbol_, &r, context_);
      OffsetRect(&r, context_.scoreOriginX, context_.scoreOriginY);
      rect_ = r;
    }
    score_ = score;
    stem_ = stem;
    startX_ = x;
    startY_ = y;
    return 1;
  }
  if (!(mode & kSelectionBit)) return 0;
  score_ = score;
  stem_ = stem;
  note_ = note;
  group_ = true;
  startX_ = x;
  startY_ = y;
  startStaff_ = CursorGetStaffIndex(header, 0);
  Collect();
  bool any = false;
  for (const StaffEntry& e : staves_) any = any || !e.rests.empty() || !e.notes.empty();
  if (!any) {
    Clear();
    return 0;
  }
  startValue_ = 1;
  // Opened only once there is something to drag, so the early return above has no step to close;
  // ButtonUp ends it.
  score->BeginUndoStep(kUndoSystem);
  return 1;
}

// Walks the system with row 3 and records, for each staff it takes, the selected rests and the
// notes of selected stems as they stand before the drag. notes, steps and heads run in parallel:
// index i is the same note in all three. Nothing is edited during the walk, so the raw stem
// pointer stays usable.
void CSymbolDrag::Collect() {
  ScoreHeader* header = score_->Header();
  CCursorGuard guard(score_, 3, false);
  score_->CopyCursorPosition(3, 0, kDepthSystem);
  const int count = std::min(CursorGetStaffCount(header, 3), kMaxStaves);
  int ties = 0;
  for (int i = 0; i < count; ++i) {
    score_->LeaveToDepth(3, kDepthSystem);
    if (!score_->EnterStaff(3, i)) continue;
    const uint8_t* stream = CursorStream(header, 3);
    if (!stream || !(stream[stream::kFlags] & 0x80)) continue;
    StaffEntry entry;
    entry.staff = i;
    entry.context.Setup(*score_, 3, nullptr);
    const uint8_t* lastStem = nullptr;
    int lastStemOffset = -1;
    CRecordCursor cursor(score_, 3, -1);
    while (cursor.Next() >= 0) {
      const uint8_t* r = cursor.GetRecord();
      if (!r || r[record::kLength] == 0) break;
      if (TagIs(r, "stem")) {
        // An unselected stem clears lastStem, which drops the notes after it until the next
        // selected stem.
        lastStem = (r[record::kFlags] & record::kSelected) ? r : nullptr;
        lastStemOffset = cursor.offset();
        if (lastStem && StemNoteCount(r) == 0 && static_cast<int>(entry.rests.size()) < kMaxRests)
          entry.rests.push_back(cursor.offset());
      } else if (TagIs(r, "not~") && lastStem) {
        if (static_cast<int>(entry.notes.size()) < kMaxNotes) {
          entry.notes.emplace_back(lastStemOffset, cursor.offset());
          entry.steps.push_back(r[note::kStep]);
          entry.heads.push_back(CalcNoteHeadPoint(r, lastStem, entry.context));
        }
      } else if (TagIs(r, "tieb") && lastStem && ties < kMaxTies && !entry.notes.empty() &&
                 entry.notes.back().first == lastStemOffset) {
        ties_.push_back(TieEntry{Get16(r, 16), entry.heads.back(), entry.steps.back(), i, false});
        ++ties;
      } else if (TagIs(r, "tie-")) {
        for (TieEntry& t : ties_)
          if (t.id == Get16(r, 16)) t.endDragged = true;
      }
    }
    staves_.push_back(std::move(entry));
  }
}

int CSymbolDrag::MouseMove(int x, int y) {
  (void)x;
  if (!IsActive() || y == startY_) return 0;
  ScoreHeader* header = score_->Header();
  const int grow = context_.lineSpacing[CStaffContext::kScore];
  if (!group_) {
    uint8_t* s = score_->RecordAt(0, stem_);
    if (!s) return 0;
    if (note_ <= 0) {
      CRecordCursor cursor(score_, 0, stem_);
      RECT extent = ExtentOf(s);
      const int top = (startValue_ == -0x10000 ? 0 : startValue_) + (y - startY_);
      OffsetRect(&extent, 0, top - extent.top);
      cursor.SetExtent(extent, Get16(s, record::kXOffset));
      Join(&rect_, OnPage(extent, cursor.GetStream(), grow));
      return 1;
    }
    uint8_t* n = score_->RecordAt(0, note_);
    if (!n) return 0;
    const int h = context_.height[CStaffContext::kScore];
    // The head follows the pointer itself rather than the distance from the press.
    const int step = StepFromY(h, y - context_.scoreOriginY);
    // A step must fit the record's single byte; outside 0 to 255 the note keeps its last step.
    if (step == n[note::kStep] || step < 0 || step > 255) return 0;
    n[note::kStep] = static_cast<uint8_t>(step);
    const POINT head = CalcNoteHeadPoint(n, s, context_);
    RECT r{head.x, 0, 0, 0};
    CalcNoteHeadRect(n, symbol_, &r, context_);
    OffsetRect(&r, context_.scoreOriginX, context_.scoreOriginY);
    if (n[note::kAccidental] > 3) r.left -= grow;
    // Each dot adds 16 percent of the staff height, rounded: with h 32, (512 + 50) / 100 gives 5,
    // so a dot value of 2 widens the area by 10.
    r.right += (s[stem::kDots] & stem::kDotMask) * ((h * 16 + 50) / 100);
    Join(&rect_, r);
    return 1;
  }
  // Group: the step delta from the starting staff, rests by each staff's share.
  const StaffEntry* first = nullptr;
  for (const StaffEntry& e : staves_)
    if (e.staff == startStaff_) first = &e;
  const CStaffContext& base = first ? first->context : context_;
  const int baseHeight = std::max(base.height[CStaffContext::kScore], 1);
  // delta is the whole step travel since the press, and stepDelta_ the part already applied: 3
  // against 2 leaves a change of 1.
  const int delta = StepFromY(baseHeight, y - startY_) - 136;
  const int change = delta - stepDelta_;
  CCursorGuard guard(score_, 3, false);
  score_->CopyCursorPosition(3, 0, kDepthSystem);
  bool moved = false;
  for (StaffEntry& e : staves_) {
    score_->LeaveToDepth(3, kDepthSystem);
    if (!score_->EnterStaff(3, e.staff)) continue;
    const int h = e.context.height[CStaffContext::kScore];
    // Rests move by distance, scaled to their staff: 10 units on a base staff 40 high become 5 on
    // one 20 high. e.applied is the part already given.
    const int share = static_cast<int>(std::lround(static_cast<double>(y - startY_) * h / baseHeight));
    const int dy = share - e.applied;
    for (const int rest : e.rests) {
      CRecordCursor cursor(score_, 3, rest);
      uint8_t* r = cursor.GetRecord();
      if (!r || dy == 0) continue;
      RECT extent = ExtentOf(r);
      OffsetRect(&extent, 0, dy);
      cursor.SetExtent(extent, Get16(r, record::kXOffset));
      Join(&rect_, OnPage(extent, cursor.GetStream(), grow));
      moved = true;
    }
    e.applied = share;
    if (change != 0) {
      for (const auto& [stem, n] : e.notes) {
        uint8_t* r = score_->RecordAt(3, n);
        if (!r) continue;
        // This is a preview; ButtonUp starts again from the saved steps.
        r[note::kStep] = static_cast<uint8_t>(std::clamp(r[note::kStep] + change, 0, 255));
        const uint8_t* s = score_->RecordAt(3, stem);
        const POINT head = s ? CalcNoteHeadPoint(r, s, e.context) : POINT{};
        RECT box{head.x, 0, 0, 0};
        CalcNoteHeadRect(r, kGlyphHeadBlack, &box, e.context);
        OffsetRect(&box, e.context.scoreOriginX, e.context.scoreOriginY);
        Join(&rect_, box);
        moved = true;
      }
    }
  }
  (void)header;
  stepDelta_ = delta;
  return moved ? 1 : 0;
}

// Moving a tied note takes its tie away; a tie whose two notes both moved is joined again at its
// start note's new place.
void CSymbolDrag::RejoinTies() {
  CCursorGuard guard(score_, 0, false);
  for (const TieEntry& tie : ties_) {
    if (!tie.endDragged) continue;
    const StaffEntry* entry = nullptr;
    for (const StaffEntry& e : staves_)
      if (e.staff == tie.staff) entry = &e;
    if (!entry) continue;
    score_->LeaveToDepth(0, kDepthSystem);
    if (!score_->EnterStaff(0, tie.staff)) continue;
    // A step is an eighth of the staff height, rounded and at least 1: 32 gives 36 / 8 = 4.
    const int step = std::max((entry->context.height[CStaffContext::kScore] + 4) / 8, 1);
    CNoteAddress start;
    // The saved head is from before the drag, so the travel is added here: head y 50 with origin
    // 200, a delta of 3 and a step of 4 gives 238.
    if (!start.FromPoint(score_, 0, tie.head.x + entry->context.scoreOriginX,
                         tie.head.y + entry->context.scoreOriginY - stepDelta_ * step))
      continue;
    int out[3];
    score_->TieNotes(start, nullptr, 1, out, true);
  }
}

// Ends the drag and returns -1 when none was running, 1 for a single symbol and 0 for a group.
int CSymbolDrag::ButtonUp() {
  if (!IsActive()) return -1;
  ScoreHeader* header = score_->Header();
  if (!group_) {
    // A single note gets its starting step back, so what MouseMove wrote does not outlast the
    // drag.
    if (note_ > 0)
      if (uint8_t* n = score_->RecordAt(0, note_)) n[note::kStep] = static_cast<uint8_t>(startValue_);
    score_->SetChordPositionAt(0, stem_);
    Clear();
    return 1;
  }
  {
    CCursorGuard guard(score_, 0, false);
    const uint32_t system = score_->GetStaffAddress(0);
    (void)system;
    for (StaffEntry& e : staves_) {
      if (e.notes.empty() || stepDelta_ == 0) continue;
      score_->LeaveToDepth(0, kDepthSystem);
      if (!score_->EnterStaff(0, e.staff)) continue;
      // Each note back to its start, then moved through the model by the step delta.
      for (size_t i = e.notes.size(); i-- > 0;) {
        if (uint8_t* n = score_->RecordAt(0, e.notes[i].second)) n[note::kStep] = static_cast<uint8_t>(e.steps[i]);
      }
      const int step = std::max((e.context.height[CStaffContext::kScore] + 4) / 8, 1);
      // StaffMoveNoteAtPoint is given points, not offsets, so the staff's notes must all stand at
      // their saved steps before the first one moves. A positive delta is subtracted because y
      // grows downward.
      for (size_t i = 0; i < e.notes.size(); ++i) {
        const POINT head{e.heads[i].x + e.context.scoreOriginX, e.heads[i].y + e.context.scoreOriginY};
        const ShortPoint from{static_cast<int16_t>(head.x), static_cast<int16_t>(head.y)};
        const ShortPoint to{static_cast<int16_t>(head.x), static_cast<int16_t>(head.y - stepDelta_ * step)};
        StaffMoveNoteAtPoint(header, from, to);
      }
      score_->RelayoutStaffChords(false, 1, 0);
    }
  }
  score_->SetChordPositionAt(0, stem_);
  // Ties are joined after the notes have reached their new places and before the undo step closes,
  // so both belong to one step.
  if (stepDelta_ != 0) RejoinTies();
  score_->EndUndoStep(stepDelta_ != 0 ? 1 : 0);
  Clear();
  return 0;
}
