/*
 * Draws a barline record in three stages: DrawBarline turns the record, its staff and the draw
 * options into plain numbers, LayoutBarline turns those into rectangles, dot positions and texts,
 * and DrawBarlineShape puts them on the device context. The layout has no device context, so the
 * size of the dot symbol is measured beforehand. A bit pattern looked up by barline type decides
 * which strokes and dots appear. Endings and measure numbers are laid out on the first staff only.
 */
#include "score/engine/barline_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "score/engine/draw_options.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_colors.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_records.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"

namespace {

constexpr int kDotSymbol = 52;
constexpr int kEndingFace = 6, kMeasureFace = 2;

struct PatternEntry {
  int type, pattern;
};
// Bits 0 and 1 ask for dots left and right of the bar; from bit 2 on, each bit inks one column,
// left to right. 0x09E has bits 1, 2, 3, 4 and 7: columns 0 to 2 and 5 are inked, 3 and 4 stay
// blank, and dots follow on the right.
constexpr PatternEntry kPatterns[] = {
    {0x81, 0x004}, {0x83, 0x024}, {0x84, 0x0E4}, {0x88, 0x09E}, {0x89, 0x0E5}, {0x8C, 0x4E7},
    {0x82, 0x01C}, {0x85, 0x09C}, {0x86, 0x026}, {0x87, 0x025}, {0x8A, 0x01F}, {0x8B, 0x027},
    {0x8E, 0x39C}, {0x8F, 0x39E}, {0x90, 0x39D}, {0x91, 0x39F}, {0x92, 0x124},
};

// Draws a music-font symbol with its black box at the point.
void DrawSymbolAt(DrawContext* dc, int symbol, POINT topLeft) {
  const uint8_t ch = GlyphCharacter(symbol);
  GLYPHMETRICS gm;
  if (!ch || !GetGlyphMetrics(dc, ch, &gm)) return;
  const uint32_t align = dc->SetTextAlign(TA_LEFT | TA_BASELINE);
  const char text[1] = {static_cast<char>(ch)};
  // TextOut takes a baseline position, so the glyph origin is taken out to put the black box
  // corner on the point: with an origin of (2, 12), point (100, 50) is drawn at (98, 62).
  dc->TextOut(topLeft.x - gm.gmptGlyphOrigin.x, topLeft.y + gm.gmptGlyphOrigin.y, std::string_view(text, 1));
  dc->SetTextAlign(align);
}

// The highest scaled top of the slurs and ties that rise above the staff over the scaled x, one
// line spacing either side.
int CurveTopOver(uint8_t* stream, const CStaffContext& ctx, int x, int spacing) {
  // INT_MAX stands for no curve; LayoutBarline tests for it before it limits the measure number.
  int top = INT_MAX;
  ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
    const int kind = RecordGetKind(rec);
    if (kind != kKindSlur && kind != kKindSlurEnd && kind != kKindTieb && kind != kKindTieEnd) return true;
    const RECT e = RecordExtent(rec);
    if (e.top < 0 && ctx.ScaleX(e.left) <= x + spacing && ctx.ScaleX(e.right) >= x - spacing)
      top = std::min(top, static_cast<int>(ctx.ScaleY(e.top)));
    return true;
  });
  return top;
}

}  // namespace

int BarlinePattern(int type) {
  for (const PatternEntry& e : kPatterns)
    if (e.type == type) return e.pattern;
  return 0x004;
}

int BarlineColumnCount(int pattern) {
  int columns = 0;
  // The highest set bit gives the width, blanks included: 0x024 has bits 2 and 5, so 4 columns
  // with only the outer two inked.
  for (int bit = 2; bit < 31; ++bit)
    if (pattern & (1 << bit)) columns = bit - 1;
  return columns;
}

int BarlineJoinBits(bool breakOption, int groupBits, int recordLeft, int staffHeight, bool firstStaff, bool lastStaff) {
  int bits = 0;
  if (breakOption) {
    bits = groupBits & 0x777 & 7;
    if (recordLeft < staffHeight) bits = 0;  // a barline at the start of a system runs through
  }
  // The outer staves have no neighbour to join, so these bits are set whatever the option says.
  if (firstStaff) bits |= barline_join::kNoJoinUp;
  if (lastStaff) bits |= barline_join::kNoJoinDown;
  return bits;
}

BarlineShape LayoutBarline(const BarlineParams& p) {
  BarlineShape shape;
  const int g = std::max(1, p.lineThickness);
  const int spacing = p.lineSpacing;
  const int pattern = BarlinePattern(p.type);
  const int columns = BarlineColumnCount(pattern);

  int x = p.x;
  // Within one spacing of the staff's end the bar is aligned so that its last column starts there:
  // width 1000, g 2 and 4 columns give x = 994, with the last column from 1000 to 1002.
  if (p.staffWidth - x < spacing) x = p.staffWidth - g * (columns - 1);

  int top = p.recordTop - spacing;
  int bottom = p.recordBottom + spacing;
  // A joined side reaches a spacing beyond the record's extent and at least to the outer staff
  // line; an unjoined side stops at that line.
  top = (p.joinBits & barline_join::kNoJoinUp) ? 0 : std::min(top, 0);
  const int bottomLine = (p.lines - 1) * spacing + g;
  if ((p.joinBits & barline_join::kNoJoinDown) || bottom < bottomLine) bottom = bottomLine;

  const int ox = p.origin.x, oy = p.origin.y;
  for (int c = 0; c < columns; ++c)
    if (pattern & (4 << c)) shape.fills.push_back({ox + x + c * g, oy + top, ox + x + (c + 1) * g, oy + bottom});

  if (!p.hiddenStaff && (pattern & 3) && p.lines > 1) {
    // One and a half line spaces, rounded, less half a dot, which centres the pair in the second
    // and third spaces: height 32, 5 lines and dot height 4 give 12 - 2 = 10, and 18 for the lower
    // dot at spacing 8. The test for more than one line also keeps the divisor from being zero.
    const int y1 = (3 * p.staffHeight + (p.lines - 1)) / (2 * (p.lines - 1)) - p.dot.cy / 2;
    auto dots = [&](int dx) {
      shape.dots.push_back({ox + dx, oy + y1});
      shape.dots.push_back({ox + dx, oy + y1 + spacing});
    };
    if (pattern & 1) dots(x - 2 * g - p.dot.cx);
    if (pattern & 2) dots(x + columns * g + 2 * g);
  }

  if (!p.firstStaff) return shape;
  const int bracketTop = top - 2 * spacing;
  if (p.ending != 0) {
    // The low four bits are the number of an ending whose bracket opens here and runs right from
    // the last column; a value above 15 closes a bracket coming from the left. 0x12 does both.
    const int n = p.ending & 0x0F;
    if (n != 0) {
      const int column = x + (columns - 1) * g;
      shape.fills.push_back({ox + column, oy + bracketTop, ox + column + g, oy + top - g});
      shape.fills.push_back({ox + column, oy + bracketTop, ox + column + 2 * spacing, oy + bracketTop + g});
      char buf[16];
      std::snprintf(buf, sizeof buf, "%d.", n);
      shape.endingText = buf;
      // A first number of 1 with a count of 3 gives "1. 2. 3.".
      for (int k = 1; k < p.endingCount; ++k) {
        std::snprintf(buf, sizeof buf, " %d.", n + k);
        shape.endingText += buf;
      }
      shape.endingAt = {ox + column + 2 * g, oy + bracketTop + g};
    }
    if (p.ending > 15) {
      shape.fills.push_back({ox + x, oy + bracketTop, ox + x + g, oy + top - g});
      shape.fills.push_back({ox + x + g - 2 * spacing, oy + bracketTop, ox + x + g, oy + bracketTop + g});
    }
  } else if (p.measure > 0 && p.measure + p.measureOffset > 0 &&
             (p.numbering == 2 || (p.numbering == 1 && x < p.staffHeight))) {
    shape.measureText = std::to_string(std::abs(p.measure) + p.measureOffset);
    shape.measureAt = {ox + x + g / 2, oy + top - p.staffHeight / 2};
    if (p.curveTop != INT_MAX) shape.measureBottomLimit = oy + p.curveTop - g;
  }
  return shape;
}

void DrawBarlineShape(DrawContext* dc, const BarlineShape& shape, COLORREF color, int lineSpacing) {
  if (!dc) return;
  DcBrush brush(color);
  DcPen pen(PS_SOLID, 1, color);
  const DcBrush* oldBrush = dc->SelectBrush(&brush);
  const DcPen* oldPen = dc->SelectPen(&pen);
  for (const RECT& r : shape.fills) dc->FillRect(r, brush);
  if (!shape.dots.empty()) {
    SymbolFontSelector music(dc, 0, lineSpacing, color, TRANSPARENT);
    if (music.IsSelected())
      for (const POINT& d : shape.dots) DrawSymbolAt(dc, kDotSymbol, d);
  }
  if (!shape.endingText.empty()) {
    SymbolFontSelector face(dc, kEndingFace, lineSpacing, color, TRANSPARENT);
    const uint32_t align = dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(shape.endingAt.x, shape.endingAt.y, shape.endingText);
    dc->SetTextAlign(align);
  }
  if (!shape.measureText.empty()) {
    SymbolFontSelector face(dc, kMeasureFace, lineSpacing, color, TRANSPARENT);
    const uint32_t align = dc->SetTextAlign(TA_CENTER | TA_TOP);
    const int height = dc->GetTextExtent(shape.measureText).cy;
    // The number moves up when its bottom would pass the limit: y 40, height 12 and limit 45 give
    // 33.
    dc->TextOut(shape.measureAt.x, std::min<int>(shape.measureAt.y, shape.measureBottomLimit - height), shape.measureText);
    dc->SetTextAlign(align);
  }
  // The old objects go back in before the local pen and brush are destroyed.
  dc->SelectPen(oldPen);
  dc->SelectBrush(oldBrush);
}

int CScoreEngine::DrawBarline(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  const uint8_t* rec = RecordAt(row, offset);
  RECT view;
  // The length test also covers the 26-byte copy of the record below.
  if (!rec || rec[record::kLength] < 26 || !BeginRecord(dc, rec, ctx, &view)) return 1;
  ScoreHeader* header = Header();

  // A barline shows the selection of its system, not its own, and is never greyed as inactive.
  uint8_t plain[26];
  std::memcpy(plain, rec, sizeof plain);
  plain[record::kFlags] = 0;
  ColorContext colors = RowColorContext(*this, row);
  colors.activeStaff = true;
  const COLORREF color = drawState_.UsesFixedColor() ? drawState_.FixedColor() : GetObjectColor(EngineViewColors(), colors, plain);

  const int staff = CursorGetStaffIndex(header, row);
  const int staves = CursorGetStaffCount(header, row);
  const BlockCursor* cursor = CursorRow(header, row);
  int groupBits = 0;
  if (cursor && cursor->systemBlock && staff >= 0)
    groupBits = GetU16(staff_table::Entry(cursor->systemBlock + system_block::kStaffTable, staff), 0);

  const RECT extent = RecordExtent(rec);
  BarlineParams p;
  p.origin = {ctx.viewOriginX, ctx.viewOriginY};
  p.staffWidth = ctx.width[1];
  p.staffHeight = ctx.height[1];
  p.lineSpacing = ctx.lineSpacing[1];
  p.lineThickness = ctx.lineThickness[1];
  p.lines = ctx.lineCount;
  p.hiddenStaff = ctx.staffFlag != 0;
  p.firstStaff = staff == 0;
  p.joinBits = BarlineJoinBits(DrawOptions().breakBarlines, groupBits, extent.left, ctx.height[0], staff == 0,
                               staff == staves - 1);
  p.x = ctx.ScaleX(RecordGetX(rec));
  p.recordTop = ctx.ScaleY(extent.top);
  p.recordBottom = ctx.ScaleY(extent.bottom);
  p.type = rec[barline::kType];
  p.ending = rec[barline::kEnding];
  p.endingCount = rec[barline::kEndingCount];
  p.measure = static_cast<int16_t>(Get16(rec, barline::kMeasure));
  p.measureOffset = ToDisplayMeasure(0);
  p.numbering = DrawOptions().measureNumbering;
  // This walks the whole stream, so it is done only where a measure number could be drawn.
  if (p.firstStaff && p.ending == 0) p.curveTop = CurveTopOver(CursorStream(header, row), ctx, p.x, p.lineSpacing);
  {
    SymbolFontSelector music(dc, 0, p.lineSpacing, color, TRANSPARENT);
    GLYPHMETRICS gm;
    if (music.IsSelected() && GetGlyphMetrics(dc, GlyphCharacter(kDotSymbol), &gm))
      p.dot = {static_cast<int>(gm.gmBlackBoxX), static_cast<int>(gm.gmBlackBoxY)};
  }
  DrawBarlineShape(dc, LayoutBarline(p), color, p.lineSpacing);
  return 1;
}
