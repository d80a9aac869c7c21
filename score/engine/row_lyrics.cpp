// The lyric pass of the staff row painter: syllables under the chord columns and the joins
// between them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "score/engine/draw_options.h"
#include "score/engine/lyric_links.h"
#include "score/engine/lyric_view_service.h"
#include "score/engine/row_lyrics.h"
#include "score/engine/record_colors.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_records.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

constexpr char kLineStart = 4;
constexpr size_t kLyricOffset = 16;  // stream header: top of the first verse line below the staff
constexpr COLORREF kEditedBoxColor = 0xD0D0D0;
constexpr COLORREF kSelectedBoxColor = 0x2F2F2F;

struct VerseLine {
  std::string text;
  int code = lyric_link::kPlain;
  bool alignLeft = false;
};

// The verse lines of a lyric: each opened by byte 4 and a style byte (low four bits the link
// code, 0x10 left-aligned).
std::vector<VerseLine> SplitVerseLines(const char* lyric) {
  std::vector<VerseLine> lines;
  for (const char* p = lyric; *p && lines.size() < lyric_link::kMaxVerseLines;) {
    // Text before the first byte 4 belongs to no verse line and is skipped.
    if (*p != kLineStart) {
      ++p;
      continue;
    }
    VerseLine line;
    const uint8_t style = static_cast<uint8_t>(p[1]);
    // A zero here is the string's terminator right after byte 4; stepping on by two would run past
    // the end of the text.
    if (!style) break;
    // A style byte of 0x12, for example, gives link code 2 and left alignment.
    line.code = style & 0x0F;
    line.alignLeft = style & 0x10;
    p += 2;
    while (*p && *p != kLineStart) line.text += *p++;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A syllable under in-place editing: on a light box, with the editor's selection inverted.
void DrawEditedSyllable(DrawContext* dc, const std::string& text, const RECT& box, COLORREF color,
                        const EditedSyllable& edited) {
  dc->FillRect(box, DcBrush(kEditedBoxColor));
  const int length = static_cast<int>(text.size());
  // The selection may run backwards or reach past the text: start 7 and end 2 in a text of 5
  // characters give from 2 and to 5.
  const int from = std::clamp(std::min(edited.selectionStart, edited.selectionEnd), 0, length);
  const int to = std::clamp(std::max(edited.selectionStart, edited.selectionEnd), 0, length);
  dc->SetTextColor(color);
  if (from == to) {
    dc->TextOut(box.left, box.top, text);
    return;
  }
  const std::string before = text.substr(0, from), selected = text.substr(from, to - from), after = text.substr(to);
  // The pieces are placed by their measured widths, so the selected part starts where the text
  // before it ends.
  const int x1 = box.left + dc->GetTextExtent(before).cx;
  const int x2 = x1 + dc->GetTextExtent(selected).cx;
  if (!before.empty()) dc->TextOut(box.left, box.top, before);
  dc->FillRect(RECT{x1, box.top, x2, box.bottom}, DcBrush(kSelectedBoxColor));
  // Flipping all 24 colour bits turns black text white, which stays legible on the dark selection
  // box.
  dc->SetTextColor(color ^ 0xFFFFFF);
  dc->TextOut(x1, box.top, selected);
  dc->SetTextColor(color);
  if (!after.empty()) dc->TextOut(x2, box.top, after);
}

// The most verse lines of any lyric of the staff, at least 1.
int StaffVerseCount(uint8_t* stream) {
  int count = 1;
  ForEachStaffRecord(stream, [&](uint8_t* rec, int) {
    if (!RecordHasTag(rec, "vrte") && !RecordHasTag(rec, "grcn")) return true;
    int style = 0;
    const char* lyric = StreamTextAt(stream, Get16(rec, column::kLyric), &style);
    if (lyric) count = std::max<int>(count, SplitVerseLines(lyric).size());
    return true;
  });
  return count;
}

// The room between the row's staff and the next one of the system (page units), 0 on the last
// staff.
int GapBelowStaff(ScoreHeader* header, int row) {
  const ShortRect* staff = CursorGetStaffRect(header, row);
  if (!staff) return 0;
  // Copied out now, so that the result does not depend on the rectangle pointer once the cursor
  // calls below have run.
  const int bottom = staff->bottom;
  // Row 3 looks at the next staff, or row 2 when the caller itself uses row 3, so the caller's row
  // stays put. The scratch row is not put back afterwards, so nothing may rely on its old
  // position.
  const int scratch = row == 3 ? 2 : 3;
  const int next = CursorGetStaffIndex(header, row) + 1;
  if (next >= CursorGetStaffCount(header, row) || CursorCopyPosition(header, row, scratch) <= 0 ||
      !CursorEnterStaff(header, scratch, next))
    return 0;
  const ShortRect* below = CursorGetStaffRect(header, scratch);
  return below ? below->top - bottom : 0;
}

// The top of the first verse line in view units; h: the height of " ".
int VerseTop(const uint8_t* stream, const CStaffContext& ctx, int gapBelow, int h, int verseCount) {
  // The stored offset goes in both raw and scaled. In the context's sizes index 0 is still in page
  // units, hence the ScaleY around height[0] + 20, while height[1] is added to the view origin as
  // it is.
  const int stored = Get16(stream, kLyricOffset);
  const int y0 = ctx.viewOriginY;
  return LyricVerseTop(stored, ctx.ScaleY(stored), y0, y0 + ctx.height[1], ctx.ScaleY(gapBelow), h, verseCount,
                       y0 + ctx.ScaleY(ctx.height[0] + 20));
}

}  // namespace

int DrawLyricSyllable(CScoreEngine& engine, int row, DrawContext* dc, int columnOffset, CStaffContext& ctx,
                      int verseLine, bool highlight, int dx, int dy) {
  uint8_t* stream = CursorStream(engine.Header(), row);
  const uint8_t* column = engine.RecordAt(row, columnOffset);
  if (!stream || !column || !RecordHasTag(column, "vrte") ||
      !IsRecordVisible(dc->IsPrinting(), column[record::kFlags], DrawOptions().showHidden))
    return 0;
  int style = 0;
  const char* lyric = StreamTextAt(stream, Get16(column, column::kLyric), &style);
  const std::vector<VerseLine> lines = lyric ? SplitVerseLines(lyric) : std::vector<VerseLine>{};
  if (lines.empty() || verseLine < 0) return 0;
  // The verse number wraps round: verse 5 of a lyric with 3 lines draws index 2.
  const int index = verseLine % static_cast<int>(lines.size());
  const VerseLine& line = lines[index];
  // The added space, and the underscore of an extender line, count in the width that places the
  // syllable.
  std::string text = line.text + " ";
  if (line.code == lyric_link::kExtender) text += "_";

  const DcFont* oldFont = dc->CurrentFont();
  const COLORREF oldColor = dc->GetTextColor();
  DcFont font;
  const int64_t styleColor = DrawServices().SelectTextStyleFont(engine, row, style, dc, &font, ctx.zoom);
  // Colour, alignment and background mode have not been changed yet, so there is nothing to put
  // back here.
  if (styleColor < 0) return 0;
  const uint32_t oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
  const int oldBkMode = dc->SetBkMode(TRANSPARENT);
  const bool selected = GetObjectColor(EngineViewColors(), RowColorContext(engine, row), column) == kSelectionColor;
  dc->SetTextColor(highlight || selected ? kSelectionColor : static_cast<COLORREF>(styleColor));

  const RECT group = ctx.ScaleRect(RecordExtent(column));
  const int h = dc->GetTextExtent(" ").cy;
  const SIZE size = dc->GetTextExtent(text);
  // The top comes from the verse count of the whole staff, not of this lyric, so that columns with
  // fewer verses start at the same height; the line then lies index text heights lower.
  const int top = VerseTop(stream, ctx, GapBelowStaff(engine.Header(), row), h, StaffVerseCount(stream)) + index * h;
  const RECT box = LyricSyllableBox(group.left + ctx.viewOriginX, group.right + ctx.viewOriginX, size.cx, size.cy,
                                    top, line.alignLeft);
  dc->TextOut(box.left + dx, box.top + dy, text);

  dc->SelectFont(oldFont);
  dc->SetTextColor(oldColor);
  dc->SetTextAlign(oldAlign);
  dc->SetBkMode(oldBkMode);
  return 1;
}

// Draws the lyrics in one walk over the chord columns. For each column it selects the font if the
// style changed, settles the colour, places the verse lines from top to bottom and reports each
// line to `links`, which turns neighbouring syllables into joins. Joins are drawn as soon as they
// are handed out, and what is still open after the last column is finished at the staff's right
// end. Returns 0 only when a font could not be selected.
int CScoreEngine::DrawLyrics(int row, DrawContext* dc, CStaffContext& ctx) {
  uint8_t* stream = CursorStream(Header(), row);
  if (!stream) return 1;
  const int x0 = ctx.viewOriginX, y0 = ctx.viewOriginY;
  const ViewColors view = EngineViewColors();
  const ColorContext colors = RowColorContext(*this, row);
  // Lives for the whole walk, because a join depends on syllables in more than one column.
  LyricLinks links(x0, DrawOptions().melismaUnderline);
  std::vector<LyricLink> joins;

  DcFont font;
  const DcFont* oldFont = nullptr;
  bool fontSelected = false;
  int lastStyle = -1;
  COLORREF styleColor = 0, oldColor = 0;
  uint32_t oldAlign = 0;
  int oldBkMode = 0;
  int result = 1;
  auto restore = [&] {
    // Until a font has been selected the saved values are mere placeholders and must not be
    // written to the context.
    if (!fontSelected) return;
    dc->SelectFont(oldFont);
    dc->SetTextColor(oldColor);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldBkMode);
  };
  auto drawJoins = [&](COLORREF color) {
    dc->SetTextColor(color);
    for (const LyricLink& j : joins) DrawLyricLink(dc, j);
    // Emptied after drawing, so that the next call does not draw the same joins again.
    joins.clear();
  };

  // Both values hold for the whole staff, so they are worked out once and not again for each
  // column.
  const int verseCount = StaffVerseCount(stream);
  const int gapBelow = GapBelowStaff(Header(), row);

  bool firstColumn = true;
  COLORREF color = 0;
  // The syllable under in-place editing, when it lies on this staff.
  EditedSyllable edited;
  const BlockCursor* at = CursorRow(Header(), row);
  // The column offset alone would also match a column of another staff, so the packed part, page,
  // system and staff must agree too.
  const bool editingStaff = LyricView().GetEditedSyllable(*this, &edited) && at &&
                            edited.staffAddress == PackStaffAddress(at->part, at->page, at->system, at->staff);
  // Turns view lengths back into page units: at a zoom of 3/2 a length of 30 becomes 20.
  auto Unscale = [&](int v) { return ctx.IsZoomed() ? MulDiv(v, ctx.zoom->denominator, ctx.zoom->numerator) : v; };
  ForEachStaffRecord(stream, [&](uint8_t* rec, int offset) {
    if (!RecordHasTag(rec, "vrte") && !RecordHasTag(rec, "grcn")) return true;
    const bool editingHere = editingStaff && edited.columnOffset == offset;
    int style = 0;
    const char* lyric = StreamTextAt(stream, Get16(rec, column::kLyric), &style);
    const std::vector<VerseLine> lines = lyric ? SplitVerseLines(lyric) : std::vector<VerseLine>{};
    if (lines.empty()) {
      // A column without lyrics still counts as a gap in each verse, so the links have to hear of
      // it.
      for (int i = 0; i < lyric_link::kMaxVerseLines; ++i) links.MarkEmpty(i);
      firstColumn = false;
      return true;
    }
    // A hidden column is passed over without a word to the links, unlike a column that has no
    // lyric; both end the first-column case.
    if (!IsRecordVisible(dc->IsPrinting(), rec[record::kFlags], DrawOptions().showHidden)) {
      firstColumn = false;
      return true;
    }
    if (!fontSelected || style != lastStyle) {
      // The original font goes back in first, because `font` is about to be filled again for the
      // new style.
      if (fontSelected) dc->SelectFont(oldFont);
      const DcFont* before = dc->CurrentFont();
      const int64_t got = DrawServices().SelectTextStyleFont(*this, row, style, dc, &font, ctx.zoom);
      // Returning false ends the walk; the code after it skips the closing joins but still
      // restores the context.
      if (got < 0) {
        result = 0;
        return false;
      }
      styleColor = static_cast<COLORREF>(got);
      lastStyle = style;
      // The caller's settings are saved at the first selection only; a later style change would
      // save this method's own settings instead.
      if (!fontSelected) {
        oldFont = before;
        oldColor = dc->GetTextColor();
        oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
        oldBkMode = dc->SetBkMode(TRANSPARENT);
        fontSelected = true;
      }
    }
    // Later choices override earlier ones. Grey replaces the object colour for controller display,
    // and only the normal colour gives way to the edit or style colour, so a selection colour
    // survives that step. Printing in black comes next, and a fixed colour wins over everything.
    color = GetObjectColor(view, colors, rec);
    if (view.ControllerGreys() || colors.controllerBackground)
      color = view.greyed;
    else if (color == view.normal)
      color = drawState_.ShapeHandles() ? kEditShapeColor : styleColor;
    if (view.flags & ViewColors::kPrintInBlack) color = 0;
    if (drawState_.UsesFixedColor()) color = drawState_.FixedColor();

    const RECT group = ctx.ScaleRect(RecordExtent(rec));
    const int left = group.left + x0, right = group.right + x0;
    const int h = dc->GetTextExtent(" ").cy;
    int y = VerseTop(stream, ctx, gapBelow, h, verseCount);
    int highlighted = LyricView().HighlightedVerseLine(*this, row, offset);
    if (highlighted >= 0) highlighted %= static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const VerseLine& line = lines[i];
      // The trailing space widens the measured box, and it gives an empty verse line a width of
      // its own.
      const std::string text = line.text + " ";
      const SIZE size = dc->GetTextExtent(text);
      // Lines of the staff's first chord column are set as left-aligned whatever their style byte
      // says.
      const RECT box = LyricSyllableBox(left, right, size.cx, size.cy, y, firstColumn || line.alignLeft);
      const bool editing = editingHere && edited.verseLine == static_cast<int>(i);
      // Empty lines are reported too, with a flag, since they matter to the joins. The joins take
      // the column's colour, not the highlight colour of a single verse.
      links.Entry(static_cast<int>(i), line.code, !line.text.empty(), editing, box, y, &joins);
      drawJoins(color);
      const COLORREF textColor = highlighted == static_cast<int>(i) ? kSelectionColor : color;
      if (editing) {
        DrawEditedSyllable(dc, text, box, textColor, edited);
        // The editor gets its box in page units: take off the view origin, undo the zoom, add the
        // score origin. With x0 100, a box left of 160, zoom 2/1 and scoreOriginX 40, the left
        // edge is 40 + 30 = 70.
        const RECT page{ctx.scoreOriginX + Unscale(box.left - x0), ctx.scoreOriginY + Unscale(box.top - y0),
                        ctx.scoreOriginX + Unscale(box.right - x0), ctx.scoreOriginY + Unscale(box.bottom - y0)};
        LyricView().SetEditorTextRect(dc, page);
      } else if (!line.text.empty()) {
        dc->SetTextColor(textColor);
        dc->TextOut(box.left, box.top, text);
      }
      // Moves down for empty lines as well, so that a verse keeps its height across the columns.
      y += h;
    }
    // Verses this lyric does not reach are gaps: a lyric of two lines marks index 2 and up as
    // empty.
    for (size_t i = lines.size(); i < lyric_link::kMaxVerseLines; ++i) links.MarkEmpty(static_cast<int>(i));
    firstColumn = false;
    return true;
  });
  if (result && fontSelected) {
    // Must run before restore(), because the width of the three spaces is measured in the lyric
    // font.
    links.Finish(x0 + ctx.width[1] - 5 * ctx.lineThickness[1], dc->GetTextExtent("   ").cx, &joins);
    drawJoins(color);
  }
  restore();
  return result;
}
