// Drawers of chord columns with their stems, notes and rests, time signatures, tuplets and texts,
// and the dispatch of a record to the drawer of its kind.
#include <algorithm>
#include <cstdio>
#include <string>

#include "score/engine/draw_options.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/edited_text.h"
#include "score/engine/glissando_lines.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/staff_overlays.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"

namespace {

// Indexes the five symbols that LookupSymbolColumn fills in for a duration, so the order must
// match the rows of NoteSymbolTable.
enum NoteRow { kHeadRow, kFlagRow, kGraceHeadRow, kGraceFlagRow, kRestRow };

// Percentage of the staff height, rounded to the nearest pixel: 16 percent of 40 is 6.
int DrawerPercent(int percent, int h) { return (percent * h + 50) / 100; }

// Horizontal move of grace flags, a fraction of a line spacing.
int GraceFlagShift(int symbol, int s) {
  // With a line spacing of 10 the shifts are 2, 6 and 5 pixels; any other symbol stays where it
  // is.
  switch (symbol) {
    case kGlyphGraceFlag8thUp: case kGlyphGraceFlag8thDown: return s / 4;
    case kGlyphGraceFlag16thUp: case kGlyphGraceFlag32ndUp: return s * 6 / 10;
    case kGlyphGraceFlag16thDown: case kGlyphGraceFlag32ndDown: return s / 2;
    default: return 0;
  }
}

}  // namespace

// Looks up the record's tag and hands the record on. A missing record or a tag without a drawer
// gives 0. Texts are handled apart from the table because DrawText takes one more argument; the
// null passed for it makes a text under edit be drawn in place.
int CScoreEngine::DrawRecord(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  const uint8_t* rec = RecordAt(row, offset);
  if (!rec) return 0;
  static constexpr struct {
    const char* tag;
    int (CScoreEngine::*draw)(int, DrawContext*, int, CStaffContext&);
  } kDrawers[] = {
      {"clef", &CScoreEngine::DrawClef},        {"kysg", &CScoreEngine::DrawKeySignature},
      {"repe", &CScoreEngine::DrawRepeatSign},  {"temp", &CScoreEngine::DrawTempoWord},
      {"dyns", &CScoreEngine::DrawDynamicMark}, {"beam", &CScoreEngine::DrawBeam},
      {"tril", &CScoreEngine::DrawTrill},       {"dyna", &CScoreEngine::DrawHairpin},
      {"tieb", &CScoreEngine::DrawCurve},       {"tie-", &CScoreEngine::DrawCurve},
      {"slur", &CScoreEngine::DrawCurve},       {"guch", &CScoreEngine::DrawGuitarChord},
      {"pedd", &CScoreEngine::DrawPedalLine},   {"arpg", &CScoreEngine::DrawArpeggio},
      {"vrte", &CScoreEngine::DrawChordColumn}, {"grcn", &CScoreEngine::DrawChordColumn},
      {"tmsg", &CScoreEngine::DrawTimeSignature}, {"tupl", &CScoreEngine::DrawTuplet},
  };
  for (const auto& d : kDrawers)
    if (TagIs(rec, d.tag)) return (this->*d.draw)(row, dc, offset, ctx);
  if (TagIs(rec, "text")) return DrawText(row, dc, offset, ctx, nullptr);
  return 0;
}

int CScoreEngine::DrawChordColumn(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  uint8_t* stream = CursorStream(Header(), row);
  const uint8_t* column = RecordAt(row, offset);
  if (!column) return 1;
  // Only the low four bits hold the count. It lets the walk stop after the last stem instead of
  // running on to the next column.
  int stems = column[column::kStemCount] & 0x0F;
  ForEachRecord(stream, offset, [&](int at, uint8_t* rec) {
    // The column's own record carries one of these tags as well, so the first record is exempt
    // from the stop.
    if (at != offset && (TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send"))) return false;
    if (!TagIs(rec, "stem")) return true;
    const uint8_t flags = rec[record::kFlags];
    // Hidden stems never print; on screen they appear when selected or when hidden records are
    // shown. A stem that is skipped still counts towards the column's stems.
    const bool shown = !(flags & record::kHidden) ||
                       (!dc->IsPrinting() && ((flags & record::kSelected) || DrawOptions().showHidden));
    if (shown) DrawStem(row, dc, at, ctx, 0, 0);
    return --stems > 0;
  });
  return 1;
}

// Draws one stem with all that hangs on it, moved by dx and dy. Rests are finished early; for
// notes the heads come first, because dots, stem line and flag are placed from the rectangle
// around all heads or from the shifted head position. It returns 1 even when nothing was drawn.
int CScoreEngine::DrawStem(int row, DrawContext* dc, int offset, CStaffContext& ctx, int dx, int dy) {
  ScoreHeader* header = Header();
  uint8_t* stream = CursorStream(header, row);
  const uint8_t* stem = RecordAt(row, offset);
  if (!stem || !TagIs(stem, "stem")) return 1;
  RECT view;
  if (!BeginRecord(dc, stem, ctx, &view)) return 1;

  COLORREF color = DrawServices().GetStemColor(*this, row, offset, ctx);
  const uint32_t address = PackStaffAddress(CursorGetPartIndex(header, row), CursorGetPageIndex(header, row),
                                            CursorGetSystemIndex(header, row), CursorGetStaffIndex(header, row));
  // Later choices win: the highlight replaces the stem's own colour, and a fixed colour replaces
  // both. The staff address is part of the key because an offset alone does not tell staves apart.
  if (highlight.Contains(HighlightKey{-1, static_cast<int16_t>(offset), address, 0})) color = kSelectionColor;
  if (drawState_.UsesFixedColor()) color = drawState_.FixedColor();
  dc->SetTextColor(color);

  const int chord = StemFindChordColumn(header, row, offset);
  const bool grace = chord >= 0 && TagIs(StreamRecordAt(stream, chord), "grcn");
  const int code = stem[stem::kDuration];
  int symbols[5];
  // Bit 0x80 marks a rest over several measures, whose count is in the low seven bits, so all of
  // these share column 128 of the table.
  LookupSymbolColumn(code & 0x80 ? 128 : code, NoteSymbolTable, symbols);
  CGlyphMetrics gm(&ctx);
  const int s = ctx.lineSpacing[1], h = ctx.height[1], t = ctx.lineThickness[1];
  const int stemX = ctx.ScaleX(Get16(stem, record::kXOffset) + Get16(stem, record::kExtent));
  const int dots = stem[stem::kDots] & 0x0F;
  const int dotHeight = gm.GetBoxHeight(dc, kGlyphDot);

  auto dotY = [&](const uint8_t* note, const CStaffContext& c) {
    const int step = note[note::kStep];
    const int nibble = note[note::kFlags] & 0x0F;
    // A stored nibble sets the dot by hand in quarter spacings, with 4 as the neutral value and
    // larger ones higher. Step 130, spacing 8, dot height 4, line thickness 2 and nibble 6 give 24
    // - 1 - 4 = 19.
    if (nibble) {
      const int l = nibble - 4;
      return (68 - step / 2) * c.lineSpacing[1] - (dotHeight - c.lineThickness[1]) / 2 - (c.lineSpacing[1] / 4) * l;
    }
    // Even steps lie on staff lines, so their dot is raised by about two thirds of a spacing into
    // the gap above; odd steps take half a spacing back. With a spacing of 8 the dot moves up by 5
    // or by 1 pixel.
    return c.GetStepY(step, 1) - (2 * c.lineSpacing[1] + 1) / 3 + ((step & 1) ? c.lineSpacing[1] / 2 : 0);
  };

  // Zero flags mean no notes in the high nibble and no stem direction, which is how a rest is told
  // from a chord.
  if (stem[stem::kFlags] == 0) {
    // Rests.
    const int top = ctx.ScaleY(Get16(stem, record::kTop));
    const int left = ctx.ScaleX(Get16(stem, record::kExtent));
    const int right = ctx.ScaleX(Get16(stem, record::kRight));
    if (code & 0x80) {
      const SIZE box = gm.GetBox(dc, kGlyphMultiMeasureRest);
      // Centres the symbol on the staff, whose height is four spacings and one line thickness:
      // spacing 8, thickness 1 and a box height of 9 give 12.
      gm.DrawSymbolAt(dc, left + dx, (t + 4 * s - box.cy) / 2 + dy, kGlyphMultiMeasureRest);
      char text[8];
      std::snprintf(text, sizeof text, "%d", code & 0x7F);
      SymbolFontSelector font(dc, 2, s, color, TRANSPARENT);
      dc->TextOut((left + right) / 2 + ctx.viewOriginX + dx, top + ctx.viewOriginY + dy, text);
    } else {
      const int rest = symbols[kRestRow];
      const SIZE box = gm.GetBox(dc, rest);
      int y = top;
      // Within these windows the two symbols snap to the staff: 44 gets its top at one spacing, 45
      // its bottom at the lower edge of the middle line. A rest moved outside its window keeps its
      // stored height.
      if (rest == 44 && y > s / 2 && y < (h - s) / 2) y = s;
      if (rest == 45 && y > s && y < h / 2) y = t + 2 * s - box.cy;
      gm.DrawSymbolAt(dc, left + dx, y + dy, rest);
      int x = right + DrawerPercent(10, h);
      for (int i = 0; i < dots; ++i, x += DrawerPercent(16, h)) gm.DrawSymbolAt(dc, x + dx, top + dy, kGlyphDot);
    }
    if (stem[stem::kFermataBowing] & 3) DrawStemMarks(dc, stem, stemX, ctx, dx, dy);
    return 1;
  }

  const int headSymbol = grace ? symbols[kGraceHeadRow] : symbols[kHeadRow];
  const SIZE headBox = gm.GetBox(dc, headSymbol);
  // Heads, stem line and flag use the shifted headsX, while accidentals are measured from the
  // unshifted stemX.
  const int headsX = StemApplyFlagOffset(stem, stemX, headBox.cx);
  // Starts inside out so that the first head sets all four sides through min and max.
  RECT heads{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const int noteCount = stem[stem::kFlags] >> 4;
  int seen = 0;
  const int from = offset;
  struct Placed {
    const uint8_t* note;
    RECT head;
    CStaffContext ctx;
  };
  // The note count comes from four bits, so at most 15 notes are placed and the array has room for
  // all of them.
  Placed placed[16];
  int placedCount = 0;
  ForEachRecord(stream, from, [&](int at, uint8_t* rec) {
    if (at == from) return true;
    if (TagIs(rec, "stem") || TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send")) return false;
    if (!TagIs(rec, "not~")) return true;
    // Works on a copy, so a note in a neighbouring staff does not disturb the context that the
    // rest of the stem is drawn with.
    CStaffContext noteCtx = ctx;
    if (rec[note::kFlags] & 0x30) {
      // A cross-staff note is drawn in the neighbouring staff.
      const int scratch = row == 3 ? 2 : 3;
      // Bit 0x10 means the next staff, otherwise the previous one. The scratch row takes over this
      // row's position and moves to that staff, so the drawing row stays where it is but the
      // scratch row's former position is replaced. The neighbour supplies the vertical origin
      // while x stays that of the column; if any step fails, the note is drawn in its own staff.
      const int staff = CursorGetStaffIndex(header, row) + ((rec[note::kFlags] & 0x10) ? 1 : -1);
      if (staff >= 0 && CursorCopyPosition(header, row, scratch) == 1 && CursorEnterStaff(header, scratch, staff) &&
          noteCtx.Setup(header, scratch, ctx.zoom))
        noteCtx.viewOriginX = ctx.viewOriginX;
      else
        noteCtx = ctx;
    }
    const COLORREF noteColor = (drawState_.DragState() > 1 && (rec[record::kFlags] & record::kSelected)) ? kSelectionColor : color;
    dc->SetTextColor(noteColor);
    RECT r = DrawNoteSymbol(rec, dc, noteCtx, headSymbol, headsX, dx, dy);
    dc->SetTextColor(color);
    const int step = rec[note::kStep];
    // Ledger lines lie at the even steps from 126 downwards and from 138 upwards, the staff's own
    // lines being 128 to 136. A note at step 123 gets lines at 126 and 124, one at 141 gets 138
    // and 140.
    for (int ls = 126; ls >= step && step < 127; ls -= 2) DrawLedgerLine(dc, noteCtx, r, ls, color, dx, dy);
    for (int ls = 138; ls <= step && step > 137; ls += 2) DrawLedgerLine(dc, noteCtx, r, ls, color, dx, dy);
    const int accidental = AccidentalSymbol(rec[note::kAccidental], grace);
    if (accidental >= 0) {
      const SIZE box = gm.GetBox(dc, accidental);
      const bool flat = (accidental >= 35 && accidental <= 38) || accidental == 97 || accidental == 98 ||
                        accidental == 102 || accidental == 103;
      const int x = stemX - ctx.ScaleX(Get16(rec, note::kAccidentalDistance));
      // Centres the accidental on the head; the symbols in the flat list rise by another quarter
      // of their height, so a box of 16 starts 12 above the middle of the head instead of 8.
      const int y = (r.top + r.bottom) / 2 - box.cy / 2 - (flat ? box.cy / 4 : 0);
      CGlyphMetrics(&noteCtx).DrawSymbolAt(dc, x + dx, y + dy, accidental);
    }
    // The head's rectangle is relative to its own staff. It is brought into the stem's staff
    // before joining the others, since the stem line is computed there: with origins 300 and 200 a
    // top of 10 becomes 110.
    if (&noteCtx != &ctx && noteCtx.viewOriginY != ctx.viewOriginY) {
      r.top += noteCtx.viewOriginY - ctx.viewOriginY;
      r.bottom += noteCtx.viewOriginY - ctx.viewOriginY;
    }
    heads = RECT{std::min(heads.left, r.left), std::min(heads.top, r.top), std::max(heads.right, r.right),
                 std::max(heads.bottom, r.bottom)};
    // The note's context is kept because its dots are drawn later, at a height that belongs to its
    // own staff.
    if (placedCount < 16) placed[placedCount++] = Placed{rec, r, noteCtx};
    return ++seen < noteCount;
  });
  if (placedCount == 0) return 1;

  // Dots beside the heads.
  for (int i = 0; i < placedCount; ++i) {
    // Starts from the rightmost head of the whole chord, so the dots of all notes line up; this is
    // why they wait until every head is placed.
    int x = heads.right + DrawerPercent(10, h);
    for (int d = 0; d < dots; ++d, x += DrawerPercent(16, h))
      CGlyphMetrics(&placed[i].ctx).DrawSymbolAt(dc, x + dx, dotY(placed[i].note, placed[i].ctx) + dy, kGlyphDot);
  }

  const bool beamed = stem[stem::kFlags] & 0x02;
  const bool down = stem[stem::kFlags] & 0x04;
  const bool up = stem[stem::kFlags] & 0x08;
  // The stem line starts five eighths of the head's height inside the outermost head, rounded: a
  // height of 8 gives 5.
  const int reach = (5 * headBox.cy + 4) / 8;
  // Duration codes up to 2 get no stem line. A downward stem runs from the highest head to the
  // stored bottom, an upward one from the stored top to the lowest head, and a beamed stem ends a
  // quarter spacing short of the stored value.
  if ((code & 0x7F) > 2) {
    RECT line{headsX, 0, headsX + t, 0};
    if (down) {
      line.top = heads.top + reach;
      line.bottom = ctx.ScaleY(Get16(stem, record::kBottom)) - (beamed ? s / 4 : 0);
    } else if (up) {
      line.top = ctx.ScaleY(Get16(stem, record::kTop)) + (beamed ? s / 4 : 0);
      line.bottom = heads.bottom - reach;
    }
    if (down || up) ctx.FillRect(dc, RECT{line.left + dx, line.top + dy, line.right + dx, line.bottom + dy}, color);
  }
  if ((stem[stem::kFlags] & 0x01) && !beamed) {
    int flag = grace ? symbols[kGraceFlagRow] : symbols[kFlagRow];
    if (flag >= 0) {
      // The symbol table holds the upward flag only; its downward partner lies 1 further for grace
      // notes and 5 further for others.
      if (down) flag += grace ? 1 : 5;
      const SIZE box = gm.GetBox(dc, flag);
      const int x = headsX - (grace ? GraceFlagShift(flag, s) : 0);
      // The flag's outer edge meets the end of the stem, so a downward flag is raised by its own
      // height.
      const int y = down ? ctx.ScaleY(Get16(stem, record::kBottom)) - box.cy
                         : ctx.ScaleY(Get16(stem, record::kTop));
      gm.DrawSymbolAt(dc, x + dx, y + dy, flag);
    }
  }
  DrawStemMarks(dc, stem, headsX, ctx, dx, dy);
  if (!grace && (stem[stem::kGlissando] == 128 || stem[stem::kGlissando] == 192)) DrawGlissando(*this, row, dc, offset, ctx, dx, dy);
  return 1;
}

int CScoreEngine::DrawTimeSignature(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT view;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &view);
  if (!rec) return 1;
  dc->SetTextColor(RecordColor(row, offset, ctx));
  CGlyphMetrics gm(&ctx);
  const int h = ctx.height[1];
  const int left = ctx.ScaleX(Get16(rec, record::kExtent));
  const int middle = (left + ctx.ScaleX(Get16(rec, record::kRight))) / 2;
  // A numerator of 0 selects a single symbol instead of two numbers: denominator 4 gives common
  // time, any other value cut time.
  if (rec[time_sig::kNumerator] == 0) {
    const int symbol = rec[time_sig::kDenominator] == 4 ? kGlyphCommonTime : kGlyphCutTime;
    gm.DrawSymbolAt(dc, left, (h - gm.GetBoxHeight(dc, symbol)) / 2, symbol);
    return 1;
  }
  auto number = [&](int value, int top) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    // The first digit doubles as its glyph index, and that glyph's origin sets the height of the
    // whole number, so 12 is placed by the glyph of 1.
    const int symbol = text[0] - '0';
    const POINT origin = gm.GetOrigin(dc, symbol);
    const int width = dc->GetTextExtent(text).cx;
    dc->TextOut(middle - width / 2 + ctx.viewOriginX, ctx.viewOriginY + top + origin.y, text);
  };
  number(rec[time_sig::kNumerator], 0);
  number(rec[time_sig::kDenominator], h / 2);
  return 1;
}

int CScoreEngine::DrawTuplet(int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  RECT v;
  const uint8_t* rec = VisibleRecord(row, dc, offset, ctx, &v);
  if (!rec) return 1;
  const COLORREF color = (rec[record::kFlags] & record::kSelected) ? kSelectionColor : RecordColor(row, offset, ctx);
  const int s = ctx.lineSpacing[1];
  const int t = ctx.lineThickness[1];
  char text[16];
  // The ratio form shows both numbers, such as 3:2; otherwise only the first one appears.
  if ((DrawOptions().displayFlags & kDisplayBothTupletNumbers) || IsUncommonTupletRatio(rec))
    std::snprintf(text, sizeof text, "%d:%d", rec[tuplet::kNumber], rec[tuplet::kNormal]);
  else
    std::snprintf(text, sizeof text, "%d", rec[tuplet::kNumber]);
  const bool above = rec[tuplet::kPlacement] & 0x80;
  int y1 = above ? v.top : v.bottom, y2 = y1;
  // Both stored heights being zero means that none were set, and the bracket then lies level on
  // the edge of the record's box.
  if (Get16(rec, tuplet::kLeftY) || Get16(rec, tuplet::kRightY)) {
    y1 = ctx.ScaleY(Get16(rec, tuplet::kLeftY)) + ctx.viewOriginY;
    y2 = ctx.ScaleY(Get16(rec, tuplet::kRightY)) + ctx.viewOriginY;
  }
  if (rec[tuplet::kSlope] & 0x20) std::swap(y1, y2);
  // Hooks point towards the notes: down from a bracket above them, up from one below.
  const int hook = above ? s : -s;
  const int midX = (v.left + v.right) / 2;
  int textY = LineYAt(v.left, y1, v.right, y2, midX);
  DcPen pen(PS_SOLID, 0, color);
  const DcPen* oldPen = dc->SelectPen(&pen);
  SymbolFontSelector font(dc, 2, s, color, TRANSPARENT);
  const int digitHeight = dc->GetTextExtent(text).cy;
  const int textWidth = dc->GetTextExtent(text).cx;
  // Builds the thickness from t lines, each one pixel lower than the last.
  auto band = [&](int x1, int ya, int x2, int yb) {
    for (int i = 0; i < t; ++i) {
      dc->MoveTo(x1, ya + i);
      dc->LineTo(x2, yb + i);
    }
  };
  switch (DrawOptions().tupletDisplayMode & 7) {
    case 1: {
      const int y = DrawTupletArc(dc, RECT{v.left, y1, v.right, y2}, !above, t);
      textY = above ? y - digitHeight : y;
      break;
    }
    case 2: {
      // The level bracket takes the outermost of the two heights, so above the notes 40 and 30
      // give 30.
      const int y = above ? std::min(y1, y2) : std::max(y1, y2);
      band(v.left, y + hook, v.left, y);
      band(v.left, y, midX - textWidth / 2 - s / 2, y);
      band(midX + textWidth / 2 + s / 2, y, v.right, y);
      band(v.right, y, v.right, y + hook);
      textY = y - digitHeight / 2;
      break;
    }
    case 4: {
      // Leaves half a spacing free on each side of the number: a text width of 12 and a spacing of
      // 8 give 10 from the middle. The line is cut at heights taken from the full slope, so both
      // halves stay aligned.
      const int gap = textWidth / 2 + s / 2;
      band(v.left, y1 + hook, v.left, y1);
      band(v.left, y1, midX - gap, LineYAt(v.left, y1, v.right, y2, midX - gap));
      band(midX + gap, LineYAt(v.left, y1, v.right, y2, midX + gap), v.right, y2);
      band(v.right, y2, v.right, y2 + hook);
      textY -= digitHeight / 2;
      break;
    }
    default:
      // Without a bracket the number stands one spacing away from the line, on the side away from
      // the notes.
      textY += above ? -(s + digitHeight) : s;
      break;
  }
  dc->TextOut(midX, textY, text);
  if (drawState_.DragState() != 0) DrawEndHandles(dc, RECT{v.left, y1, v.right, y2});
  // The local pen must be deselected before it is destroyed at the end of the function.
  dc->SelectPen(oldPen);
  return 1;
}

// Draws a text record, taking its content from the open editor when it is the one being edited.
// The result is 0 only when the style's font could not be selected; a missing, invisible or empty
// text gives 1.
int CScoreEngine::DrawText(int row, DrawContext* dc, int offset, CStaffContext& ctx, int* editedOffset) {
  const uint8_t* rec = RecordAt(row, offset);
  if (!rec) return 1;
  ScoreHeader* header = Header();
  const uint32_t address = PackStaffAddress(CursorGetPartIndex(header, row), CursorGetPageIndex(header, row),
                                            CursorGetSystemIndex(header, row), CursorGetStaffIndex(header, row));
  // The text under in-place edit (the open text edit's record on this staff).
  const bool edited = textEditor.IsOpen() && !textEditor.lyric && textEditor.textOffset == offset &&
                      textEditor.staffAddress == address;
  // A caller that passes editedOffset gets the offset of the text under edit back instead of a
  // drawing of it.
  if (editedOffset && edited) {
    *editedOffset = offset;
    return 1;
  }
  RECT v;
  if (!BeginRecord(dc, rec, ctx, &v)) return 1;
  std::string text;
  if (!edited || !TextEditor().CurrentText(&text)) text = DrawServices().RecordText(*this, row, offset);
  // An edited text goes on even when empty, so DrawEditedText still runs after its last character
  // is deleted.
  if (text.empty() && !edited) return 1;
  COLORREF color = RecordColor(row, offset, ctx);
  const int controller = ControllerKind(DrawOptions().controllerMode);
  if (controller == 2 || controller == 3) color = drawState_.FixedColor();
  // The text's own style, as RemeasureText measures it; plain black takes the style's colour.
  const DcFont* previousFont = dc->CurrentFont();
  DcFont font;
  const int style = CTextCursor(this, row, offset).GetStyleIndex(false);
  // The result is wider than a colour so that a negative value can report failure without clashing
  // with one.
  const int64_t styleColor = DrawServices().SelectTextStyleFont(*this, row, style, dc, &font, ctx.zoom);
  if (styleColor < 0) return 0;
  if (color == 0) color = static_cast<COLORREF>(styleColor);
  const COLORREF oldColor = dc->SetTextColor(color);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const uint32_t oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
  if (edited)
    DrawEditedText(dc, ctx, POINT{v.left, v.top}, text, color);
  else
    dc->TextOut(v.left, v.top, text + " ");
  dc->SetTextAlign(oldAlign);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
  // The previous font goes back before the local one is destroyed on return.
  dc->SelectFont(previousFont);
  return 1;
}
