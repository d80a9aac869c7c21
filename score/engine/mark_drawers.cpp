/*
 * Draws line marks, playing marks, tempo marks and the extent lines of slurs from the records of a
 * staff row. All but the slur drawer go through Begin, which finds the record, its colour and its
 * view rectangle and stops when it is out of sight. Line and playing marks then get their symbol
 * from a kind table by tag and subtype. The drawers return 0 for a record whose tag or length does
 * not suit them, and 1 when it is dealt with, even if nothing was drawn.
 */
#include "score/engine/mark_drawers.h"

#include <cstring>

#include "score/engine/draw_options.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/kind_table.h"
#include "score/engine/staff_records.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/staff_stream.h"

namespace {

// Byte offsets into the records. A start record keeps the pair's id at 16 but its end record keeps
// it at 10, hence the two constants.
constexpr size_t kSpanId = 16, kSpanCount = 18, kLineKind = 20, kEndStartId = 10;
constexpr size_t kMarkSubtype = 16;
constexpr size_t kTempoBeat = 16, kTempoBeats = 18;
// Equals the ten number rows that precede the letters in KindTablePlaying, so the two must change
// together.
constexpr int kRehearsalLetterShift = 10;

struct MarkStart {
  const uint8_t* record = nullptr;
  RECT view{};
  COLORREF color = 0;
};

COLORREF ColorOf(CScoreEngine& engine, int row, int offset, const CStaffContext& ctx) {
  // A fixed colour overrides the record's own.
  return engine.DrawState().UsesFixedColor() ? engine.DrawState().FixedColor() : DrawServices().GetRecordColor(engine, row, offset, ctx);
}

// Colour, view rectangle and visibility common to the drawers; false when nothing is to be drawn.
bool Begin(CScoreEngine& engine, int row, DrawContext* dc, int offset, const CStaffContext& ctx, MarkStart* out) {
  out->record = engine.RecordAt(row, offset);
  if (!out->record) return false;
  out->color = ColorOf(engine, row, offset, ctx);
  const int xOffset = GetRecordViewRect(out->record, &out->view, ctx);
  if (!dc->RectVisible(out->view)) return false;
  DrawExtentFrame(dc, out->view, xOffset);
  return true;
}

// A kind-table symbol at the record's left-top point: text symbols in text face 1 at the staff's
// line spacing, others in the music font selected by the painter.
void DrawTableSymbol(DrawContext* dc, const CStaffContext& ctx, const uint8_t* rec, int symbol, COLORREF color) {
  const POINT p = ctx.ScalePoint(Get16(rec, record::kExtent), Get16(rec, record::kExtent + 2));
  CGlyphMetrics gm(&ctx);
  // The selector is given the colour for text symbols, so only the music font path sets and
  // restores the text colour itself.
  if (symbol >= kFirstTextSymbol) {
    SymbolFontSelector font(dc, 1, ctx.lineSpacing[1], color, TRANSPARENT);
    gm.DrawSymbolAt(dc, p.x, p.y, symbol);
    return;
  }
  const COLORREF old = dc->SetTextColor(color);
  gm.DrawSymbolAt(dc, p.x, p.y, symbol);
  dc->SetTextColor(old);
}

}  // namespace

int FindLineMarkEnd(uint8_t* stream, int startOffset) {
  if (!stream || startOffset < 0 || startOffset >= StreamSendOffset(stream)) return -1;
  const uint8_t* start = StreamRecordAt(stream, startOffset);
  // The count takes bytes 18 and 19, so the record must be at least 20 long before it is read.
  if (start[record::kLength] <= kSpanCount + 1 || GetU16(start, kSpanCount) != 2) return -1;
  const uint16_t id = GetU16(start, kSpanId);
  int end = -1, ends = 0;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    // An end record shares the first three tag letters and has '^' as the fourth, so "cres" is
    // closed by "cre^" with the same id.
    if (std::memcmp(rec, start, 3) == 0 && rec[3] == '^' && rec[record::kLength] > kEndStartId + 1 &&
        GetU16(rec, kEndStartId) == id) {
      if (end < 0) end = at;
      ++ends;
    }
    return true;
  });
  // Two ends with the same id give -1 just as none does, which is why the walk counts on past the
  // first match.
  return ends == 1 ? end : -1;
}

int DrawLineMark(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  MarkStart m;
  if (!Begin(engine, row, dc, offset, ctx, &m)) return 1;
  const uint8_t* rec = m.record;
  if (rec[record::kLength] <= kLineKind + 1) return 0;
  // A mark without exactly one end is left out altogether, symbol included.
  if (FindLineMarkEnd(CursorStream(engine.Header(), row), offset) < 0) return 1;
  const int index = KindTableAccents.FindByTag(reinterpret_cast<const char*>(rec), GetU16(rec, kLineKind));
  if (index < 0) return 1;
  const int symbol = KindTableAccents.GetEntries(index)->symbol;
  DrawTableSymbol(dc, ctx, rec, symbol, m.color);

  const bool ottava = TagIs(rec, "all8");
  // The symbol is already drawn at this point. Only an ottava has its line on paper; the others
  // show it on screen while hidden items or shape handles are on.
  if (!ottava && (dc->IsPrinting() || !(DrawOptions().showHidden || engine.DrawState().ShapeHandles()))) return 1;
  COLORREF lineColor = m.color;
  // Only the normal colour is swapped, so a line in any other colour keeps it.
  if (!ottava && lineColor == EngineViewColors().normal) lineColor = DrawOptions().hiddenColor;
  const RECT& v = m.view;
  // The line begins one line spacing after the symbol: left 100, width 30 and spacing 8 give 138,
  // and a right edge of 130 then leaves no room for it.
  const int start = v.left + CGlyphMetrics(&ctx).GetWidth(symbol, 1) + ctx.lineSpacing[1];
  if (start > v.right) return 1;
  DcPen pen(PS_DASH, 0, lineColor);
  const DcPen* oldPen = dc->SelectPen(&pen);
  const int mid = (v.top + v.bottom) / 2;
  dc->MoveTo(start, mid);
  dc->LineTo(v.right, mid);
  // The hook points away from the staff: down for a mark above it.
  dc->LineTo(v.right, Get16(rec, record::kExtent + 2) < 0 ? v.bottom : v.top);
  dc->SelectPen(oldPen);
  return 1;
}

int DrawMarkGlyph(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  MarkStart m;
  if (!Begin(engine, row, dc, offset, ctx, &m)) return 1;
  const uint8_t* rec = m.record;
  if (rec[record::kLength] <= kMarkSubtype) return 0;
  int subtype = rec[kMarkSubtype];
  // Rehearsal mark 3 becomes subtype 13, the row of the letter C. The record itself keeps its
  // number.
  if (TagIs(rec, "fing") && DrawOptions().rehearsalLetters) subtype += kRehearsalLetterShift;
  const int index = KindTablePlaying.FindByTag(reinterpret_cast<const char*>(rec), subtype);
  // A subtype without a row, such as 25, draws nothing but still counts as handled.
  if (index < 0) return 1;
  DrawTableSymbol(dc, ctx, rec, KindTablePlaying.GetEntries(index)->symbol, m.color);
  return 1;
}

int DrawTempoMark(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  MarkStart m;
  if (!Begin(engine, row, dc, offset, ctx, &m)) return 1;
  const uint8_t* rec = m.record;
  // Both 16-bit values, at 16 and 18, must lie inside the record, which takes at least 20 bytes.
  if (!TagIs(rec, "temk") || rec[record::kLength] < kTempoBeats + 2) return 0;
  RECT r = ctx.ScaleRect(RecordExtent(rec));
  // The service receives the scaled extent moved by the view origin; m.view served only for the
  // visibility test and the frame.
  r = RECT{r.left + ctx.viewOriginX, r.top + ctx.viewOriginY, r.right + ctx.viewOriginX, r.bottom + ctx.viewOriginY};
  DrawServices().DrawTempoMark(dc, r, GetU16(rec, kTempoBeat), GetU16(rec, kTempoBeats), m.color,
                               DrawOptions().backgroundColor);
  return 1;
}

int DrawSlurExtentLine(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  const uint8_t* rec = engine.RecordAt(row, offset);
  // A missing record gives 0 here, whereas the drawers built on Begin return 1 for it.
  if (!rec || !TagIs(rec, "slu-")) return 0;
  RECT v;
  const int xOffset = GetRecordViewRect(rec, &v, ctx);
  if (!dc->RectVisible(v)) return 1;
  // COLORREF keeps red in its low byte, so this dotted line is red whatever colour the record has.
  DcPen pen(PS_DOT, 0, 0x0000FF);
  const DcPen* oldPen = dc->SelectPen(&pen);
  dc->MoveTo(v.left + xOffset, v.top);
  dc->LineTo(v.left + xOffset, v.bottom);
  dc->SelectPen(oldPen);
  return 1;
}
