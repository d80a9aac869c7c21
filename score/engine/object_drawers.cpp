// Drawers of clefs, key signatures, repeat signs, tempo words, dynamics, beams, trills, hairpins,
// ties and slurs, guitar chords, pedal lines and arpeggios.
#include <algorithm>
#include <vector>

#include "score/engine/beam_group_cursor.h"
#include "score/engine/bezier_curve.h"
#include "score/engine/draw_options.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/kind_table.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/block_cursor.h"

namespace {

// Clef type, symbol, top of the glyph in percent of the staff height below the top line.
constexpr int16_t kClefKeys[] = {1, 2, 8, 9, 4, 3, 5, 6, 7, 10, 129, 130, 136, 137, 132, 131, 133, 134, 135, 0};
// The three columns run in parallel, 19 entries each, with a closing 0 on the keys alone, so a new
// clef type needs an entry at the same place in each column. Type 3 is the sixth key and takes
// symbol 26 with top 25; type 131 is the sixteenth and takes symbol 29 with top 44.
constexpr int16_t kClefSymbols[] = {24, 25, 25, 25, 26, 26, 26, 24, 24, 119, 27, 28, 28, 28, 29, 29, 29, 27, 27};
constexpr int16_t kClefTops[] = {-30, 0, 0, 0, 0, 25, -25, -30, -30, 25, 0, 7, 7, 7, 18, 44, -8, 0, 0};
// The key column comes first, then the value columns in the order in which DrawClef reads them
// back, then the closing null.
const int16_t* const kClefTable[] = {kClefKeys, kClefSymbols, kClefTops, nullptr};

constexpr int16_t kTrillKeys[] = {1, 2, 4, 6, 0};
constexpr int16_t kTrillSymbols[] = {70, 71, 72, 73};
const int16_t* const kTrillTable[] = {kTrillKeys, kTrillSymbols, nullptr};

constexpr int16_t kTempoKeys[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
constexpr int16_t kTempoSymbols[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
const int16_t* const kTempoTable[] = {kTempoKeys, kTempoSymbols, nullptr};

// Key signature steps by clef row: sharps then flats, in writing order.
constexpr uint8_t kKeyClefRow[12] = {0, 0, 1, 2, 3, 4, 0, 0, 1, 1, 0, 0};
// Rows are picked through kKeyClefRow, and the values are step numbers for GetStepY. Rows after
// the first are the first row shifted, with single steps moved by an octave, which is 7 steps. The
// third row is the first less 3, with its fifth and seventh entries raised from 128 and 129 to 135
// and 136.
constexpr uint8_t kSharpSteps[5][7] = {{136, 133, 137, 134, 131, 135, 132}, {134, 131, 135, 132, 129, 133, 130},
                                       {133, 130, 134, 131, 135, 132, 136}, {135, 132, 136, 133, 137, 134, 131},
                                       {130, 134, 131, 135, 132, 136, 133}};
constexpr uint8_t kFlatSteps[5][7] = {{132, 135, 131, 134, 130, 133, 129}, {130, 133, 129, 132, 128, 131, 127},
                                      {129, 132, 128, 131, 134, 137, 133}, {131, 134, 130, 133, 129, 132, 128},
                                      {133, 136, 132, 135, 131, 134, 130}};
// Compared with both the old and the new kind of a key signature record; a value other than this
// one selects the flat steps.
constexpr int kSharpKind = 16;

// A selected pen for the scope of a drawer.
class PenScope {
 public:
  PenScope(DrawContext* dc, int style, int width, COLORREF color) : dc_(dc), pen_(style, width, color) {
    old_ = dc_->SelectPen(&pen_);
  }
  // The old pen goes back before pen_ is destroyed, because members are destroyed after this body
  // has run. The context therefore does not keep a pen that is gone, even when a drawer returns
  // early.
  ~PenScope() { dc_->SelectPen(old_); }

 private:
  // Borrowed, so the context has to outlive the scope.
  DrawContext* dc_;
  DcPen pen_;
  const DcPen* old_;
};

}  // namespace

// Puts the record's extent in view coordinates into out and returns its x offset. A null record, a
// tag ending in '~' or '^' and an extent without width or height give an empty rectangle and 0.
// Since 0 is also a normal offset, the rectangle is what tells the cases apart.
int GetRecordViewRect(const uint8_t* record, RECT* out, const CStaffContext& ctx) {
  *out = RECT{};
  if (!record || record[3] == '~' || record[3] == '^') return 0;
  RECT r{Get16(record, record::kExtent), Get16(record, record::kExtent + 2), Get16(record, record::kExtent + 4),
         Get16(record, record::kExtent + 6)};
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return 0;
  int xOffset = Get16(record, record::kXOffset);
  if (ctx.IsZoomed()) {
    r = ctx.ScaleRect(r);
    // Scaling down can round both edges to the same value; one unit is kept so that a small record
    // still has an area for the visibility test.
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    xOffset = ctx.ScaleY(xOffset);
  }
  // The origin is added after scaling because it is already in view units. Drawers that use this
  // rectangle must not add it again, while those that scale record fields themselves add it before
  // calling the context directly.
  r.left += ctx.viewOriginX;
  r.right += ctx.viewOriginX;
  r.top += ctx.viewOriginY;
  r.bottom += ctx.viewOriginY;
  *out = r;
  return xOffset;
}

void DrawExtentFrame(DrawContext* dc, const RECT& r, int xOffset) {
  if (!(DrawOptions().displayFlags & kDisplayExtentFrames)) return;
  DcBrush brush(0xFF0000);
  const DcBrush* oldBrush = dc->SelectBrush(&brush);
  // PATINVERT combines the brush with what is already there by exclusive or, so the notation under
  // the frame stays readable, and a second pass over the same area would undo the first.
  dc->PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
  dc->MoveTo(r.left, r.top);
  dc->LineTo(r.right, r.top);
  dc->LineTo(r.right, r.bottom);
  dc->LineTo(r.left, r.bottom);
  dc->LineTo(r.left, r.top);
  if (xOffset != 0) {
    DcPen dotted(PS_DOT, 0, 0x0000FF);
    const DcPen* oldPen = dc->SelectPen(&dotted);
    dc->MoveTo(r.left + xOffset, r.top);
    dc->LineTo(r.left + xOffset, r.bottom);
    dc->SelectPen(oldPen);
  }
  dc->SelectBrush(oldBrush);
}

COLORREF CScoreEngine::RecordColor(int row, int offset, const CStaffContext& ctx) {
  // A fixed color wins over the record's own color, and the draw services are then not asked at
  // all.
  if (drawState_.UsesFixedColor()) return drawState_.FixedColor();
  return DrawServices().GetRecordColor(*this, row, offset, ctx);
}

// Shared entry check of the drawers. False means there is nothing to draw, either for want of a
// record or because its rectangle is out of view. The extent frame is drawn here, so it lies
// beneath the symbol that the caller draws afterwards.
bool CScoreEngine::BeginRecord(DrawContext* dc, const uint8_t* rec, const CStaffContext& ctx, RECT* view) {
  if (!rec) return false;
  const int xOffset = GetRecordViewRect(rec, view, ctx);
  if (!dc->RectVisible(*view)) return false;
  DrawExtentFrame(dc, *view, xOffset);
  return true;
}

const uint8_t* CScoreEngine::VisibleRecord(int row, DrawContext* dc, int offset, const CStaffContext& ctx,
                                           RECT* view) {
  const uint8_t* rec = RecordAt(row, offset);
  return BeginRecord(dc, rec, ctx, view) ? rec : nullptr;
}

void CScoreEngine::Handle(DrawContext* dc, int x, int y) {
  // The point is the center and must already include the view origin, since it goes straight to
  // the context.
  if (drawState_.ShapeHandles()) dc->Rectangle(x - 3, y - 3, x + 3, y + 3);
}

int CScoreEngine::StaffTextSize(const CStaffContext& ctx) const { return ctx.lineSpacing[1]; }

int CScoreEngine::DrawClef(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT view;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &view);
  if (!rec) return 1;
  dc->SetTextColor(RecordColor(row, offset, ctx));
  const int type = rec[16];
  int values[2];
  // values has one slot for each column after the keys in kClefTable, so the array and the table
  // must change together.
  LookupSymbolColumn(type, kClefTable, values);
  const int symbol = values[0];
  CGlyphMetrics gm(&ctx);
  const int x = ctx.ScaleX(Get16(rec, record::kExtent));
  // The table value is a percentage of the staff height, and the added 50 rounds positive results.
  // With a height of 42 and a value of 25 this gives (1050 + 50) / 100 = 11.
  int y = (ctx.height[1] * values[1] + 50) / 100;
  // With staffFlag set the table value is dropped, and half the height that the glyph leaves free
  // serves as the percentage instead.
  if (ctx.staffFlag) y = (ctx.height[1] * ((ctx.height[0] - gm.GetHeight(symbol, 0)) >> 1) + 50) / 100;
  gm.DrawSymbolAt(dc, x, y, symbol);
  // Dropping the high bit lets types 134 to 137 share the cases of 6 to 9. Types 6 and 8 get the
  // extra symbol at the top left of the extent, 7 and 9 at the bottom right, moved back by its own
  // size so that it ends at the corner.
  const int plain = type & 0x7F;
  if (plain == 6 || plain == 8) {
    gm.DrawSymbolAt(dc, x, ctx.ScaleY(Get16(rec, record::kExtent + 2)), 86);
  } else if (plain == 7 || plain == 9) {
    const SIZE box = gm.GetBox(dc, 86);
    gm.DrawSymbolAt(dc, ctx.ScaleX(Get16(rec, record::kExtent + 4)) - box.cx,
                    ctx.ScaleY(Get16(rec, record::kExtent + 6)) - box.cy, 86);
  }
  return 1;
}

int CScoreEngine::DrawKeySignature(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT view;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &view);
  if (!rec) return 1;
  dc->SetTextColor(RecordColor(row, offset, ctx));
  CGlyphMetrics gm(&ctx);
  const int previousKind = rec[18];
  const int kind = rec[20];
  // Counts above seven would run past the step rows.
  const int naturals = std::min<int>(rec[19], 7);
  const int count = std::min<int>(rec[21], 7);
  // The clef number comes from the record, so values of 12 and up fall back to the first row
  // instead of reading past the table.
  const int clefRow = rec[22] < 12 ? kKeyClefRow[rec[22]] : 0;
  int x = ctx.ScaleX(Get16(rec, record::kExtent));
  // x is captured by reference, so the new accidentals continue to the right of where the naturals
  // stopped. The test on first + i keeps the index inside the seven steps even when the start and
  // the count are each in range but their sum is not.
  auto pass = [&](const uint8_t* steps, int first, int n, int symbol, int adjust, int advance) {
    for (int i = 0; i < n && first + i < 7; ++i) {
      gm.DrawSymbolAt(dc, x, ctx.GetStepY(steps[first + i], 1) - adjust, symbol);
      x += advance;
    }
  };
  if (naturals > 0) {
    const SIZE box = gm.GetBox(dc, 39);
    const uint8_t* steps = previousKind == kSharpKind ? kSharpSteps[clefRow] : kFlatSteps[clefRow];
    // When the kind stays the same, the first count accidentals remain in force and the naturals
    // begin after them. Going from five sharps to two, with three naturals, cancels entries 2, 3
    // and 4, which are steps 137, 134 and 131 in the first row. A change of kind cancels from the
    // first entry.
    pass(steps, kind == previousKind ? count : 0, naturals, 39, box.cy >> 1, box.cx * 3 / 2);
  }
  if (count > 0) {
    const bool sharps = kind == kSharpKind;
    const int symbol = sharps ? 31 : 35;
    const SIZE box = gm.GetBox(dc, symbol);
    // The subtraction lifts the glyph so that the right part of it sits on the step: half its
    // height for a sharp, two thirds for a flat. At a height of 30 that is 15 against 20.
    pass(sharps ? kSharpSteps[clefRow] : kFlatSteps[clefRow], 0, count, symbol,
         sharps ? box.cy >> 1 : 2 * box.cy / 3, box.cx);
  }
  return 1;
}

int CScoreEngine::DrawKindSymbol(int row, DrawContext* dc, int offset, CStaffContext& ctx, const KindTable& table,
                                 const char* tag) {
  RECT view;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &view);
  if (!rec) return 1;
  // Subtypes outside the table draw nothing.
  const int index = table.FindByTag(tag, rec[16]);
  if (index < 0) return 1;
  const int symbol = table.GetEntries(index)->symbol;
  const COLORREF color = RecordColor(row, offset, ctx);
  dc->SetTextColor(color);
  const POINT p = ctx.ScalePoint(Get16(rec, record::kExtent), Get16(rec, record::kExtent + 2));
  CGlyphMetrics gm(&ctx);
  // Symbols below the limit are drawn without choosing a font here; those from the limit up need
  // the text font selected further down.
  if (symbol < kFirstTextSymbol) {
    gm.DrawSymbolAt(dc, p.x, p.y, symbol);
    return 1;
  }
  // "To Coda" ends in the coda sign, right-aligned to the text's designed width.
  if (TagIs(rec, "repe") && rec[16] == 9)
    gm.DrawSymbolAt(dc, p.x + gm.GetWidth(1021, 1) - gm.GetWidth(117, 1), p.y, 117);
  // The selector must stay in scope until the text is drawn, as the font is chosen for the context
  // that the next call uses.
  SymbolFontSelector font(dc, 1, StaffTextSize(ctx), color, TRANSPARENT);
  gm.DrawSymbolAt(dc, p.x, p.y, symbol);
  return 1;
}

int CScoreEngine::DrawRepeatSign(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  return DrawKindSymbol(row, dc, offset, ctx, KindTableRepeats, "repe");
}

int CScoreEngine::DrawDynamicMark(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  return DrawKindSymbol(row, dc, offset, ctx, KindTableDynamics, "dyns");
}

int CScoreEngine::DrawTempoWord(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT view;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &view);
  if (!rec) return 1;
  int symbol[1];
  LookupSymbolColumn(rec[16], kTempoTable, symbol);
  const POINT p = ctx.ScalePoint(Get16(rec, record::kExtent), Get16(rec, record::kExtent + 2));
  SymbolFontSelector font(dc, 1, StaffTextSize(ctx), RecordColor(row, offset, ctx), TRANSPARENT);
  CGlyphMetrics(&ctx).DrawSymbolAt(dc, p.x, p.y, symbol[0]);
  return 1;
}

int CScoreEngine::DrawTrill(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT view;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &view);
  if (!rec) return 1;
  dc->SetTextColor(RecordColor(row, offset, ctx));
  int mark[1];
  LookupSymbolColumn(rec[18], kTrillTable, mark);
  CGlyphMetrics gm(&ctx);
  const POINT p = ctx.ScalePoint(Get16(rec, record::kExtent), Get16(rec, record::kExtent + 2));
  gm.DrawSymbolAt(dc, p.x, p.y, mark[0]);
  const SIZE markBox = gm.GetBox(dc, mark[0]);
  const SIZE wave = gm.GetBox(dc, 94);
  const int start = p.x + markBox.cx + ctx.lineSpacing[1] / 2;
  const int end = ctx.ScaleX(Get16(rec, record::kExtent + 4));
  // Steps of 15/16 of the width make neighboring waves overlap slightly, so no gap shows. The
  // lower limit of 1 keeps the loop moving if the glyph has no width.
  const int step = std::max(wave.cx * 15 / 16, 1);
  const int waveY = p.y + markBox.cy / 2 - wave.cy / 2;
  // A wave is placed only where a whole step still fits before the end. With start 100, end 200
  // and step 30 they land at 100, 130 and 160; a trill shorter than one step shows the mark alone.
  if (start < end)
    for (int x = start; x < end - step; x += step) gm.DrawSymbolAt(dc, x, waveY, 94);
  // The glyph calls above take positions without the view origin, but Handle needs it added.
  Handle(dc, end + ctx.viewOriginX, waveY + ctx.viewOriginY);
  Handle(dc, p.x + ctx.viewOriginX, waveY + ctx.viewOriginY);
  return 1;
}

int CScoreEngine::DrawHairpin(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT v;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &v);
  if (!rec) return 1;
  PenScope pen(dc, PS_SOLID, 0, RecordColor(row, offset, ctx));
  const int mid = (v.top + v.bottom) >> 1;
  const bool opensRight = rec[18] == 1;
  const int open = opensRight ? v.right : v.left;
  const int closed = opensRight ? v.left : v.right;
  // One stroke runs from the open top to the closed point and back to the open bottom. The
  // rectangle already holds the view origin, so nothing is added here.
  dc->MoveTo(open, v.top);
  dc->LineTo(closed, mid);
  dc->LineTo(open, v.bottom);
  Handle(dc, open, v.top);
  Handle(dc, open, v.bottom);
  Handle(dc, closed, mid);
  return 1;
}

int CScoreEngine::DrawCurve(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  const uint8_t* rec = RecordAt(row, offset);
  RECT v;
  if (!BeginRecord(dc, rec, ctx, &v)) return 1;
  // These rectangles are just pairs of points packed for scaling: left and top are one point,
  // right and bottom the next. The two together hold the curve's four points in order.
  const RECT a = ctx.ScaleRect(RECT{Get16(rec, 22), Get16(rec, 24), Get16(rec, 26), Get16(rec, 28)});
  const RECT b = ctx.ScaleRect(RECT{Get16(rec, 30), Get16(rec, 32), Get16(rec, 34), Get16(rec, 36)});
  const int ox = ctx.viewOriginX, oy = ctx.viewOriginY;
  const BezierCurve curve{{a.left + ox, a.top + oy}, {a.right + ox, a.bottom + oy}, {b.left + ox, b.top + oy},
                          {b.right + ox, b.bottom + oy}};
  const POINT p[4] = {curve.p0, curve.p1, curve.p2, curve.p3};
  const int t = ctx.lineThickness[1];
  const bool slur = TagIs(rec, "slur") || TagIs(rec, "slu-");
  // Slurs are drawn a quarter heavier than the line thickness and other curves a quarter lighter.
  // A thickness of 8 gives (8 + 2) * 5 / 4 = 12 for a slur and (8 - 2) * 5 / 4 = 7 otherwise, and
  // the limit of 1 keeps thin lines visible.
  const int q = slur ? t / 4 : -(t / 4);
  const int width = std::max((t + q) * 5 / 4, 1);
  PenScope pen(dc, PS_SOLID, 0, RecordColor(row, offset, ctx));
  const int drawn = DrawThickBezier(dc, &curve, width, !drawState_.ShapeHandles());
  if (drawState_.ShapeHandles() && drawn) {
    dc->MoveTo(p[0].x, p[0].y);
    dc->LineTo(p[1].x, p[1].y);
    dc->MoveTo(p[2].x, p[2].y);
    dc->LineTo(p[3].x, p[3].y);
    Handle(dc, p[1].x, p[1].y);
    Handle(dc, p[2].x, p[2].y);
    // The end points get handles on slurs alone; other curves show just the two inner points.
    if (slur) {
      Handle(dc, p[0].x, p[0].y);
      Handle(dc, p[3].x, p[3].y);
    }
  }
  return 1;
}

int CScoreEngine::DrawGuitarChord(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT v;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &v);
  if (!rec) return 1;
  RECT r = ctx.ScaleRect(RECT{Get16(rec, record::kExtent), Get16(rec, record::kExtent + 2),
                              Get16(rec, record::kExtent + 4), Get16(rec, record::kExtent + 6)});
  // Besides adding the origin, this lifts the chord by one line spacing. The rectangle from the
  // visibility check does not include that lift, which is why the extent is scaled again here.
  const int dy = ctx.viewOriginY - ctx.lineSpacing[1];
  r = RECT{r.left + ctx.viewOriginX, r.top + dy, r.right + ctx.viewOriginX, r.bottom + dy};
  DrawServices().DrawGuitarChord(*this, row, dc, offset, r, RecordColor(row, offset, ctx));
  return 1;
}

int CScoreEngine::DrawPedalLine(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  uint8_t* stream = CursorStream(Header(), row);
  const uint8_t* start = RecordAt(row, offset);
  if (!start || !TagIs(start, "pedd")) return 0;
  // The start and its change and release points, in stream order.
  std::vector<const uint8_t*> parts{start};
  // The identifier sits at byte 16 in the start record but at byte 10 in its "ped^" points.
  const uint16_t id = GetU16(start, 16);
  ForEachRecord(stream, offset, [&](int, uint8_t* rec) {
    if (TagIs(rec, "ped^") && GetU16(rec, 10) == id) parts.push_back(rec);
    return true;
  });
  const int count = static_cast<int>(parts.size());
  RECT v;
  if (!BeginRecord(dc, start, ctx, &v)) return 1;
  const int shape = start[20];
  if (shape != 16 && shape != 32) return 0;
  PenScope pen(dc, PS_SOLID, 0, RecordColor(row, offset, ctx));
  const int s = ctx.lineSpacing[1];
  dc->MoveTo(v.left, v.top);
  dc->LineTo(v.left, v.bottom);
  if (shape == 16) {
    // The first part is the start and the last closes the line, so just those between them get a
    // notch. With left 10, top 80, bottom 100, spacing 5 and a scaled distance of 40, the line
    // leaves the base at 45, peaks at (50, 90) and returns at 55. Two parts give no notch.
    for (int i = 1; i <= count - 2; ++i) {
      const int b = ctx.ScaleY(GetU16(parts[i], 8));
      dc->LineTo(v.left + b - s, v.bottom);
      dc->LineTo(v.left + b, v.bottom - (v.bottom - v.top) / 2);
      dc->LineTo(v.left + b + s, v.bottom);
    }
    dc->LineTo(v.right, v.bottom);
    dc->LineTo(v.right, v.top);
  } else {
    dc->LineTo(v.right, v.top);
    dc->LineTo(v.right, v.bottom);
  }
  return 1;
}

int CScoreEngine::DrawArpeggio(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT v;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &v);
  if (!rec) return 1;
  const int first = rec[18], last = rec[19];
  if (first != last) {
    const int r = CursorGetStaffIndex(Header(), 0);
    const int b = CursorGetStaffIndex(Header(), row);
    // An arpeggio across staves must not be drawn again by its other end. If row 0 shows the first
    // or the last staff, that staff draws it; otherwise the last staff leaves it to the first. For
    // staves 2 to 3 with row 0 on staff 0, the row of staff 3 returns here and that of staff 2
    // draws.
    if ((r == first && b != first) || (r == last && b != last) || (r != first && r != last && b == last)) return 1;
  }
  const COLORREF color = RecordColor(row, offset, ctx);
  dc->SetTextColor(color);
  CGlyphMetrics gm(&ctx);
  const SIZE box = gm.GetBox(dc, 128);
  // The tile height is a divisor below, so it must not be 0.
  const int e = std::max<int>(box.cy, 1);
  int x = Get16(rec, record::kExtent), top = Get16(rec, record::kExtent + 2), bottom = Get16(rec, record::kExtent + 6);
  RECT clip{x, top, Get16(rec, record::kExtent + 4), bottom};
  if (ctx.IsZoomed()) {
    const POINT p = ctx.ScalePoint(x, top);
    x = p.x;
    top = p.y;
    bottom = ctx.ScaleY(bottom);
    clip = ctx.ScaleRect(clip);
  }
  // Whole tiles that fit, with at least one drawn. From 100 to 145 with tiles of 10, k is 4 and y
  // ends at 140. The rest is filled by the arrowhead or by one more tile, which gets the clip
  // rectangle ending at 145.
  const int k = (bottom - top) / e;
  int y = top;
  for (int i = 0; i < std::max(k, 1); ++i, y += e) gm.DrawSymbol(dc, x, y, 128, &clip);
  if (rec[20] == 1) {
    DcPen pen(PS_SOLID, 1, color);
    DcBrush brush(color);
    const DcPen* oldPen = dc->SelectPen(&pen);
    const DcBrush* oldBrush = dc->SelectBrush(&brush);
    const int w = box.cx;
    // The flat side lies at y and the tip half a tile lower, centered: x 50 and width 8 put it at
    // 54. Polygon goes straight to the context, so the origin is added here.
    const POINT tri[3] = {{x + ctx.viewOriginX, y + ctx.viewOriginY},
                          {x + w + ctx.viewOriginX, y + ctx.viewOriginY},
                          {(2 * x + w) / 2 + ctx.viewOriginX, y + e / 2 + ctx.viewOriginY}};
    dc->Polygon(tri, 3);
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
  } else {
    gm.DrawSymbol(dc, x, y, 128, &clip);
  }
  return 1;
}

int CScoreEngine::DrawBeam(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  uint8_t* stream = CursorStream(Header(), row);
  const uint8_t* rec = RecordAt(row, offset);
  if (!rec) return 0;
  BeamLine beam;
  // Must come first, as it supplies the line, the grace flag and the stem offset from which the
  // group is walked. A negative result means there is no beam to draw.
  if (DrawServices().ComputeBeamLine(*this, ctx, 1, row, offset, &beam) < 0) return 0;
  RECT v;
  if (!BeginRecord(dc, rec, ctx, &v)) return 1;
  const bool grace = beam.grace;
  CBeamGroupCursor walk;
  walk.Start(this, row, beam.stemOffset, -1);
  std::vector<int> stems;
  for (int at = walk.NextStem(grace ? "grcn" : "vrte"); at >= 0; at = walk.NextContinuation()) stems.push_back(at);
  if (stems.empty()) return 0;
  CGlyphMetrics gm(&ctx);
  const int head = gm.GetBoxWidth(dc, grace ? 88 : 13);
  const int s = ctx.ScaleY(20);
  const int t = ctx.lineThickness[1];
  // The whole group takes the color of its first stem, so a beam is not split into colors.
  const COLORREF color = drawState_.UsesFixedColor() ? drawState_.FixedColor() : DrawServices().GetStemColor(*this, row, stems[0], ctx);
  PenScope pen(dc, PS_SOLID, 0, color);
  struct Level {
    int start = 0, end = 0;
  };
  // Open beam segments by level, counted from the main beam. The stem counts are four bits wide,
  // at most 15, so 16 entries are enough.
  Level levels[16];
  bool side = false;
  int shift = 0, previousN = 0;
  for (size_t k = 0; k < stems.size(); ++k) {
    const uint8_t* stem = StreamRecordAt(stream, stems[k]);
    // The high half counts beams to the left of the stem, the low half those to the right. 0x21
    // has two on the left and one on the right, so level 0 goes on while level 1 ends here.
    const int left = stem[20] >> 4, right = stem[20] & 0x0F;
    const int n = std::max(left, right);
    const int x = StemGetX(stem, head, &ctx);
    // Starts a level at this stem. Where no neighbor shares the level, the head width to either
    // side gives the short partial beam; a following stem with the same level overwrites the end.
    auto open = [&](int i) {
      levels[i].start = i < left ? x - head : x;
      levels[i].end = i < right ? x + head : x;
    };
    if (k == 0) {
      side = stem[18] & 0x08;
      shift = stem[31] == 0xF0 ? -s : 0;
      DrawBeamedStem(dc, x, beam.line, stem, ctx, color, grace, 0);
      for (int i = 0; i < n; ++i) open(i);
    } else {
      const bool same = static_cast<bool>(stem[18] & 0x08) == side;
      DrawBeamedStem(dc, x, beam.line, stem, ctx, color, grace,
                     same ? 0 : (beam.gap + beam.thickness) * n - beam.gap);
      const int m = std::min(previousN, n);
      // Levels shared with the previous stem keep their start and just move their end, so one
      // segment spans the whole run.
      for (int i = 0; i < m; ++i) levels[i].end = i < right ? x + head : x;
      for (int i = m; i < n; ++i) open(i);
      // Levels that this stem lacks ended at the previous one and are drawn now. For stems 0x02,
      // 0x21 and 0x10, the third finds m = 1 and draws level 1 from the first stem to the second.
      // Adding t to the end covers the width of the stem.
      for (int i = m; i < previousN; ++i) {
        DrawBeamSegment(dc, i, levels[i].start, levels[i].end + t, beam.line, side, ctx, grace, -shift);
        open(i);
      }
    }
    previousN = n;
    // No later stem will close the remaining levels, so they are drawn here. A group with a single
    // stem opens and draws its levels in the same pass.
    if (k + 1 == stems.size()) {
      const int tail = stem[31] == 0x0F ? s : 0;
      for (int i = 0; i < n; ++i)
        DrawBeamSegment(dc, i, levels[i].start, levels[i].end + t - shift + tail, beam.line, side, ctx, grace,
                        shift);
    }
  }
  if (drawState_.ShapeHandles()) {
    RECT h = beam.line;
    // The beam line has no view origin yet, so it is added below; the handles also move up by one
    // line thickness unless the first stem has its side bit set.
    const int up = side ? 0 : t;
    h = RECT{h.left + ctx.viewOriginX, h.top + ctx.viewOriginY - up, h.right + ctx.viewOriginX,
             h.bottom + ctx.viewOriginY - up};
    dc->Rectangle(h.left, h.top, h.left + 6, h.top + 6);
    dc->Rectangle(h.right - 5, h.bottom, h.right + 1, h.bottom + 6);
  }
  return 1;
}
