// Painting of whole pages: headings, score tempo, staff labels, systems with their staff lines,
// brackets and braces, the records of every staff, page numbers and frames.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/resources.h"
#include "platform/text.h"
#include "score/engine/draw_options.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/staff_overlays.h"
#include "score/engine/staff_spacing.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/staff_definitions.h"

namespace {

// Paints a page from the position of a cursor row: the heading on the first page, then system
// after system, then the page number and the margin frame. Within a system the staff lines come
// first, then brackets and braces, the records, and last the controller strips, so later layers
// lie over earlier ones. The functions share the row's position and read the current system or
// staff from it, so the caller must have entered that level. Row 0 serves as the reference for
// highlighting and staff colour. Positions are kept in page units and scaled just before drawing.
constexpr unsigned kPartTitleString = 24710;

// Without a zoom the value stays in page units, which is one pixel per unit.
int Sc(const CScaleRatio* zoom, int v) { return zoom ? zoom->Scale(v) : v; }

// Edges are scaled one by one rather than as a corner and a size, so rectangles that share an edge
// still share it after rounding.
RECT ScaledRect(const CScaleRatio* zoom, const ShortRect* r) {
  return RECT{Sc(zoom, r->left), Sc(zoom, r->top), Sc(zoom, r->right), Sc(zoom, r->bottom)};
}

// Selects a text style's font for a scope.
class StyleFont {
 public:
  // The previous font is noted before the new one is selected. A negative result means that no
  // font could be selected, and the text colour is then left alone. The 64-bit type keeps that
  // sign apart from colour values.
  StyleFont(CScoreEngine& engine, int row, DrawContext* dc, int style, const CScaleRatio* zoom)
      : dc_(dc), previous_(dc->CurrentFont()) {
    const int64_t color = DrawServices().SelectTextStyleFont(engine, row, style, dc, &font_, zoom);
    ok_ = color >= 0;
    if (ok_) dc->SetTextColor(static_cast<COLORREF>(color));
  }
  // The old font goes back before font_ is destroyed, so the context isn't left pointing at a dead
  // font. The text colour is not restored.
  ~StyleFont() { dc_->SelectFont(previous_); }
  bool ok() const { return ok_; }
  const DcFont* font() const { return &font_; }

 private:
  DrawContext* dc_;
  const DcFont* previous_;
  DcFont font_;
  bool ok_ = false;
};

// The limit counts characters of the original text, before the conversion to bytes.
std::string Cut(const QString& text, int n) { return ToCp1252(text.left(n)); }

}  // namespace

// Returns 1 on each path, so the result doesn't tell whether anything was painted.
int CScoreEngine::DrawPage(int row, DrawContext* dc, const CScaleRatio* zoom, int flag) {
  ScoreHeader* header = Header();
  if (!CursorRow(header, row) || CursorGetDepth(header, row) < kDepthPart) return 1;
  RowGuard guard(header, row);
  dc->SetBkMode(TRANSPARENT);
  const BlockCursor* first = CursorRow(header, 0);
  // A row that stands only on a part takes over the page number of row 0. The depth is tested
  // again below because entering that page can fail.
  if (CursorGetDepth(header, row) < kDepthPage && first->depth >= kDepthPage) CursorEnterPage(header, row, first->page);
  if (CursorGetDepth(header, row) < kDepthPage) return 1;
  const ScoreDrawOptions& o = DrawOptions();
  const uint8_t* format = CursorGetPageFormat(header, row);
  const int pageIndex = CursorGetPageIndex(header, row);
  const int pageWidth = GetU16(format, page_format::kWidth);
  const int pageHeight = GetU16(format, page_format::kHeight);
  const int leftMargin = Get16(format, page_format::kLeftMargin);
  const int rightMargin = Get16(format, page_format::kRightMargin);
  const int left = Sc(zoom, leftMargin);
  const int right = Sc(zoom, pageWidth - rightMargin);
  // The middle between the margins, not of the paper: with unequal margins the heading moves along
  // with the music.
  const int centre = (left + right) / 2;
  BlockCursor* c = CursorRow(header, row);
  const uint8_t* part = c->partBlock;
  // Suppression lasts for one call: title, composer, systems and page number are skipped, while
  // score tempo and first labels are still drawn. It is read once here because it is cleared
  // further down.
  const bool oneShot = drawState_.HeadingSuppressed();

  if (pageIndex == 0) {
    // This one flag turns off title, composer, part name and score tempo together.
    const bool nothing = part[part_block::kFlags] & 0x08;
    const uint8_t options = part[part_block::kHeadingOptions];
    // The length is bounded by the field's size, so a title that fills the field without a
    // terminating zero is not read past its end.
    const std::string title(header->title, strnlen(header->title, sizeof header->title));
    const std::string composer(header->composer, strnlen(header->composer, sizeof header->composer));
    const std::string partName = ToCp1252(QString::fromLatin1(CursorGetPartName(header, row)));
    const bool showTitle = !nothing && !title.empty() && (options & 1);
    const bool showComposer = !nothing && !composer.empty() && (options & 2);
    const bool morePart = !nothing && ScoreGetPartCount(header) > 1;
    const bool showName = !nothing && !partName.empty();
    const bool showTempo = !nothing && header->tempo > 0;
    int baseline = Get16(part, part_block::kHeadingY);
    // In a score of several parts this block runs even without a title. It then draws an empty
    // text but still moves the baseline, so the composer stands 200 units lower than in a single
    // part without a title.
    if (!oneShot && (showTitle || morePart)) {
      StyleFont font(*this, row, dc, TextStyles().TitleStyle(), zoom);
      std::string text;
      if (showTitle && !morePart) {
        text = title;
      } else if (showTitle && morePart && showName) {
        text = title + " - " + partName;
      } else if (showTitle && morePart) {
        // A part without a name is told apart by its number, counted from 1.
        text = FormatPattern(LoadResString8(kPartTitleString), {title, CursorGetPartIndex(header, row) + 1});
      }
      dc->SetTextAlign(TA_CENTER | TA_BASELINE);
      dc->TextOut(centre, Sc(zoom, baseline), text);
      baseline += 200;
    }
    if (!oneShot && showComposer) {
      StyleFont font(*this, row, dc, TextStyles().ComposerStyle(), zoom);
      dc->SetTextAlign(TA_RIGHT | TA_BASELINE);
      dc->TextOut(right, Sc(zoom, baseline), composer);
    }
    // Tempo and labels take their place from the staff the row stands on, so the first staff must
    // be entered before either is drawn.
    if (CursorEnterSystem(header, row, 0) && CursorEnterStaff(header, row, 0)) {
      if (showTempo && CursorGetStaffRect(header, row)->top > 150) DrawScoreTempo(row, dc, zoom, 0, 0);
      if ((o.viewFlags >> 2) & 3) DrawStaffLabels(row, dc, zoom);
    }
  }

  if (oneShot) {
    drawState_.ClearHeadingSuppression();
  } else {
    // The heading code may have left the row inside the first system. It goes back up to the page
    // before systems are counted and entered.
    if (CursorGetDepth(header, row) >= kDepthSystem) CursorLeaveSystem(header, row);
    const int systems = CursorGetSystemCount(header, row);
    int lastBottom = 0;
    for (int i = 0; i < systems; ++i) {
      if (!CursorEnterSystem(header, row, i)) break;
      DrawSystem(row, dc, zoom, flag);
      // The first system of the first page got its labels with the heading. Drawing them here
      // again would put the text down twice.
      if (!(pageIndex == 0 && i == 0) && ((o.viewFlags >> 2) & 3) && CursorEnterStaff(header, row, 0))
        DrawStaffLabels(row, dc, zoom);
      lastBottom = CursorGetSystemRect(header, row)->bottom;
      CursorLeaveSystem(header, row);
    }
    const int which = o.pageNumberMode & 3;
    // Mode 0 numbers every page, mode 1 all but the first, and the other two values none.
    const bool numbered = which == 0 || (which == 1 && pageIndex != 0);
    // The number stands 160 units above the paper's edge and needs more than 80 free units above
    // it. On a page 3000 high it appears if the last system ends at 2759, but not at 2760.
    if (lastBottom + 80 < pageHeight - 160 && numbered) {
      SymbolFontSelector font(dc, 1, Sc(zoom, 25), o.windowTextColor, TRANSPARENT);
      char text[32];
      std::snprintf(text, sizeof text, "- %d -", pageIndex + 1);
      TEXTMETRIC tm;
      dc->GetTextMetrics(&tm);
      // An estimate from the average character width, so centred and right-aligned numbers are
      // placed only approximately.
      const int width = static_cast<int>(std::strlen(text)) * tm.tmAveCharWidth;
      // 1 is left and 2 is right. The other two values keep the centred position.
      const int where = (o.pageNumberMode >> 2) & 3;
      int x = centre - width / 2;
      if (where == 1) x = left;
      if (where == 2) x = right - width;
      dc->SetTextAlign(TA_LEFT | TA_BASELINE);
      dc->TextOut(x, Sc(zoom, pageHeight - 160), text);
    }
  }
  // The margin frame comes last so that it stays visible over the music. Its edges are one pixel
  // thick at any zoom.
  if (o.viewFlags & (1u << 13)) {
    DcBrush grey(0x808080);
    const RECT m{left, Sc(zoom, Get16(format, page_format::kTopMargin)), right,
                 Sc(zoom, pageHeight - Get16(format, page_format::kBottomMargin))};
    for (const RECT& edge : {RECT{m.left, m.top, m.right, m.top + 1}, RECT{m.left, m.bottom - 1, m.right, m.bottom},
                             RECT{m.left, m.top, m.left + 1, m.bottom}, RECT{m.right - 1, m.top, m.right, m.bottom}})
      dc->FillRect(edge, grey);
  }
  return 1;
}

namespace {

// The controller strips of a system's staves in the pane modes: each staff's lines widened above
// and below by eighths of the staff's height times the pane height setting.
void DrawSystemPanes(CScoreEngine& engine, int row, DrawContext* dc, const CScaleRatio* zoom, int staves) {
  const ScoreDrawOptions& o = DrawOptions();
  const int kind = ControllerKind(o.controllerMode);
  if (kind != 2 && kind != 3) return;
  ScoreHeader* header = engine.Header();
  const int h = ControllerPaneHeight(o.controllerMode, o.paneHeights);
  // In this mode only the first staff of the system gets a strip.
  if ((o.controllerMode & 0xF0) == 0x20) staves = std::min(staves, 1);
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(header, row, i)) break;
    RECT staff, spacing;
    CStaffContext ctx;
    if (!GetStaffSpacing(engine, row, &staff, &spacing) || !ctx.Setup(header, row, zoom)) continue;
    // Eighths of the staff's own height, around that same height: the line view finds the staff
    // back from the strip's height, so both must be measured alike (with the band of the lines,
    // thicker by a line, its staff stood a pixel below the page's).
    const int height = Sc(zoom, staff.bottom) - Sc(zoom, staff.top);
    // Adding 4 before the division rounds to the nearest pixel: 3 eighths of 31 give 97 / 8 = 12,
    // where plain division would give 11.
    const int grow = (h * height + 4) / 8;
    const RECT strip{ctx.viewOriginX, ctx.viewOriginY - grow, ctx.viewOriginX + ctx.width[1],
                     ctx.viewOriginY + height + grow};
    OverlayServices().PaintSystemPanes(engine, row, engine.GetStaffAddress(row), strip, dc, kind == 3, zoom);
  }
}

}  // namespace

void CScoreEngine::DrawSystem(int row, DrawContext* dc, const CScaleRatio* zoom, int highlight) {
  ScoreHeader* header = Header();
  const ShortRect* systemRect = CursorGetSystemRect(header, row);
  if (!systemRect) return;
  const RECT r = ScaledRect(zoom, systemRect);
  const BlockCursor* mine = CursorRow(header, row);
  const BlockCursor* first = CursorRow(header, 0);
  // Only the system on which row 0 stands is filled, and only on request. The fill must come
  // before the staves, or it would cover them.
  if (highlight && first->depth >= kDepthSystem && mine->part == first->part && mine->page == first->page &&
      mine->system == first->system)
    dc->FillRect(r, DcBrush(DrawOptions().currentSystemColor));
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  // The smaller count wins, so the index never runs past the table's entries. Without a table
  // there are no staves to draw, and the table isn't read.
  const int staves = std::min(CursorGetStaffCount(header, row), table ? staff_table::Count(table) : 0);
  // The lines of the whole system are drawn before any records, so notes that reach into a
  // neighbouring staff aren't crossed by lines drawn later.
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(header, row, i)) break;
    DrawStaffLines(row, dc, zoom, table[staff_table::kEntries + staff_table::kEntrySize * i + staff_table::kKind],
                   true, false, 0, 0);
  }
  DrawGroupMarks(row, dc, zoom);
  // The staves are entered afresh because drawing the group marks has moved the row through them.
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(header, row, i)) break;
    CStaffContext ctx;
    if (ctx.Setup(header, row, zoom)) DrawServices().PaintRow(*this, row, dc, ctx);
  }
  if (row != 3) DrawSystemPanes(*this, row, dc, zoom, staves);
  // The row goes back to system level, where DrawPage goes on to read the system's rectangle.
  if (CursorGetDepth(header, row) >= kDepthStaff) CursorLeaveStaff(header, row);
  if (DrawOptions().viewFlags & (1u << 13)) {
    DcBrush grey(0x808080);
    for (const RECT& edge : {RECT{r.left, r.top, r.right, r.top + 1}, RECT{r.left, r.bottom - 1, r.right, r.bottom},
                             RECT{r.left, r.top, r.left + 1, r.bottom}, RECT{r.right - 1, r.top, r.right, r.bottom}})
      dc->FillRect(edge, grey);
  }
}

int CScoreEngine::DrawStaffLines(int row, DrawContext* dc, const CScaleRatio* zoom, int kind, bool withStrip, bool atOffset,
                                 int x, int y) {
  ScoreHeader* header = Header();
  const ShortRect* staffRect = CursorGetStaffRect(header, row);
  if (!staffRect) return 0;
  const RECT r = ScaledRect(zoom, staffRect);
  // Lines drawn at a given offset don't appear where the staff stands, so its visibility says
  // nothing about them and isn't tested.
  if (!atOffset && !dc->RectVisible(r)) return 0;
  const ScoreDrawOptions& o = DrawOptions();
  // The tests below run from weakest to strongest, and the last one that holds sets the colour.
  // Preview therefore beats the black of row 3, which in turn beats the selection colour.
  COLORREF color = o.staffColor;
  const BlockCursor* mine = CursorRow(header, row);
  const BlockCursor* first = CursorRow(header, 0);
  const bool rowZeroStaff = first->depth >= kDepthStaff && mine->part == first->part && mine->page == first->page &&
                            mine->system == first->system && mine->staff == first->staff;
  if (!rowZeroStaff && (o.viewFlags & 0x40)) color = 0xC0C0C0;
  if (mine->systemBlock && (mine->systemBlock[0] & 0x80)) color = kSelectionColor;
  const int controller = ControllerKind(o.controllerMode);
  if (controller == 2 || controller == 3) color = o.previewColor;
  if (row == 3) color = 0x000000;
  if (ViewState().IsPreview()) color = o.previewColor;
  CStaffContext ctx;
  ctx.Setup(header, row, zoom);
  const uint8_t* kinds = ScoreGetStaffKindTable(header);
  int lines = ctx.lineCount;
  // The table begins with its number of kinds, and entries of 6 bytes follow from offset 2, so
  // kind 2 is read at 14. At most 16 kinds are accepted. A kind outside the table keeps the line
  // count of the context.
  if (kinds && kind >= 0 && kind < std::min<int>(GetU16(kinds, 0), 16)) lines = Get16(kinds, 2 + 6 * size_t(kind));
  int left = ctx.viewOriginX, top = ctx.viewOriginY;
  // Reaches from the top of the first line to the bottom of the last: five lines with spacing 10
  // and thickness 1 give 4 * 10 + 1 = 41 pixels.
  const RECT band{left, top, left + ctx.width[1], top + (lines - 1) * ctx.lineSpacing[1] + ctx.lineThickness[1]};
  // The pane is painted before the lines so that they show on top of it. It uses the band taken
  // before the offset is applied, so it stays at the staff's own place.
  if (withStrip && row != 3 && controller == 1 && ((o.controllerMode & 0xF0) == 0x10 || mine->staff == 0))
    OverlayServices().PaintStaffPane(*this, row, GetStaffAddress(row), band, dc);
  if (atOffset) {
    left = x;
    top = y;
  }
  // Also painted under the lines, but at their final line count.
  if (ViewState().ErrorMark().shown && ErrorMarkIsAt(*this, row))
    OverlayServices().PaintErrorMark(ViewState().ErrorMark(), dc, ctx, lines);
  const DcBrush brush(color);
  for (int i = 0; i < lines; ++i) {
    const int ly = top + i * ctx.lineSpacing[1];
    dc->FillRect(RECT{left, ly, left + ctx.width[1], ly + ctx.lineThickness[1]}, brush);
  }
  return 1;
}

void CScoreEngine::DrawGroupMarks(int row, DrawContext* dc, const CScaleRatio* zoom) {
  ScoreHeader* header = Header();
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  if (!table) return;
  const int staves = std::min(CursorGetStaffCount(header, row), staff_table::Count(table));
  int bracketX = 0, bracketTop = 0;
  RECT brace{};
  const COLORREF color = DrawOptions().staffColor;
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(header, row, i)) break;
    CStaffContext ctx;
    if (!ctx.Setup(header, row, zoom)) continue;
    // The bits open and close groups: 0x20 and 0x40 a bracket, 0x200 and 0x400 a brace. What an
    // opening staff notes is kept until the closing staff draws it. Openings are tested first, so
    // a single staff can carry both ends.
    const int groups = GetU16(table, staff_table::kEntries + staff_table::kEntrySize * i + staff_table::kGroups);
    const int s = ctx.lineSpacing[1], t = ctx.lineThickness[1];
    if (groups & 0x20) {
      bracketX = ctx.viewOriginX - s;
      bracketTop = ctx.viewOriginY;
    }
    if (groups & 0x40) {
      SymbolFontSelector font(dc, 0, s, color, TRANSPARENT);
      // Glyphs placed in page coordinates: a context whose origin is the page's.
      CStaffContext page = ctx;
      page.viewOriginX = page.viewOriginY = 0;
      CGlyphMetrics gm(&page);
      const SIZE upper = gm.GetBox(dc, kGlyphBracketUpperHook);
      // The hook's box is centred on the top line of the staff that opened the bracket.
      const int upperTop = bracketTop - upper.cy / 2;
      gm.DrawSymbolAt(dc, bracketX, upperTop, kGlyphBracketUpperHook);
      const SIZE lower = gm.GetBox(dc, kGlyphBracketLowerHook);
      // The lower edge of the fifth line, four spaces down. A bracket is therefore measured for
      // five lines whatever the staff's own line count.
      const int lowerCentre = ctx.viewOriginY + 4 * s + t;
      gm.DrawSymbolAt(dc, bracketX, lowerCentre - lower.cy / 2, kGlyphBracketLowerHook);
      const int upperBase = upperTop + gm.GetOrigin(dc, 92).y;
      const int lowerBase = lowerCentre - lower.cy / 2 + gm.GetOrigin(dc, 93).y;
      // The bar runs one line thickness past both glyph origins, so rounding can't leave a gap
      // between it and the hooks.
      dc->FillRect(RECT{bracketX, upperBase - t, bracketX + 2 * t, lowerBase + t}, DcBrush(color));
    }
    if (groups & 0x200) {
      // With spacing 10, thickness 1 and a staff at x = 100, the brace spans 70 to 91 when bit
      // 0x10 is set. Without it the brace spans 80 to 101 and touches the staff.
      brace.left = ctx.viewOriginX - ((groups & 0x10) ? 3 : 2) * s;
      brace.right = brace.left + 2 * s + t;
      brace.top = ctx.viewOriginY;
    }
    if (groups & 0x400) {
      brace.bottom = ctx.viewOriginY + 4 * s + t;
      DrawBrace(dc, brace);
    }
  }
}

void CScoreEngine::DrawBrace(DrawContext* dc, const RECT& r) {
  LOGFONT lf;
  // A negative height asks for the character height rather than the cell height. It is a ninth
  // taller than the rectangle: 90 pixels ask for a font of 100.
  lf.lfHeight = -((r.bottom - r.top) * 10 / 9);
  lf.lfWidth = r.right - r.left;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Times New Roman");
  // Braces of one size share a font and its glyph caches; the font is selected only in here.
  thread_local std::map<std::pair<int, int>, DcFont> fonts;
  // Emptied before the lookup, since clearing afterwards would destroy the font that the reference
  // below points to.
  if (fonts.size() > 64) fonts.clear();
  DcFont& font = fonts[{lf.lfHeight, lf.lfWidth}];
  // A font that couldn't be created leaves an empty entry behind, so the next brace of this size
  // tries again.
  if (!font.IsCreated() && !font.CreateFontIndirect(lf)) return;
  const DcFont* previous = dc->SelectFont(&font);
  const COLORREF oldColor = dc->SetTextColor(DrawOptions().staffColor);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const uint32_t oldAlign = dc->SetTextAlign(TA_BASELINE);
  GLYPHMETRICS gm;
  // The glyph's origin is taken out of the position, so that the inked box, not the pen position,
  // starts at the rectangle's top left corner.
  if (dc->GetGlyphMetrics('{', &gm)) dc->TextOut(r.left - gm.gmptGlyphOrigin.x, r.top + gm.gmptGlyphOrigin.y, "{");
  dc->SetTextAlign(oldAlign);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
  dc->SelectFont(previous);
}

void CScoreEngine::DrawScoreTempo(int row, DrawContext* dc, const CScaleRatio* zoom, int dx, int dy) {
  ScoreHeader* header = Header();
  const ShortRect* staff = CursorGetStaffRect(header, row);
  if (header->tempo < 1 || !staff || staff->top <= 150) return;
  // With a staff at left 100 and top 400 and no scaling, the mark starts at x = 112 and y = 225
  // and is 150 wide and 81 high.
  const int u = Sc(zoom, 25);
  const int x = dx + Sc(zoom, staff->left) + u / 2;
  const int y = dy + Sc(zoom, staff->top) - 7 * u;
  // The score keeps its tempo in quarters a minute; the mark counts its own beats.
  CTempoMarkCursor mark;
  if (!mark.CreateDetached()) return;
  // The converted number and the beat duration read from the record belong together, so both must
  // be taken after this call.
  const int bpm = mark.SetTempo(header->tempo, header->tempoBeat);
  const uint8_t* rec = mark.GetRecord();
  if (bpm < 1 || !rec) return;
  DrawServices().DrawTempoMark(dc, RECT{x, y, x + 6 * u, y + 13 * u / 4}, GetU16(rec, tempo_mark::kBeatDuration),
                               bpm, DrawOptions().staffColor, DrawOptions().backgroundColor);
}

namespace {

// Label texts of a system's staves in a label mode.
std::string LabelText(ScoreHeader* header, int row, int staff, int mode) {
  const BlockCursor* c = CursorRow(header, row);
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  // The label follows the id in the system's staff table, not the position in the system. The
  // table isn't tested here, so the row must have an active one.
  const int id = table[staff_table::kEntries + staff_table::kEntrySize * staff + staff_table::kId];
  if (mode == 1) return std::to_string(id + 1) + ".";
  uint8_t* instruments = ScoreGetInstrumentTable(header);
  // Full names are cut to 16 characters and short names to 6.
  if (mode == 2) return Cut(GetInstrumentName(c->partBlock, id, instruments), 16);
  return Cut(GetInstrumentShortName(c->partBlock, id, instruments), 6);
}

}  // namespace

void CScoreEngine::DrawStaffLabels(int row, DrawContext* dc, const CScaleRatio* zoom) {
  ScoreHeader* header = Header();
  RowGuard guard(header, row);
  int mode = (DrawOptions().viewFlags >> 2) & 3;
  const bool firstSystem = CursorGetPageIndex(header, row) == 0 && CursorGetSystemIndex(header, row) == 0;
  // The first system of the score shows full names whatever label mode is chosen. Mode 2 labels
  // nothing after it, while modes 1 and 3 go on with numbers and short names.
  if (firstSystem && mode) mode = 2;
  else if (mode == 2) return;
  if (!mode) return;
  StyleFont font(*this, row, dc, 4, zoom);
  if (!font.ok()) return;
  dc->SetTextAlign(TA_BASELINE);
  const uint8_t* format = CursorGetPageFormat(header, row);
  const int margin = Get16(format, page_format::kLeftMargin);
  // A left margin of 0 to 12 is itself the starting point, and other margins start at 12: margin 5
  // gives 5, margin 60 gives 12.
  const int x = Sc(zoom, margin >= 0 && margin <= 12 ? margin : 12);
  const int staffLeft = Sc(zoom, CursorGetStaffRect(header, row) ? CursorGetStaffRect(header, row)->left : 0);
  if (mode == 2 && x + MeasureStaffLabels(row, font.font(), dc) >= staffLeft && !firstSystem) mode = 3;
  // A positive indent means that the margin alone is too narrow, so labels start at x. Otherwise
  // they are centred in the free margin.
  const bool leftAligned = ComputeLabelIndent(row, dc) > 0;
  const int staves = CursorGetStaffCount(header, row);
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(header, row, i)) break;
    std::string text = LabelText(header, row, i, mode);
    const ShortRect* r = CursorGetStaffRect(header, row);
    // A quarter of the staff's height above its bottom: a staff from 100 to 140 puts the baseline
    // at 130.
    const int baseline = Sc(zoom, r->bottom - (r->bottom - r->top) / 4);
    int tx = x;
    // Centred between x and the margin: with x = 12, margin 60 and a text 20 wide it starts at 36
    // - 10 = 26.
    if (!leftAligned) tx = (x + Sc(zoom, margin)) / 2 - dc->GetTextExtent(text).cx / 2;
    // A label ends half a staff height before the staff, clear of its brace, bracket and clef: a
    // name too long for the indent loses its last letters.
    const int end = Sc(zoom, r->left - (r->bottom - r->top) / 2);
    // Centring can push a long name out to the left, so it is held at x, or at the end limit if
    // that lies further left. Letters are then dropped from the end until the rest fits.
    tx = std::max(tx, std::min(x, end));
    while (!text.empty() && tx + dc->GetTextExtent(text).cx > end) text.pop_back();
    if (!text.empty()) dc->TextOut(tx, baseline, text);
  }
}

int CScoreEngine::MeasureStaffLabels(int row, const DcFont* font, DrawContext* dc) {
  ScoreHeader* header = Header();
  if (!dc || !font) return 0;
  RowGuard guard(header, row);
  const DcFont* previous = dc->SelectFont(font);
  const bool firstSystem = CursorGetPageIndex(header, row) == 0 && CursorGetSystemIndex(header, row) == 0;
  const BlockCursor* c = CursorRow(header, row);
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  int widest = 0;
  // Measures the entries of the whole table, including any beyond the staves present, so the
  // result is an upper bound for the labels of the system.
  for (int i = 0; table && i < staff_table::Count(table); ++i) {
    const int id = table[staff_table::kEntries + staff_table::kEntrySize * i + staff_table::kId];
    uint8_t* instruments = ScoreGetInstrumentTable(header);
    // Short names count with 3 letters here, although LabelText keeps up to 6.
    const std::string text = firstSystem ? Cut(GetInstrumentName(c->partBlock, id, instruments), 16)
                                         : Cut(GetInstrumentShortName(c->partBlock, id, instruments), 3);
    widest = std::max<int>(widest, dc->GetTextExtent(text).cx);
  }
  dc->SelectFont(previous);
  return widest;
}

int CScoreEngine::ComputeLabelIndent(int row, DrawContext* dc) {
  ScoreHeader* header = Header();
  const BlockCursor* first = CursorRow(header, 0);
  // The part flag that removes the heading also removes the indent. It is read from the part of
  // row 0, not from the given row.
  if (first->partBlock && (first->partBlock[part_block::kFlags] & 0x08)) return 0;
  const uint8_t* kinds = ScoreGetStaffKindTable(header);
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  if (!table || !dc) return 0;
  const int count = staff_table::Count(table);
  const int lastKind = count > 0 ? table[staff_table::kEntries + staff_table::kEntrySize * (count - 1) +
                                         staff_table::kKind]
                                 : 0;
  // The gap between label and staff: a quarter of the last staff's height plus 3, so a height of
  // 100 gives 28.
  const int m = StaffKindHeight(kinds, lastKind) / 4 + 3;
  // Selected without a zoom, so the widths come out in page units and can be compared with the
  // margin.
  StyleFont font(*this, row, dc, 4, nullptr);
  if (!font.ok()) return 0;
  const bool firstSystem = CursorGetPageIndex(header, row) == 0 && CursorGetSystemIndex(header, row) == 0;
  // The first system is indented by its widest full name plus the gap, without taking the margin
  // into account.
  if (firstSystem) return MeasureStaffLabels(row, font.font(), dc) + m;
  const BlockCursor* c = CursorRow(header, row);
  auto widest = [&](int n) {
    int w = 0;
    for (int i = 0; i < count; ++i) {
      const int id = table[staff_table::kEntries + staff_table::kEntrySize * i + staff_table::kId];
      const std::string text =
          Cut(GetInstrumentShortName(c->partBlock, id, ScoreGetInstrumentTable(header)), n);
      w = std::max<int>(w, dc->GetTextExtent(text).cx);
    }
    return w;
  };
  const int e = Get16(CursorGetPageFormat(header, row), page_format::kLeftMargin);
  int width = widest(3);
  // Two letters are used when three don't fit into the margin. With gap 28, margin 60 and three
  // letters 40 wide, 80 are needed, so the narrower width counts.
  if (e < m + width + 12) width = widest(2);
  // A label starting at 12 can use the margin: two letters 30 wide need 28 + 30 + 12 - 60 = 10
  // more units. With a margin of 1 to 11 the label starts at the margin itself, so nothing is
  // taken off.
  const int result = (e < 1 || e > 11) ? m + width + 12 - e : m + width;
  // A margin with room to spare makes the sum negative. The 0 then tells DrawStaffLabels to centre
  // the labels.
  return std::max(result, 0);
}

void DrawRectangle(DrawContext* dc, const RECT& r) { dc->Rectangle(r.left, r.top, r.right, r.bottom); }
