/*
 * Draws chord symbols, each a name over a fingering grid, and metronome marks made of a note, its
 * dots and a number. A chord symbol is first scaled within its rectangle, then
 * GetChordDiagramGeometry fits the grid, and both the diagram and the name's position depend on
 * that result. Font, colour and visibility of chords come from one global style that is read at
 * drawing time. Pens, brushes and fonts are local objects, so they are deselected from the context
 * before they go out of scope. The service methods at the end forward to these functions.
 */
#include "score/engine/guitar_chord_drawing.h"

#include <algorithm>
#include <cstdio>

#include "platform/resources.h"
#include "score/engine/music_font.h"
#include "score/engine/score_engine.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"

namespace gc = guitar_chord;

namespace {

// Shared by all chord drawing and changeable through TheChordSymbolStyle; a change shows from the
// next draw on, as nothing here caches it.
ChordSymbolStyle g_chordSymbolStyle;

// DrawChordName recognises these two colours by value and keeps them instead of the style's
// colour.
constexpr COLORREF kChordSelectionColor = 0xFF00FF;
constexpr COLORREF kChordGreyColor = 0xC0C0C0;
// A character of the music font, not a symbol code; it is the one kFontSymbols lists for
// kGlyphDot.
constexpr int kTempoDotGlyph = 0x42;

// One byte packs both counts: 0x65 stands for 6 strings and 5 frets.
int ChordStrings(const uint8_t* rec) { return rec[gc::kDiagramSize] >> gc::kStringCountShift; }
int ChordFrets(const uint8_t* rec) { return rec[gc::kDiagramSize] & gc::kFretCountMask; }

// Arcs of Bezier curves that together fill a barre from (left, bottom) to (right, bottom).
void DrawBarreArc(DrawContext* dc, const RECT& r) {
  // The curves share their end points, while each next one has its control points one unit further
  // in and lower, so the arc is thick in the middle and tapers to the ends. For a width of 60 the
  // controls start at 20 and 40 from the left and, with 5 curves, finish at 24 and 36.
  const int w3 = (r.right - r.left) / 3;
  const int curves = r.bottom - r.top >= 4 ? 5 : 3;
  int c1 = r.left + w3, c2 = r.right - w3, top = r.top;
  for (int i = 0; i < curves; ++i, ++c1, --c2, ++top) {
    const POINT p[4] = {{r.left, r.bottom}, {c1, top}, {c2, top}, {r.right, r.bottom}};
    dc->PolyBezier(p, 4);
  }
}

// The diagram of a record (or an empty one of 6 strings and 5 frets) in a rectangle.
int DrawDiagramOf(const CGuitarChordCursor& chord, const uint8_t* rec, DrawContext* dc, const RECT& rect,
                  COLORREF lineColor, COLORREF markColor, bool fallback) {
  // A copy, because the geometry call changes its rectangle even when it fails; the fallback below
  // therefore starts again from the untouched rect.
  RECT g = rect;
  int spacing[2] = {};
  if (!GetChordDiagramGeometry(chord, &g, spacing)) {
    if (!fallback) return 0;
    uint8_t empty[gc::kSize] = {'g', 'u', 'c', 'h', gc::kSize};
    empty[gc::kDiagramSize] = 0x65;
    empty[gc::kBaseFret] = 1;
    CGuitarChordCursor blank(empty, chord.m_nDisplayFlags, chord.m_nScale);
    // The false stops the recursion after one level. The result stays 0 although an empty grid was
    // drawn, which tells the caller that the record had none of its own.
    DrawDiagramOf(blank, empty, dc, rect, lineColor, markColor, false);
    return 0;
  }
  const int strings = ChordStrings(rec), frets = ChordFrets(rec);
  const int dx = spacing[0], dy = spacing[1];
  DcPen pen(0, 0, lineColor);
  const DcPen* oldPen = dc->SelectPen(&pen);
  // The nut, the fret lines and the strings.
  const int nut = std::max(1, (g.bottom - g.top) / 64);
  for (int i = 1; i <= nut; ++i) {
    dc->MoveTo(g.left, g.top - i);
    dc->LineTo(g.right, g.top - i);
  }
  // Ends exactly on g.bottom, which the geometry set to a whole number of steps. Both loops rely
  // on its nonzero result, which guarantees steps above 0.
  for (int y = g.top; y <= g.bottom; y += dy) {
    dc->MoveTo(g.left, y);
    dc->LineTo(g.right, y);
  }
  // The geometry puts g.right one unit past the last string, so "<" still draws that string.
  for (int x = g.left; x < g.right; x += dx) {
    dc->MoveTo(x, g.top);
    dc->LineTo(x, g.bottom);
  }
  // The marks.
  const int t = std::max(4, MulDiv(64, std::min(dx, dy), 100));
  DcBrush markBrush(markColor);
  DcPen markPen(0, 0, markColor);
  // The returned pen is ignored on purpose: oldPen already holds the caller's pen, which is the
  // one to restore.
  dc->SelectPen(&markPen);
  const DcBrush* oldBrush = dc->SelectBrush(&markBrush);
  for (int s = 0; s < strings; ++s) {
    const int entry = GetU16(rec, gc::kStrings + 2 * static_cast<size_t>(s));
    const int x = g.left + s * dx;
    const int row = entry & gc::kFingerFretMask;
    const int mark = entry & gc::kMarkMask;
    // The grid has frets - 1 spaces, so rows from 1 to frets - 1 lie inside it and row 0 lies
    // above the nut. With top 100 and dy 12, row 1 is centred at 106 and row 0 at 94.
    if (mark && row < frets) {
      const int cy = g.top + row * dy - dy / 2;
      if (mark & gc::kDot) {
        // A dot above the nut is drawn as a ring; the filled brush returns right after it for the
        // following strings.
        if (row == 0) dc->SelectBrush(&DcBrush::Null());
        dc->Ellipse(x - t / 2, cy - t / 2, x + t / 2, cy + t / 2);
        dc->SelectBrush(&markBrush);
      } else if (mark & gc::kCross) {
        dc->MoveTo(x - t / 2, cy - t / 2);
        dc->LineTo(x + t / 2, cy + t / 2);
        dc->MoveTo(x + t / 2, cy - t / 2);
        dc->LineTo(x - t / 2, cy + t / 2);
      }
    }
    // These bits are independent of the mark above, so one string can show both.
    if (!(entry & gc::kFretted)) continue;
    const int e = (entry & gc::kFrettedMask) >> gc::kFrettedShift;
    if (e >= frets) continue;
    const int y = g.top + e * dy - dy / 2;
    const int barre = (entry & gc::kBarreMask) >> gc::kBarreShift;
    // A nonzero value is the index of the string where the barre ends, limited to the last string;
    // 0 means a single finger.
    if (barre) {
      const int to = std::min(barre, strings - 1);
      const int width = (to - s) * dx;
      int height = dy / 2;
      // Wide barres get a higher arc so that they do not look flat. With dx 10 and dy 12, a barre
      // from string 0 to 5 is 50 wide, and its height rises from 6 to 12. In row 0 this happens
      // only above a width of 96.
      if (width / 4 > height && (e != 0 || width > 96)) height = width / 4;
      DrawBarreArc(dc, RECT{x, y - height, x + width, y});
    } else {
      // As large as a dot (at least 3 each side), so that it reads at every size.
      const int h = std::max(3, t / 2);
      // The fill is black whatever markColor is, while the outline keeps the mark pen. The brush
      // must be deselected before this block ends and destroys it.
      DcBrush black(0);
      const DcBrush* previous = dc->SelectBrush(&black);
      dc->Rectangle(x - h, y - h, x + h, y + h);
      dc->SelectBrush(previous);
    }
  }
  // Restored before the label, because the returns below would otherwise leave the context holding
  // destroyed objects.
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  // The base fret label, its first character's top level with the grid's top line.
  const int base = rec[gc::kBaseFret] & gc::kBaseFretMask;
  if (base <= 1) return 1;
  char label[16];
  std::snprintf(label, sizeof label, "%dfr.", base);
  // The size is in tenths of a point and follows the marks: t = 6 gives 12 points, and 8 points is
  // the minimum. If the font cannot be selected the result is 0, though the grid is already drawn.
  CTextDrawState text(dc, std::max(80, 20 * t), "Times New Roman", TA_LEFT | TA_BASELINE, lineColor);
  if (!text.IsSelected()) return 0;
  GLYPHMETRICS gm;
  // Text is placed by its baseline, and gmptGlyphOrigin.y is the height of the glyph's top above
  // it; moving the baseline down by that amount aligns the top of the digit with the grid.
  if (dc->GetGlyphMetrics(static_cast<uint8_t>(label[0]), &gm))
    dc->TextOut(g.right + 2 * t / 3, g.top + gm.gmptGlyphOrigin.y, label);
  return 1;
}

}  // namespace

ChordSymbolStyle& TheChordSymbolStyle() { return g_chordSymbolStyle; }

// previousFont_ doubles as the success flag. It stays null when the font cannot be created or
// selected, and then mode, colour and alignment are not touched, so callers must check IsSelected
// before drawing.
CTextDrawState::CTextDrawState(DrawContext* dc, int tenthsOfPoint, const std::string& styleName, uint32_t align,
                               COLORREF color)
    : dc_(dc) {
  if (!dc_ || !CreateFontFromStyleName(font_, tenthsOfPoint, styleName, nullptr)) return;
  previousFont_ = dc_->SelectFont(&font_);
  if (!previousFont_) return;
  previousMode_ = dc_->SetBkMode(TRANSPARENT);
  previousColor_ = dc_->SetTextColor(color);
  previousAlign_ = dc_->SetTextAlign(align);
}

// The old font goes back in the body, before the member font_ is destroyed. Objects on the same
// context must end in reverse order of creation, or a later one restores an outdated state.
CTextDrawState::~CTextDrawState() {
  if (!previousFont_) return;
  dc_->SetTextAlign(previousAlign_);
  dc_->SetTextColor(previousColor_);
  dc_->SetBkMode(previousMode_);
  dc_->SelectFont(previousFont_);
}

// Geometry.

void GetChordScaledRect(const CGuitarChordCursor& chord, RECT* rect) {
  if (!rect) return;
  // The clamp means a symbol is never enlarged. At 90 percent a 200 x 100 rectangle becomes 180 x
  // 90, with its top 10 lower.
  const int scale = std::clamp(chord.m_nScale, 1, 100);
  const int width = MulDiv(rect->right - rect->left, scale, 100);
  const int height = MulDiv(rect->bottom - rect->top, scale, 100);
  rect->right = rect->left + width;
  rect->top = rect->bottom - height;
}

// On success the rectangle becomes the grid itself. For 6 strings and 5 frets in (0, 0, 100, 120)
// the first estimate is dx 20 and dy 24, so f is 13; the margins leave (13, 26, 51, 119), and the
// final steps 7 and 23 give (13, 26, 49, 118).
int GetChordDiagramGeometry(const CGuitarChordCursor& chord, RECT* rect, int spacing[2]) {
  const uint8_t* rec = chord.GetRecordIf("guch", gc::kSize);
  if (!rec || !rect) return 0;
  const int strings = ChordStrings(rec), frets = ChordFrets(rec);
  // Fewer than two of either would divide by zero below.
  if (strings < 2 || frets < 2) return 0;
  int dx = (rect->right - rect->left) / (strings - 1);
  int dy = (rect->bottom - rect->top) / frets;
  const int f = MulDiv(64, std::min(dx, dy), 100);
  // The margins leave room for marks above the nut and on the outer strings, and at the right for
  // the base fret label.
  rect->top += 2 * f;
  rect->left += f;
  rect->right -= f + dy * 150 / 100;
  rect->bottom -= 1;
  dx = (rect->right - rect->left) / (strings - 1);
  dy = (rect->bottom - rect->top) / (frets - 1);
  // Dropping the division remainder makes the edges fall on whole steps, which the drawing loops
  // need.
  rect->right = rect->left + (strings - 1) * dx + 1;
  rect->bottom = rect->top + (frets - 1) * dy;
  if (spacing) {
    spacing[0] = dx;
    spacing[1] = dy;
  }
  // A rectangle too small for one unit per step fails here, after rect and spacing have been
  // overwritten.
  return dx > 0 && dy > 0 ? 1 : 0;
}

int DrawChordDiagram(const CGuitarChordCursor& chord, DrawContext* dc, const RECT& rect, COLORREF lineColor,
                     COLORREF markColor) {
  const uint8_t* rec = chord.GetRecordIf("guch", gc::kSize);
  if (!rec || !dc) return 0;
  // Passing true asks for the empty grid when the record's own cannot be laid out; without a
  // "guch" record nothing is drawn at all.
  return DrawDiagramOf(chord, rec, dc, rect, lineColor, markColor, true);
}

bool DrawChordName(const CGuitarChordCursor& chord, DrawContext* dc, const RECT& rect, int fontSize, COLORREF color) {
  std::string name;
  if (!dc || chord.GetChordName(&name) == 0) return false;
  const ChordSymbolStyle& style = TheChordSymbolStyle();
  std::string face = style.face.empty() ? "Arial" : style.face;
  if (style.italic) face += " Italic";
  if (style.bold) face += " Bold";
  // Selection and grey override the style's colour, any other colour passed in is replaced by it,
  // and the style's black option beats them all.
  COLORREF c = color == kChordSelectionColor || color == kChordGreyColor ? color : style.color;
  if (style.black) c = 0;
  CTextDrawState text(dc, fontSize, face, TA_LEFT | TA_TOP, c);
  if (!text.IsSelected()) return false;
  // Copied because DrawText takes a changeable rectangle. DT_NOCLIP lets a long name run past the
  // sides.
  RECT r = rect;
  // The context reads the name's Windows-1252 bytes.
  dc->DrawText(name, &r, DT_SINGLELINE | DT_BOTTOM | DT_CENTER | DT_NOCLIP);
  return true;
}

int DrawChordSymbol(const CGuitarChordCursor& chord, DrawContext* dc, const RECT& rect, COLORREF color) {
  if (!dc || !chord.GetRecordIf("guch", gc::kSize)) return 0;
  RECT r = rect;
  GetChordScaledRect(chord, &r);
  // An eighth of the scaled height is the unit for the gaps and the name's size.
  const int e = (r.bottom - r.top) >> 3;
  const int f = TheChordSymbolStyle().sizeFactor;
  if (chord.m_nDisplayFlags & 2) {
    const RECT diagram{r.left, r.top + 2 * e, r.right, r.bottom};
    DrawChordDiagram(chord, dc, diagram, color, color);
    if (chord.m_nDisplayFlags & 1) {
      RECT grid = diagram;
      int spacing[2];
      if (!GetChordDiagramGeometry(chord, &grid, spacing)) {
        // The failed call has already altered grid, so it is reset and measured with the same 6 by
        // 5 layout that the fallback diagram uses; the name then sits correctly over the empty
        // grid.
        grid = diagram;
        uint8_t empty[gc::kSize] = {'g', 'u', 'c', 'h', gc::kSize};
        empty[gc::kDiagramSize] = 0x65;
        GetChordDiagramGeometry(CGuitarChordCursor(empty, chord.m_nDisplayFlags, chord.m_nScale), &grid, spacing);
      }
      // The name's box is as tall as the grid and ends one unit above it: a grid from 40 to 90
      // with e = 10 gives -20 to 30. The text hangs at the bottom of that box, so only its lower
      // edge matters for placement.
      DrawChordName(chord, dc, RECT{r.left, 2 * grid.top - grid.bottom - e, r.right, grid.top - e}, f * e, color);
    }
    return 1;
  }
  // With no diagram the name takes its space and is half as large again: e = 10 and factor 10 give
  // 15 points instead of 10.
  if (chord.m_nDisplayFlags & 1)
    return DrawChordName(chord, dc, RECT{r.left, r.top + 2 * e, r.right, r.bottom}, f * e * 3 / 2, color);
  return 0;
}

void DrawGuitarChordRecord(CScoreEngine& engine, int row, DrawContext* dc, int offset, const RECT& r,
                           COLORREF color) {
  // The style is read on each call, so display flags and scale always match the current settings.
  const ChordSymbolStyle& style = TheChordSymbolStyle();
  const CGuitarChordCursor chord(&engine, row, offset, style.displayFlags, style.scale);
  DrawChordSymbol(chord, dc, r, color);
}

// Metronome marks.

namespace {

// The music font's note and flag characters by beat duration code.
void TempoNoteGlyphs(int code, int* note, int* flag) {
  static constexpr int kNotes[] = {0x44, 0x40, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E};
  static constexpr int kFlags[] = {0, 0, 0, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4A};
  *note = 0x3E;
  *flag = 0;
  // Codes 2 to 10 index the tables at code - 2, so code 5 gives note 0x3E with flag 0x46. Any
  // other code keeps the flagless 0x3E set above.
  if (code >= 2 && code <= 10) {
    *note = kNotes[code - 2];
    *flag = kFlags[code - 2];
  }
}

}  // namespace

int DrawMetronomeMark(DrawContext* dc, const RECT& box, int beatWord, int tempo, COLORREF color, int bkMode) {
  if (!dc || beatWord == 0 || tempo == 0) return 0;
  const int d = (box.bottom - box.top) / 4;
  int x = box.left;
  const int y = box.bottom;
  int ok = 1;
  int noteWidth = 0;
  {
    // The inner block ends the music font's selection before the text font is selected below.
    SymbolFontSelector music(dc, 0, d, color, bkMode);
    if (!music.IsSelected()) return 0;
    dc->SetTextAlign(TA_LEFT | TA_BASELINE);
    int note = 0, flag = 0;
    TempoNoteGlyphs(beatWord & 0xFF, &note, &flag);
    GLYPHMETRICS gm;
    int noteTop = y;
    if (dc->GetGlyphMetrics(note, &gm)) {
      noteWidth = static_cast<int>(gm.gmBlackBoxX);
      noteTop = y - static_cast<int>(gm.gmBlackBoxY);
      const std::string text(1, static_cast<char>(note));
      // Subtracting the origin puts the glyph's visible left edge at x, and the vertical term puts
      // its visible bottom at y: a glyph reaching 2 below its baseline is drawn with the baseline
      // at y - 2.
      ok &= dc->TextOut(x - gm.gmptGlyphOrigin.x, y + gm.gmptGlyphOrigin.y - static_cast<int>(gm.gmBlackBoxY), text);
      x += gm.gmCellIncX;
    } else {
      ok = 0;
    }
    if (flag && dc->GetGlyphMetrics(flag, &gm)) {
      // Aligned by its top instead, so the flag starts level with the top of the note.
      ok &= dc->TextOut(x - gm.gmptGlyphOrigin.x, noteTop + gm.gmptGlyphOrigin.y, std::string(1, static_cast<char>(flag)));
      x += gm.gmCellIncX;
    }
    const int dots = (beatWord >> 8) & 0x0F;
    if (dots && dc->GetGlyphMetrics(kTempoDotGlyph, &gm)) {
      // Steps back first because the loop advances before drawing. With a cell of 6 and origin 1,
      // x = 100 goes to 93, the dots' positions are 102 and 111, and x ends at 117.
      x -= gm.gmptGlyphOrigin.x + gm.gmCellIncX;
      for (int i = 0; i < dots; ++i) {
        x += gm.gmCellIncX * 3 / 2;
        ok &= dc->TextOut(x - gm.gmptGlyphOrigin.x, y + gm.gmptGlyphOrigin.y - static_cast<int>(gm.gmBlackBoxY),
                          std::string(1, static_cast<char>(kTempoDotGlyph)));
      }
      x += gm.gmCellIncX;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, " = %d  ", tempo);
  CTextDrawState state(dc, d * 20, LoadResString8(49), TA_LEFT | TA_BASELINE, color);
  if (!state.IsSelected()) return 0;
  // Must follow the constructor, which sets a transparent background; its destructor still
  // restores the mode found before.
  if (bkMode != TRANSPARENT) dc->SetBkMode(bkMode);
  ok &= dc->TextOut(x + noteWidth / 2, y, text);
  return ok;
}

int FormatTempoMarkText(const CTempoMarkCursor& mark, DrawContext* dc, const RECT& rect, COLORREF color, int bkMode) {
  const uint8_t* rec = mark.GetRecordIf("temk", tempo_mark::kSize);
  // A cursor on another kind of record draws nothing; zero beat or tempo values are rejected by
  // DrawMetronomeMark.
  if (!rec) return 0;
  return DrawMetronomeMark(dc, rect, GetU16(rec, tempo_mark::kBeatDuration), GetU16(rec, tempo_mark::kBpm), color,
                           bkMode);
}

// The services.

void SymbolDrawServices::DrawGuitarChord(CScoreEngine& engine, int row, DrawContext* dc, int offset, const RECT& r,
                                         COLORREF color) {
  DrawGuitarChordRecord(engine, row, dc, offset, r, color);
}

std::string SymbolDrawServices::RecordText(CScoreEngine& engine, int row, int offset) {
  const char* text = CTextCursor(&engine, row, offset).GetString();
  if (!text || !*text) return {};
  // Works on a copy, so the stored text is unchanged. "\x04" plus a style byte plus "Rit.\r\nx"
  // yields "Rit."; a text with nothing behind the style byte yields an empty string.
  std::string line(text);
  // A styled text opens each line with the line mark and a style byte.
  if (line[0] == '\x04') line = line.size() > 2 ? line.substr(2) : std::string();
  return line.substr(0, line.find_first_of("\x04\r\n"));
}

void SymbolDrawServices::DrawTempoMark(DrawContext* dc, const RECT& box, int beat, int tempo, COLORREF color,
                                       COLORREF) {
  // The background colour is ignored, since the mark is drawn transparently, and the drawer's
  // result is dropped.
  DrawMetronomeMark(dc, box, beat, tempo, color, TRANSPARENT);
}
