/*
 * Turns record fields and staff metrics into the strokes, glyphs and curves that the record
 * drawers share. Sizes derive from the staff height or the line spacing of the context, so they
 * follow the zoom. Beam drawing rests on LineYAt, which gives stems and beam levels the same
 * sloping line to meet on. The look-ups at the top turn duration codes and accidental bits into
 * glyph numbers. The ledger line cursor is the one part with state between calls: it remembers
 * where it last drew so that the next call can erase it.
 */
#include "score/engine/draw_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "score/engine/bezier_curve.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/staff_glyphs.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {

// Rounds to the nearest unit for sizes of zero or more: 13 percent of a height of 32 is (416 + 50)
// / 100 = 4.
int Percent(int percent, int h) { return (percent * h + 50) / 100; }

// Key row: duration codes. Rows: note head, flag (stem up), grace head, grace flag, rest.
constexpr int16_t kDurationKeys[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 128, 0};
// The value rows have no terminator of their own. They are read with the column found in the key
// row, so each needs one entry for each of its ten keys, in the same order.
constexpr int16_t kHeads[] = {kGlyphHeadDoubleWhole, kGlyphHeadWhole, kGlyphHeadHalf, kGlyphHeadBlack, kGlyphHeadBlack, kGlyphHeadBlack, kGlyphHeadBlack, kGlyphHeadBlack, kGlyphHeadBlack, kGlyphHeadBlack};
constexpr int16_t kFlags[] = {-1, -1, -1, -1, kGlyphFlag8thUp, kGlyphFlag16thUp, kGlyphFlag32ndUp, kGlyphFlag64thUp, kGlyphFlag128thUp, -1};
constexpr int16_t kGraceHeads[] = {kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead, kGlyphGraceHead};
constexpr int16_t kGraceFlags[] = {-1, -1, -1, -1, kGlyphGraceFlag8thUp, kGlyphGraceFlag16thUp, kGlyphGraceFlag32ndUp, kGlyphGraceFlag8thUp, kGlyphGraceFlag8thUp, -1};
constexpr int16_t kRests[] = {kGlyphRestDoubleWhole, kGlyphRestWhole, kGlyphRestHalf, kGlyphRestQuarter, kGlyphRest8th, kGlyphRest16th, kGlyphRest32nd, kGlyphRest64th, kGlyphRest128th, kGlyphMultiMeasureRest};

// The cursor's last drawn point and its new one, in view units. A single copy serves the whole
// program, so only one cursor can be tracked at a time.
struct LedgerMemory {
  POINT last{};
  POINT current{};
};
LedgerMemory theLedgerMemory;

}  // namespace

// The null at the end stops the row loop of LookupSymbolColumn. With this table values must hold
// five ints: head, flag, grace head, grace flag and rest, in that order.
const int16_t* const NoteSymbolTable[] = {kDurationKeys, kHeads, kFlags, kGraceHeads, kGraceFlags, kRests, nullptr};

// An unknown key is not reported: it falls back to column 0, the same answer as for the first key.
// Key 128 gives column 9, so a black head, -1 for no flag and the multi-measure rest. Without a
// table or key row, values stays untouched.
int LookupSymbolColumn(int key, SymbolTable table, int* values) {
  if (!table || !table[0]) return 0;
  int column = 0;
  for (int i = 0; table[0][i] != 0; ++i) {
    if (table[0][i] == key) {
      column = i;
      break;
    }
  }
  for (int row = 1; table[row]; ++row) values[row - 1] = table[row][column];
  return column;
}

// Returns -1 for an unknown key, unlike LookupSymbolColumn. Key 0 can't be found, because it ends
// the list.
int FindShortKey(int key, const int16_t* list) {
  for (int i = 0; list && list[i] != 0; ++i)
    if (list[i] == key) return i;
  return -1;
}

// Step 128 is the bottom of the staff and a step is an eighth of its height. With height 32 the
// unit is 4: dy 0 gives 128 + 8 = 136, and dy 36 gives 127. The distance is rounded before its
// sign is applied, so points above and below the bottom line round alike.
int StepFromY(int staffHeight, int dy) {
  const int unit = std::max((staffHeight + 4) >> 3, 1);
  const int d = staffHeight - dy;
  const int q = (2 * std::abs(d) + unit) / (2 * unit);
  return 128 + (d < 0 ? -q : q);
}

// The early returns keep the ends exact and avoid dividing by zero on a vertical line. Multiplying
// first keeps the slope in integers: from (0,10) to (100,20), x 55 gives 10 + 550 / 100 = 15. An x
// beyond the ends is extrapolated.
int LineYAt(int x1, int y1, int x2, int y2, int x) {
  if (x == x2) return y2;
  if (x1 == x2 || x == x1) return y1;
  return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

void DrawBeamedStem(DrawContext* dc, int stemX, const RECT& line, const uint8_t* stem, const CStaffContext& ctx,
                    COLORREF color, bool grace, int extra) {
  int s = ctx.lineSpacing[1];
  if (grace) s /= 2;
  const int h = ctx.height[1];
  const int b = LineYAt(line.left, line.top, line.right, line.bottom, stemX);
  // Stems within one line space of either end of the beam count as outer and get no lift.
  const bool inner = stemX > line.left + s && stemX < line.right - s;
  const int lift = inner ? Percent(grace ? 3 : 6, h) : 0;
  RECT r{stemX, 0, stemX + ctx.lineThickness[1], 0};
  // With bit 0x08 the beam is the upper end of the stem, otherwise the lower one. The other end
  // stops one line space inside the record's extent. A positive extra lengthens the stem at the
  // beam end in both cases.
  if (stem[stem::kFlags] & 0x08) {
    r.top = b + s / 4 + lift - extra;
    r.bottom = ctx.ScaleY(Get16(stem, record::kBottom)) - s;
  } else {
    r.top = ctx.ScaleY(Get16(stem, record::kTop)) + s;
    r.bottom = b - s / 4 + 1 + lift + extra;
  }
  ctx.FillRect(dc, r, color);
}

void DrawBeamSegment(DrawContext* dc, int level, int x1, int x2, const RECT& line, bool side,
                     const CStaffContext& ctx, bool grace, int shift) {
  const int h = ctx.height[1];
  int y1 = LineYAt(line.left, line.top, line.right, line.bottom, x1);
  int y2 = LineYAt(line.left, line.top, line.right, line.bottom, x2);
  // Thickness and gap both scale with the staff. At height 32 a normal beam is 4 thick with a gap
  // of 3, so each level lies 7 from the one before. With side set, the levels and the thickness
  // grow downwards, otherwise upwards.
  const int n = Percent(grace ? 7 : 13, h);
  const int k = side ? level : -level;
  const int dy = k * (n + Percent(grace ? 4 : 8, h));
  y1 += dy;
  y2 += dy;
  // The beam is built from parallel lines one unit apart, which keeps its ends vertical on a
  // slope. The heights were taken before shift is added, so shift moves the segment sideways
  // without changing them.
  for (int i = 0; i < n; ++i) {
    const int d = side ? i : -i;
    ctx.DrawLine(dc, x1 + shift, y1 + d, x2 + shift, y2 + d);
  }
}

int AccidentalSymbol(int accidental, bool grace) {
  const bool paren = accidental & 0x04;
  static constexpr struct {
    int code, plain, paren, grace, graceParen;
  } kAccidentals[] = {
      {note::kNatural, kGlyphNatural, kGlyphNaturalParenthesised, kGlyphSmallNatural, kGlyphSmallNaturalParenthesised},
      {note::kFlat, kGlyphFlat, kGlyphFlatParenthesised, kGlyphSmallFlat, kGlyphSmallFlatParenthesised},
      {note::kDoubleFlat, kGlyphDoubleFlat, kGlyphDoubleFlatParenthesised, kGlyphSmallDoubleFlat,
       kGlyphSmallDoubleFlatParenthesised},
      {note::kSharp, kGlyphSharp, kGlyphSharpParenthesised, kGlyphSmallSharp, kGlyphSmallSharpParenthesised},
      {note::kDoubleSharp, kGlyphDoubleSharp, kGlyphDoubleSharpParenthesised, kGlyphSmallDoubleSharp,
       kGlyphSmallDoubleSharpParenthesised}};
  // The low three bits are masked off before the codes are compared, so the parenthesis bit picks
  // the glyph variant without disturbing the match.
  for (const auto& a : kAccidentals)
    if (a.code == (accidental & ~0x07)) return grace ? (paren ? a.graceParen : a.grace) : (paren ? a.paren : a.plain);
  return -1;
}

// The first bit set wins, sharp before flat before natural. None is 0 here, not the -1 of
// AccidentalSymbol, so callers can test the result as a truth value.
int OrnamentAccidentalSymbol(int ornament) {
  if (ornament & 0x02) return kGlyphSmallSharp;
  if (ornament & 0x04) return kGlyphSmallFlat;
  if (ornament & 0x08) return kGlyphSmallNatural;
  return 0;
}

int DrawStemMarks(DrawContext* dc, const uint8_t* stem, int stemX, const CStaffContext& ctx, int dx, int dy) {
  CGlyphMetrics gm(&ctx);
  const int s = ctx.lineSpacing[1];
  const int h = ctx.height[1];
  const RECT ext{ctx.ScaleX(Get16(stem, record::kExtent)), ctx.ScaleY(Get16(stem, record::kTop)),
                 ctx.ScaleX(Get16(stem, record::kRight)), ctx.ScaleY(Get16(stem, record::kBottom))};
  const int a = stemX + dx;
  const int e = ((stem[stem::kFlags] & 0x09) == 0x09 ? (a + ext.left) / 2 : (ext.left + ext.right) / 2) + dx;
  const bool down = stem[stem::kFlags] & 0x04;
  // On the stem's side marks are centred on the stem, on the other side on the middle of the
  // heads.
  const int aboveX = down ? e : a;
  const int belowX = down ? a : e;
  // u and w are the next free heights above and below. Each mark placed moves one of them outwards
  // by a line space, so the order of the calls below is the stacking order, nearest the note
  // first.
  int u = ext.top + dy - s;
  int w = ext.bottom + dy + s;
  // A two-bit field places its mark above for 2 and below for 3; 0 and 1 draw nothing. An
  // articulation byte of 0x80 thus puts symbol 52 above.
  auto mark = [&](int field, int aboveSymbol, int belowSymbol) {
    if (field == 2) {
      gm.DrawSymbolCentred(dc, aboveX, u, aboveSymbol);
      u -= s;
    } else if (field == 3) {
      gm.DrawSymbolCentred(dc, belowX, w, belowSymbol);
      w += s;
    }
  };
  mark(stem[stem::kArticulations] >> 6, 52, 52);
  mark((stem[stem::kArticulations] >> 4) & 3, 53, 53);
  // The first two marks may stand inside the staff. From here on the heights are pushed at least
  // one line space outside it, but never back towards the note.
  u = std::min(u, dy - s);
  w = std::max(w, dy + s + h);
  mark((stem[stem::kArticulations] >> 2) & 3, 56, 56);
  mark(stem[stem::kArticulations] & 3, 54, 55);

  const int code = stem[stem::kDuration] & 0x7F;
  const int fermata = stem[stem::kFermataBowing] & 3;
  if (fermata == 2) {
    u = std::min(u, dy - s);
    // Durations below 3 are the whole and double whole notes, which have no stem, so the fermata
    // is centred on the heads.
    const int x = (stem[stem::kFlags] == 0 || code < 3 || down) ? e : a;
    gm.DrawSymbolCentred(dc, x, u, 68);
    u -= s;
  } else if (fermata == 3) {
    w = std::max(w, dy + s + h);
    const int x = (down && stem[stem::kFlags] != 0 && code > 2) ? a : e;
    gm.DrawSymbolCentred(dc, x, w, 69);
    w += s;
  }
  // The top two bits choose the place: 0x80 above, 0xC0 below. An accidental stands one line space
  // further out than its ornament, so the pair uses up two spaces. The turn skips the staff limit
  // and takes the height as the earlier marks left it.
  auto ornament = [&](int byte, int symbol, bool limit) {
    const int where = byte & 0xC0;
    if (where != 0x80 && where != 0xC0) return;
    const int acc = OrnamentAccidentalSymbol(byte);
    const int advance = acc ? 2 * s : s;
    if (where == 0x80) {
      if (limit) u = std::min(u, dy - s);
      gm.DrawSymbolCentred(dc, aboveX, u, symbol);
      if (acc) gm.DrawSymbolCentred(dc, aboveX, u - s, acc);
      u -= advance;
    } else {
      if (limit) w = std::max(w, dy + s + h);
      gm.DrawSymbolCentred(dc, belowX, w, symbol);
      if (acc) gm.DrawSymbolCentred(dc, belowX, w + s, acc);
      w += advance;
    }
  };
  ornament(stem[stem::kMordent], 57, true);
  ornament(stem[stem::kInvertedMordent], 58, true);
  ornament(stem[stem::kTurn], 120, false);

  const int tremolo = stem[stem::kTremolo] & 7;
  if (tremolo) {
    // Tremolo values 1 to 7 select symbols 74 to 80. The glyph sits on the stem just inside its
    // tip and leaves the stacking heights alone.
    const int symbol = 73 + tremolo;
    const SIZE box = gm.GetBox(dc, symbol);
    const int x = a - box.cx / 2;
    const int y = down ? ext.bottom + dy - s / 3 - box.cy : ext.top + dy + s / 3;
    gm.DrawSymbol(dc, x, y, symbol, nullptr);
  }
  // These two marks have no below form: they go above whatever has been stacked there, whichever
  // way the stem points.
  if (stem[stem::kFermataBowing] & 0x40) {
    gm.DrawSymbolCentred(dc, aboveX, u, 122);
    u -= s;
  }
  if (stem[stem::kFermataBowing] & 0x80) {
    gm.DrawSymbolCentred(dc, aboveX, u, 121);
    u -= s;
  }
  return 1;
}

void ComputeSlurControls(int x1, int y1, int x2, int y2, bool side, POINT* p1, POINT* p2, bool longCurve) {
  // The ends are swapped so that the curve runs left to right when side is false and right to left
  // when it is true, whichever end was passed first. The control points are swapped back
  // afterwards, so p1 belongs to (x1, y1).
  const bool reverse = (!side && x2 < x1) || (side && x1 < x2);
  BezierCurve c{};
  c.p0 = reverse ? POINT{x2, y2} : POINT{x1, y1};
  c.p3 = reverse ? POINT{x1, y1} : POINT{x2, y2};
  ComputeCurveControlPoints(&c, longCurve);
  *p1 = reverse ? c.p2 : c.p1;
  *p2 = reverse ? c.p1 : c.p2;
}

// The rectangle carries two end points, left/top and right/bottom, and need not be normalised.
// Returns the arc's height midway between the ends, or 0 if the curve could not be computed or
// drawn.
int DrawTupletArc(DrawContext* dc, const RECT& ends, bool reversed, int thickness) {
  BezierCurve c{};
  c.p0 = reversed ? POINT{ends.right, ends.bottom} : POINT{ends.left, ends.top};
  c.p3 = reversed ? POINT{ends.left, ends.top} : POINT{ends.right, ends.bottom};
  thickness = std::max(thickness, 1);
  if (!ComputeCurveControlPoints(&c, false) || !DrawThickBezier(dc, &c, thickness, true)) return 0;
  return BezierYAtX((c.p0.x + c.p3.x) / 2, &c, thickness);
}

// Puts a square of 6 units at left/top and one at right/bottom, each centred on its end's height.
// For right = 100 the second spans 95 to 101.
void DrawEndHandles(DrawContext* dc, RECT r) {
  r.top -= 3;
  r.bottom -= 3;
  dc->Rectangle(r.left, r.top, r.left + 6, r.top + 6);
  dc->Rectangle(r.right - 5, r.bottom, r.right + 1, r.bottom + 6);
}

bool IsUncommonTupletRatio(const uint8_t* tuplet) {
  static constexpr uint8_t kPlain[][2] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 2}};
  for (const auto& pair : kPlain)
    if (tuplet[tuplet::kNumber] == pair[0] && tuplet[tuplet::kNormal] == pair[1]) return false;
  return true;
}


// Inverting the same pixels twice restores them, so the old lines are inverted away before the new
// ones are drawn. Both passes use this call's context and offsets; if these changed since the last
// call, the wrong pixels would flip. The null call only forgets the position and erases nothing.
int InvertCursorLedgerLines(DrawContext* dc, const POINT* point, const CStaffContext* ctx, int dx, int dy) {
  if (!dc || !point || !ctx) {
    theLedgerMemory = LedgerMemory();
    return 0;
  }
  if (ctx->staffFlag) return 1;
  theLedgerMemory.current = ctx->zoom ? ctx->zoom->ScalePoint(point->x, point->y) : *point;
  const int s = ctx->lineSpacing[1];
  const int h = ctx->height[1];
  const int top = ctx->viewOriginY;
  auto invert = [&](POINT p) {
    // Points outside the staff's width, or further off than one staff height plus a line space,
    // get no lines.
    if (p.x <= ctx->viewOriginX || p.x >= ctx->viewOriginX + ctx->width[1]) return;
    if (p.y < top - h - s || p.y > top + 2 * h + s) return;
    auto line = [&](int y) { dc->PatBlt(p.x - s + dx, y + dy, 2 * s, ctx->lineThickness[1], DSTINVERT); };
    if (p.y < top) {
      for (int y = top - s; y > p.y - s && s > 0; y -= s) line(y);
    } else {
      // A point inside the staff also comes here but draws nothing. With five lines, spacing 8 and
      // top 100, the first ledger line is 140: y 132 stops at once, while 136 draws it. The s > 0
      // test prevents an endless loop when the spacing scales to zero.
      for (int y = top + ctx->lineCount * s; y < p.y + s && s > 0; y += s) line(y);
    }
  };
  invert(theLedgerMemory.last);
  invert(theLedgerMemory.current);
  theLedgerMemory.last = theLedgerMemory.current;
  return 1;
}
