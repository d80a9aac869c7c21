// Stem extents from their rest or note heads, and the hit test of note heads.
#include <algorithm>
#include <cstring>

#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_edit_support.h"
#include "score/model/chord_group.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/score.h"

using namespace chord_edit;

namespace {

// Stands in for the duration code wherever bit 0x80 of the duration byte is set, so the lower bits
// do not affect the metrics asked for or the rest placement.
constexpr int kMeasureRestCode = 128;

// Step 136 lies at y 0 and each lower step moves down half a space, rounded by adding half the
// divisor. With height 32 and 4 spaces, step 134 gives (2 * 32 + 4) / 8 = 8, one full space. A
// space count of zero or less is read as 4, which also keeps the divisor from being zero.
int StepY(const StemSymbolMetrics& m, int step) {
  const int spaces = m.spaces > 0 ? m.spaces : 4;
  return ((136 - step) * m.height + spaces) / (2 * spaces);
}

// Vertical distance from the row's staff to the neighbouring staff a cross-staff note sits on.
int CrossStaffShift(ScoreHeader* header, int row, const uint8_t* note) {
  const int side = (note[note::kFlags] & kNoteOnStaffBelow) ? 1 : (note[note::kFlags] & kNoteOnStaffAbove) ? -1 : 0;
  if (!side) return 0;
  const int top = StreamRect(CursorStream(header, row))->top;
  // Row 3 serves as a scratch cursor to look at the neighbouring staff, so the row being laid out
  // keeps its own position. The saved position is put back only when row 3 stood at least at staff
  // depth; otherwise the row is simply left outside the part.
  CursorPosition saved;
  CursorSavePosition(header, 3, &saved);
  const uint16_t depth = header->rows[3].depth;
  int shift = 0;
  if (CursorCopyPosition(header, row, 3) == 1 && CursorEnterStaff(header, 3, side > 0 ? kNextIndex : -1))
    shift = StreamRect(CursorStream(header, 3))->top - top;
  CursorLeavePart(header, 3);
  if (depth >= kDepthStaff) CursorRestorePosition(header, 3, &saved);
  return shift;
}

// Head rectangle of a note at a reference x, in staff coordinates: right of the x only when the
// note says so (bit 7), as the head is drawn; a note that gives no side stands left of it.
ShortRect HeadRect(ScoreHeader* header, int row, const uint8_t* note, int x, const StemSymbolMetrics& m) {
  ShortRect r;
  // The head is centred on the y of its step, then moved by the distance to the staff it is drawn
  // on.
  const int top = StepY(m, note[note::kStep]) - (m.headHeight >> 1) + CrossStaffShift(header, row, note);
  if (note[note::kFlags] & kNoteHeadRight)
    r.Assign(x, top, x + m.headWidth, top + m.headHeight);
  else
    r.Assign(x - m.headWidth, top, x, top + m.headHeight);
  return r;
}

bool Metrics(ScoreHeader* header, int row, const uint8_t* stem, bool grace, StemSymbolMetrics* m) {
  const int code = (stem[stem::kDuration] & 0x80) ? kMeasureRestCode : stem[stem::kDuration];
  return StoreChordEditing(header).StemMetrics(header, row, code, grace, m);
}

}  // namespace

// Rebuilds the extent of the stem under the cursor around reference x and returns its offset, or
// -1 when the owner is no column, the record is no stem or the metrics fail. A stem without notes
// is laid out as a rest; with notes, the head rectangles are united first and the stem line and
// flag are added after.
int CStemCursor::LayoutStem(int x, int mode, int columnOffset, int referenceStep) {
  if (private_ || !score_) return -1;
  ScoreHeader* header = score_->Bind();
  const int column = columnOffset == -1 ? FindOwningChord() : columnOffset;
  const int kind = KindAt(header, row_, column);
  uint8_t* stem = GetRecordIf("stem", stem::kSize);
  if (!IsColumnKind(kind) || !stem) return -1;
  const bool grace = kind == kKindGrcn;
  StemSymbolMetrics m;
  if (!Metrics(header, row_, stem, grace, &m)) return -1;
  ShortRect* e = record::Extent(stem);
  const int notes = StemNoteCount(stem);
  if (notes == 0) {
    const int code = (stem[stem::kDuration] & 0x80) ? kMeasureRestCode : stem[stem::kDuration];
    const int w = m.restWidth, h = m.restHeight;
    int y = e->top;
    // The condition holds only while the rest overlaps the staff vertically. A rest moved wholly
    // above or below keeps its y; one that overlaps snaps to its fixed line.
    if (code == 2 && -h < y && y < m.height) y = m.lineSpacing;
    if (code == 3 && -h < y && y < m.height) y = m.lineThickness + 2 * m.lineSpacing - h;
    if (code == kMeasureRestCode) y = -2 * m.lineSpacing;
    e->Assign(x, y, x + w, y + h);
    // The measure rest replaces the bottom just assigned from y + h, so its extent is not simply
    // the symbol's height.
    if (code == kMeasureRestCode) e->bottom = static_cast<int16_t>((h + m.height) >> 1);
  } else {
    const bool up = stem[stem::kFlags] & kStemUp;
    // Heads without the right-side bit end at hx. At x 100 with head width 10, an up stem gives hx
    // 110 and such a head spans 100 to 110; a down stem gives 90 to 100. FindHead repeats this
    // shift, so the two must change together.
    const int hx = x + (up ? m.headWidth : 0);
    // Mode 5 resets only left and right. Top and bottom keep their earlier values, which is why
    // the stem length is not added again below.
    if (mode == 5) {
      e->left = 0x7FFF;
      e->right = -0x8000;
    } else {
      e->ResetForUnion();
    }
    const uint8_t* last = nullptr;
    for (int note : StemNotes(header, row_, offset_)) {
      last = RecordAt(header, row_, note);
      e->Include(HeadRect(header, row_, last, hx, m));
    }
    if ((stem[stem::kDuration] & 0x7F) > 2) {
      if (mode != 5) {
        // The length is 90 percent of the staff height, 45 for grace stems, rounded, less half a
        // head. Height 32 and head height 8 give 29 - 4 = 25, or 14 - 4 = 10 for grace. Each flag
        // symbol above 15 adds half a line spacing.
        int length = ((grace ? 45 : 90) * m.height + 50) / 100 - (m.headHeight >> 1);
        if (!grace && (stem[stem::kFlags] & kStemFlagsDrawn) && m.flagSymbol > 15)
          length += (m.flagSymbol - 15) * (m.lineSpacing >> 1);
        if (up)
          e->top = static_cast<int16_t>(e->top - length);
        else if (stem[stem::kFlags] & kStemDown)
          e->bottom = static_cast<int16_t>(e->bottom + length);
      }
      if (!(stem[stem::kFlags] & kStemFlagsDrawn) || m.flagSymbol < 0) {
        e->right = static_cast<int16_t>(e->right + m.lineThickness);
      } else {
        // The distance from the last note's step to the reference step decides how much flag width
        // the extent takes: none for 0 or -1, half for 1, otherwise all of it.
        const int r = referenceStep - (last ? last[note::kStep] : 0);
        if (r == 0 || r == -1)
          e->right = static_cast<int16_t>(hx + m.lineThickness);
        else if (r == 1)
          e->right = static_cast<int16_t>(hx + m.flagWidth / 2 + m.lineThickness);
        else
          e->right = static_cast<int16_t>(std::max<int>(e->right, hx + m.flagWidth) + m.lineThickness);
      }
    }
  }
  // Heads may reach left of the reference x, so the distance from the left edge is stored along
  // with the extent.
  Put16(stem, record::kXOffset, x - e->left);
  return offset_;
}

namespace {

struct NoteHit {
  int column = -1, stem = -1, note = -1;
};

// The note head under a page point of the row's staff.
NoteHit FindHead(ScoreHeader* header, int row, int px, int py, bool columnsOnly) {
  uint8_t* s = header ? CursorStream(header, row) : nullptr;
  if (!s) return {};
  // Record extents are relative to the staff's rectangle, so the page point is converted once
  // before any test.
  const ShortPoint p{static_cast<int16_t>(px - StreamRect(s)->left), static_cast<int16_t>(py - StreamRect(s)->top)};
  int hit = -1, at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at < StreamSendOffset(s); rec = StreamStepRecord(s, &at)) {
    // The first matching record in stream order wins.
    if (!RecordIsContinuation(rec) && !RecordIsSpanEnd(rec) && ShortRectContainsPoint(record::Extent(rec), p)) {
      hit = at;
      break;
    }
  }
  const int kind = KindAt(header, row, hit);
  int column = -1;
  if (IsColumnKind(kind)) {
    column = hit;
  } else if (!columnsOnly && (kind == kKindTieb || kind == kKindTieEnd || kind == kKindSlur ||
                              kind == kKindSlurEnd || kind == kKindBeam)) {
    column = CursorSlot(header, row)->chord;
    const uint8_t* rec = RecordAt(header, row, column);
    if (rec && IsColumnKind(RecordGetKind(rec)) && p.x > record::Extent(rec)->right) {
      int next = AfterGroup(header, row, column);
      while (KindAt(header, row, next) >= 0 && KindAt(header, row, next) != kKindVrte) next = NextRecord(header, row, next);
      column = next;
    }
    rec = RecordAt(header, row, column);
    if (!rec || !IsColumnKind(RecordGetKind(rec)) || !ShortRectContainsPoint(record::Extent(rec), p)) return {};
  } else {
    return {};
  }
  const bool grace = KindAt(header, row, column) == kKindGrcn;
  for (int stem : ColumnStems(header, row, column)) {
    const uint8_t* rec = RecordAt(header, row, stem);
    StemSymbolMetrics m;
    if (!Metrics(header, row, rec, grace, &m)) return {};
    const int x = RecordGetX(rec) + ((rec[stem::kFlags] & kStemUp) ? m.headWidth : 0);
    for (int note : StemNotes(header, row, stem)) {
      const ShortRect r = HeadRect(header, row, RecordAt(header, row, note), x, m);
      if (ShortRectContainsPoint(&r, p)) return {column, stem, note};
    }
  }
  return {};
}

}  // namespace

// The slot's stem and note change only on a hit; a miss leaves the earlier selection in place.
int StaffFindNoteHeadAtPoint(ScoreHeader* header, int row, ShortPoint page) {
  const NoteHit hit = FindHead(header, row, page.x, page.y, false);
  if (hit.note < 0) return -1;
  SetSlotStem(header, row, hit.column, hit.stem);
  CursorSlot(header, row)->note = static_cast<int16_t>(hit.note);
  return hit.note;
}

int CStemCursor::FindNoteAtPoint(int x, int y) {
  if (!score_) return -1;
  ScoreHeader* header = score_->Bind();
  const NoteHit hit = FindHead(header, row_, x, y, false);
  if (hit.note < 0) return -1;
  // The found offsets are meaningful to row 0 only when both rows stand in the same stream, so
  // otherwise its slot is left alone.
  if (CursorStream(header, 0) == CursorStream(header, row_)) {
    SetSlotStem(header, 0, hit.column, hit.stem);
    CursorSlot(header, 0)->note = static_cast<int16_t>(hit.note);
  }
  return hit.note;
}

// Accepts only points that hit a column directly, and leaves the slots unchanged.
int CStemCursor::GetNoteStepAtPoint(int x, int y) {
  if (!score_) return -1;
  const NoteHit hit = FindHead(score_->Bind(), row_, x, y, true);
  return hit.note < 0 ? -1 : RecordAt(score_->Bind(), row_, hit.note)[note::kStep];
}
