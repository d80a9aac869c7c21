/*
 * Supplies the default drawing services of the engine and the record lookups they rest on. Callers
 * reach the services through a slot that holds a plain default object until another is installed.
 * Painting a row takes the stream its cursor stands on, sends each record to the drawer of its
 * kind, then draws the lyrics and last the text under edit. Colours come from the record's bytes,
 * the global draw options and the row's cursor, gathered afresh for each query.
 */
#include "score/engine/score_engine.h"

#include "platform/service_slot.h"

#include "score/engine/beam_line.h"
#include "score/engine/draw_options.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/step_drawing_dialog.h"
#include "score/engine/cross_staff_drawer.h"
#include "score/engine/mark_drawers.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_painter.h"
#include "score/engine/staff_beam_lines.h"
#include "score/engine/symbol_font_selector.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "platform/bytes.h"
#include "score/model/text_style_list.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

uint8_t* CScoreEngine::GetStaffRecords(int row) const {
  uint8_t* stream = CursorStream(Header(), row);
  return stream ? stream + stream::kRecords : nullptr;
}

uint8_t* CScoreEngine::RecordAt(int row, int offset) const {
  uint8_t* stream = CursorStream(Header(), row);
  // The upper bound is inclusive: with a send offset of 120, offset 120 still gives a pointer,
  // while 121 and -1 give null.
  if (!stream || offset < 0 || offset > StreamSendOffset(stream)) return nullptr;
  return StreamRecordAt(stream, offset);
}

namespace {

// Defined before the slot that refers to it, since objects in one source file are constructed in
// order of definition.
ScoreDrawServices theNullDrawServices;
ServiceSlot<ScoreDrawServices> theServices{theNullDrawServices};

// Different rows can stand on the same staff, so the four coordinates are compared instead of the
// row numbers. A missing cursor on either side gives false.
bool RowIsRowZeroStaff(ScoreHeader* header, int row) {
  const BlockCursor* mine = CursorRow(header, row);
  const BlockCursor* first = CursorRow(header, 0);
  return mine && first && mine->part == first->part && mine->page == first->page && mine->system == first->system &&
         mine->staff == first->staff;
}

}  // namespace

ViewColors EngineViewColors() {
  const ScoreDrawOptions& o = DrawOptions();
  ViewColors view;
  // Only the three option-driven fields are replaced; other default flags of ViewColors survive.
  // Masking colorMode keeps stray bits of it out of the neighbouring flags.
  view.flags = (view.flags & ~(ViewColors::kColorModeMask | ViewColors::kGreyInactive | ViewColors::kShowExtents)) |
               (o.colorMode & ViewColors::kColorModeMask) | ((o.displayFlags & kDisplayGreyOtherStaves) ? ViewColors::kGreyInactive : 0) |
               ((o.displayFlags & kDisplayExtentFrames) ? ViewColors::kShowExtents : 0);
  view.hidden = o.hiddenColor;
  for (int i = 0; i < 4; ++i) view.voice[i] = o.voiceColors[i];
  view.noVoice = o.voiceColors[0];
  return view;
}

ColorContext RowColorContext(CScoreEngine& engine, int row) {
  ColorContext ctx;
  ctx.showHidden = DrawOptions().showHidden;
  ctx.activeStaff = RowIsRowZeroStaff(engine.Header(), row);
  const BlockCursor* c = CursorRow(engine.Header(), row);
  // The selection mark is the top bit of the system block's first byte; a row without a cursor or
  // block counts as unselected.
  ctx.systemSelected = c && c->systemBlock && (c->systemBlock[0] & 0x80);
  ctx.row = row;
  return ctx;
}

COLORREF ScoreDrawServices::GetRecordColor(CScoreEngine& engine, int row, int offset, const CStaffContext&) {
  const uint8_t* rec = engine.RecordAt(row, offset);
  // Without a record the result is 0, which as a COLORREF is also plain black, so callers cannot
  // tell the two apart.
  return rec ? GetObjectColor(EngineViewColors(), RowColorContext(engine, row), rec) : 0;
}

COLORREF ScoreDrawServices::GetStemColor(CScoreEngine& engine, int row, int offset, const CStaffContext&) {
  const uint8_t* rec = engine.RecordAt(row, offset);
  // The leading :: is needed because the member of the same name hides the free function here.
  return rec ? ::GetStemColor(EngineViewColors(), RowColorContext(engine, row), rec) : 0;
}

int ScoreDrawServices::ComputeBeamLine(CScoreEngine& engine, const CStaffContext& ctx, int unit, int row, int offset,
                                       BeamLine* out) {
  return FillBeamLine(engine, ctx, unit, row, offset, false, out);
}

int ScoreDrawServices::PaintRow(CScoreEngine& engine, int row, DrawContext* dc, CStaffContext& ctx) {
  uint8_t* stream = CursorStream(engine.Header(), row);
  if (!stream) return 1;
  const int size = ctx.staffFlag ? ctx.kindSpacing[1] : ctx.lineSpacing[1];
  SymbolFontSelector font(dc, 0, size, DrawOptions().windowTextColor, TRANSPARENT);
  // This stays 1 unless the lyrics callback runs; then DrawLyrics decides the result, 0 meaning
  // that no lyric font could be selected.
  int lyrics = 1;
  int edited = -1;  // the text under in-place edit goes on top of everything
  const bool extents = DrawOptions().displayFlags & kDisplayExtentFrames;
  PaintRowRecords(
      stream, dc->IsPrinting(), DrawOptions().showHidden, extents, -1,
      [&](RowDrawer drawer, uint8_t*, int offset) {
        switch (drawer) {
          case RowDrawer::kBarline: engine.DrawBarline(row, dc, offset, ctx); break;
          case RowDrawer::kText: engine.DrawText(row, dc, offset, ctx, &edited); break;
          case RowDrawer::kLineMark: DrawLineMark(engine, row, dc, offset, ctx); break;
          case RowDrawer::kMarkGlyph: DrawMarkGlyph(engine, row, dc, offset, ctx); break;
          case RowDrawer::kTempoMark: ::DrawTempoMark(engine, row, dc, offset, ctx); break;
          case RowDrawer::kSlurExtent: DrawSlurExtentLine(engine, row, dc, offset, ctx); break;
          case RowDrawer::kCrossStaffLines: DrawCrossStaffLines(engine, row, dc, offset, ctx); break;
          default: engine.DrawRecord(row, dc, offset, ctx); break;
        }
        // Runs after the drawer and looks the record up again by offset, so the stop shows the tag
        // as it is once the record has been drawn.
        if (EngineAppModeBits() & kAppStepDrawing)
          if (const uint8_t* rec = engine.RecordAt(row, offset))
            StepDrawingStop(offset, reinterpret_cast<const char*>(rec + record::kTag));
      },
      [&] { lyrics = engine.DrawLyrics(row, dc, ctx); });
  // Offset 0 is a valid record, hence the test against -1. This second call passes nullptr because
  // the offset need not be reported again.
  if (edited >= 0) engine.DrawText(row, dc, edited, ctx, nullptr);
  return lyrics;
}

int64_t ScoreDrawServices::SelectTextStyleFont(CScoreEngine& engine, int row, int style, DrawContext* dc,
                                               DcFont* font, const CScaleRatio* zoom) {
  const CTextStyleList& styles = engine.TextStyles();
  // Rejecting an empty list here is what makes the fallback to style 0 below valid: with 5 styles,
  // both 7 and -1 become 0.
  if (!dc || !font || styles.GetSize() == 0) return -1;
  if (style < 0 || style >= styles.GetSize()) style = 0;
  const TextStyleRecord& record = styles[style];
  LOGFONT stored, lf;
  // The font description sits inside a byte record, so it is copied out instead of being read
  // through a cast pointer that might be misaligned.
  std::memcpy(&stored, record.data() + text_style::kFont, sizeof stored);
  engine.ScaleFontForDevice(&lf, stored, row, dc, zoom);
  // The font is built in the caller's object, which therefore has to outlive its use in the device
  // context.
  if (!font->CreateFontIndirect(lf) || !dc->SelectFont(font)) return -1;
  return GetLE32(record.data(), text_style::kColor);
}

// This and the two defaults below draw nothing and return no text, so such content appears only
// once an installed service overrides them.
void ScoreDrawServices::DrawGuitarChord(CScoreEngine&, int, DrawContext*, int, const RECT&, COLORREF) {}

std::string ScoreDrawServices::RecordText(CScoreEngine&, int, int) { return {}; }

void ScoreDrawServices::DrawTempoMark(DrawContext*, const RECT&, int, int, COLORREF, COLORREF) {}

// Fetch this anew for each use: a reference kept across SetScoreDrawServices still names the
// earlier service.
ScoreDrawServices& DrawServices() { return theServices.Get(); }
ScoreDrawServices* SetScoreDrawServices(ScoreDrawServices* services) { return theServices.Install(services); }
