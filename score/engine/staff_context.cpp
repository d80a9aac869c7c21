/*
 * Works out the measures of a staff and uses them to convert, draw and place things on it. The
 * arrays hold score units at index 0 and view units at index 1, which are equal without zoom.
 * Setup reads the staff from a cursor row and passes it to SetupRect, which must have run before
 * the conversions are used. The free functions below it place note heads and stems and write
 * record extents.
 */
#include "score/engine/staff_context.h"

#include <algorithm>

#include "score/engine/glyph_metrics.h"
#include "score/engine/row_guard.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score.h"
#include "score/model/score_blocks.h"

// Returns false and leaves the context untouched when the row has no staff rectangle.
bool CStaffContext::Setup(ScoreHeader* header, int row, const CScaleRatio* ratio) {
  const ShortRect* rect = CursorGetStaffRect(header, row);
  if (!rect) return false;
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  const uint8_t* kinds = header ? ScoreGetStaffKindTable(header) : nullptr;
  const int index = CursorGetStaffIndex(header, row);
  // These defaults stand when the tables are absent or the staff's index or kind is out of range.
  int lines = 5, kindValue = 0;
  if (table && kinds && index >= 0 && index < static_cast<int>(staff_table::kMaxEntries)) {
    const int kind = table[staff_table::kEntries + staff_table::kEntrySize * index + staff_table::kKind];
    // The table starts with its count, of which at most 16 are used, followed by entries of six
    // bytes. Kind 2 has its line count at byte 14 and its spacing at byte 18.
    if (kind < std::min<int>(GetU16(kinds, 0), 16)) {
      lines = Get16(kinds, 2 + 6 * static_cast<size_t>(kind));
      kindValue = Get16(kinds, 6 + 6 * static_cast<size_t>(kind));
    }
  }
  if (table && index >= 0 && index < static_cast<int>(staff_table::kMaxEntries))
    staffFlag = table[staff_table::kEntries + staff_table::kEntrySize * index + staff_table::kFlag] != 0;
  const BlockCursor* mine = CursorRow(header, row);
  const BlockCursor* first = CursorRow(header, 0);
  // True when this row and row 0 stand on the same staff of the same system, page and part.
  activeStaff = first && mine && first->depth >= kDepthStaff && mine->part == first->part &&
                mine->page == first->page && mine->system == first->system && mine->staff == first->staff;
  SetupRect(rect->left, rect->top, rect->right, rect->bottom, lines, kindValue, ratio);
  return true;
}

bool CStaffContext::Setup(CScore& score, int row, const CScaleRatio* ratio) {
  return Setup(score.Bind(), row, ratio);
}

void CStaffContext::SetupRect(int left, int top, int right, int bottom, int lines, int kindSpacingValue,
                              const CScaleRatio* ratio) {
  lineCount = lines;
  // At least 1, since it is a divisor below; a staff of one line counts as one space.
  spaceCount = std::max(lines - 1, 1);
  scoreOriginX = viewOriginX = left;
  scoreOriginY = viewOriginY = top;
  width[0] = width[1] = right - left;
  height[0] = height[1] = bottom - top;
  // Rounded to the nearest unit: a height of 98 over 4 spaces gives (98 + 2) / 4 = 25.
  lineSpacing[0] = lineSpacing[1] = (height[0] + spaceCount / 2) / spaceCount;
  kindSpacing[0] = kindSpacing[1] = kindSpacingValue ? kindSpacingValue : lineSpacing[0];
  lineThickness[0] = lineThickness[1] =
      ((kindSpacingValue != 0 ? kindSpacingValue * spaceCount : height[0]) + 16) / 32;
  // Only the pointer is kept, so the ratio must outlive the context.
  zoom = ratio;
  if (!IsZoomed()) return;
  const POINT origin = zoom->ScalePoint(left, top);
  viewOriginX = origin.x;
  viewOriginY = origin.y;
  lineSpacing[1] = zoom->Scale(lineSpacing[0]);
  width[1] = zoom->Scale(width[0]);
  // Built from the rounded spacing instead of scaling the height, so the lines stay evenly spaced:
  // a spacing of 13 over 4 spaces gives 52.
  height[1] = spaceCount * lineSpacing[1];
  lineThickness[1] = std::max(zoom->Scale(lineThickness[0]), 1);
  kindSpacing[1] = zoom->Scale(kindSpacing[0]);
}

int CStaffContext::GetStepY(int step, int unit) const {
  // Step 136 is the top line, and each step down adds half a space. With height 100 and 4 spaces,
  // step 128 gives 804 / 8 = 100, the bottom line. The result is relative to the staff's top.
  return ((136 - step) * height[unit & 1] + spaceCount) / (2 * spaceCount);
}

int CStaffContext::MapYToStaff(int viewY) const {
  if (lineSpacing[1] == 0) return scoreOriginY;
  return (viewY - viewOriginY) * height[0] / (4 * lineSpacing[1]) + scoreOriginY;
}

int CStaffContext::ScaleY(int v) const {
  if (height[0] == 0) return v;
  // Adding half the divisor rounds: 25 on a staff scaled from 100 to 52 gives 1350 / 100 = 13.
  return (v * height[1] + height[0] / 2) / height[0];
}

POINT CStaffContext::ScalePoint(int x, int y) const { return POINT{ScaleX(x), ScaleY(y)}; }

POINT CStaffContext::ScalePackedPoint(int32_t v) const {
  // x is the signed low word and y the signed high word, so 0xFFF60014 is x 20, y -10.
  return ScalePoint(static_cast<int16_t>(v & 0xFFFF), v >> 16);
}

RECT CStaffContext::ScaleRect(const RECT& r) const {
  if (!IsZoomed()) return r;
  // Vertical values go through ScaleY so that they agree with the rounded staff height.
  return RECT{zoom->Scale(r.left), ScaleY(r.top), zoom->Scale(r.right), ScaleY(r.bottom)};
}

void CStaffContext::DrawLine(DrawContext* dc, int x1, int y1, int x2, int y2) const {
  dc->MoveTo(x1 + viewOriginX, y1 + viewOriginY);
  dc->LineTo(x2 + viewOriginX, y2 + viewOriginY);
}

void CStaffContext::LineTo(DrawContext* dc, int x, int y) const { dc->LineTo(x + viewOriginX, y + viewOriginY); }

void CStaffContext::FillRect(DrawContext* dc, const RECT& r, COLORREF color) const {
  DcBrush brush(color);
  DcPen pen(PS_SOLID, 0, color);
  const DcBrush* oldBrush = dc->SelectBrush(&brush);
  const DcPen* oldPen = dc->SelectPen(&pen);
  dc->Rectangle(r.left + viewOriginX, r.top + viewOriginY, r.right + viewOriginX, r.bottom + viewOriginY);
  // The old brush and pen go back in before the local ones are destroyed at the end of the
  // function.
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
}

void DrawLedgerLine(DrawContext* dc, const CStaffContext& ctx, const RECT& span, int step, COLORREF color, int dx,
                    int dy) {
  const int s = ctx.lineSpacing[1];
  // Halving drops an odd step: 126 and 125 both give 5 spaces below the top. Step 138 gives -1,
  // one space above it.
  const int top = ((136 - step) >> 1) * s;
  const RECT r{span.left - (s >> 1) + dx, top + dy, span.right + (s >> 1) + dx, top + ctx.lineThickness[1] + dy};
  ctx.FillRect(dc, r, color);
}

// rect->left is an input, the x at which the head is attached; all four sides are then written.
void CalcNoteHeadRect(const uint8_t* note, int symbol, RECT* rect, const CStaffContext& ctx) {
  const SIZE size = GetScaledGlyphSize(symbol, ctx.height[0]);
  const int x = rect->left;
  rect->top = ctx.GetStepY(note[note::kStep], 0) - (size.cy >> 1);
  rect->bottom = rect->top + size.cy;
  // Right of the x only when the note says so (bit 7), as the head is drawn.
  if (note[note::kFlags] & note::kHeadRight) {
    rect->left = x;
    rect->right = x + size.cx;
  } else {
    rect->right = x;
    rect->left = x - size.cx;
  }
}

POINT CalcNoteHeadPoint(const uint8_t* note, const uint8_t* stem, const CStaffContext& ctx) {
  const int w = ScaleGlyphSize(GetGlyphWidth(kGlyphHeadBlack), ctx.height[0]);
  int x = StemGetX(stem, w, nullptr) - (w >> 1);
  if (note[note::kFlags] & 0x80) x += ctx.lineSpacing[0];
  return POINT{x, ctx.GetStepY(note[note::kStep], 0)};
}

// The amount is added after scaling, so it must already be in the units of the result. With offset
// 5, extent 100 and amount 12, a stem with flag 0x08 gives 117 without a context, and one without
// the flag 105.
int StemGetX(const uint8_t* stem, int amount, const CStaffContext* ctx) {
  int x = Get16(stem, record::kXOffset) + Get16(stem, record::kExtent);
  if (ctx) x = ctx->ScaleX(x);
  if (stem[stem::kFlags] & 0x08) x += amount;
  return x;
}

int StemApplyFlagOffset(const uint8_t* stem, int a, int b) { return (stem[stem::kFlags] & 0x08) ? a + b : a; }

bool StemHasMarks(const uint8_t* stem) {
  return stem[stem::kArticulations] || stem[stem::kMordent] || stem[stem::kInvertedMordent] || stem[stem::kTurn] || stem[stem::kFermataBowing];
}

void RecordSetShortRect(uint8_t* record, const RECT& r) {
  Put16(record, record::kExtent, r.left);
  Put16(record, record::kExtent + 2, r.top);
  Put16(record, record::kExtent + 4, r.right);
  Put16(record, record::kExtent + 6, r.bottom);
}

void RecordSetRectAndSide(uint8_t* record, const RECT& r, int bits) {
  if (record[3] == '~') return;
  RecordSetShortRect(record, r);
  // Replaces the high four bits and keeps the low ones: 0x30 over 0x15 gives 0x35. The bits passed
  // in must have their low half clear.
  record[beam::kLevelSlope] = static_cast<uint8_t>(bits | (record[beam::kLevelSlope] & 0x0F));
}

void RecordSetAnchor(uint8_t* record, int x, int y, int ox, int oy, int xOffset) {
  // The extent becomes a single point, with left equal to right and top equal to bottom.
  RecordSetShortRect(record, RECT{x - ox, y - oy, x - ox, y - oy});
  Put16(record, record::kXOffset, xOffset);
}

// Gives the distance from this staff's top to that of the next one (bit 0x10 set) or the previous
// one. Tops of 200 and 350 give 150. The result is 0 when there is no such staff.
int NeighbourStaffOffset(ScoreHeader* header, int row, int bits) {
  CStaffContext own, other;
  if (!own.Setup(header, row, nullptr)) return 0;
  // The neighbour is entered on another row, so the caller's row keeps its position.
  const int scratch = row == 3 ? 2 : 3;
  RowGuard guard(header, scratch);
  const int staff = CursorGetStaffIndex(header, row) + ((bits & 0x10) ? 1 : -1);
  if (staff < 0 || CursorCopyPosition(header, row, scratch) != 1 || !CursorEnterStaff(header, scratch, staff) ||
      !other.Setup(header, scratch, nullptr))
    return 0;
  return other.scoreOriginY - own.scoreOriginY;
}
