#include "score/engine/score_engine.h"

#include "score/engine/draw_options.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/record_walk.h"
#include "score/engine/symbol_font_selector.h"
#include <algorithm>
#include <cstdio>
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

ScoreHeader* CScoreEngine::Header() const {
  if (store_) SetCurrentScoreStore(store_);
  return header_;
}

uint8_t* CScoreEngine::GetStaffRecords(int row) const {
  uint8_t* stream = CursorStream(Header(), row);
  return stream ? stream + stream::kRecords : nullptr;
}

uint8_t* CScoreEngine::RecordAt(int row, int offset) const {
  uint8_t* stream = CursorStream(Header(), row);
  if (!stream || offset < 0 || offset > StreamSendOffset(stream)) return nullptr;
  return StreamRecordAt(stream, offset);
}

namespace {

ScoreDrawServices* theServices = nullptr;

bool RowIsRowZeroStaff(ScoreHeader* header, int row) {
  const BlockCursor* mine = CursorRow(header, row);
  const BlockCursor* first = CursorRow(header, 0);
  return mine && first && mine->part == first->part && mine->page == first->page && mine->system == first->system &&
         mine->staff == first->staff;
}

// The voice of the records that carry one (16-bit at +20 for these kinds).
int RecordVoice(const uint8_t* rec) {
  static constexpr const char* kVoiced[] = {"all8", "cres", "dyna", "tieb", "tril", "slur"};
  for (const char* tag : kVoiced)
    if (TagIs(rec, tag)) return Get16(rec, 20) & 3;
  return 0;
}

COLORREF ColorOf(CScoreEngine& engine, int row, const uint8_t* rec, int voice) {
  const ScoreDrawOptions& o = DrawOptions();
  COLORREF color = o.voiceColors[voice & 3];
  const uint8_t flags = rec[record::kFlags];
  if ((flags & record::kHidden) && o.showHidden) color = o.hiddenColor;
  if ((o.displayFlags & kDisplayGreyOtherStaves) && !RowIsRowZeroStaff(engine.Header(), row)) color = 0xC0C0C0;
  const BlockCursor* c = CursorRow(engine.Header(), row);
  const bool systemSelected = c && c->systemBlock && (c->systemBlock[0] & 0x80);
  if ((flags & record::kSelected) || systemSelected) color = kSelectionColor;
  return color;
}

}  // namespace

COLORREF ScoreDrawServices::GetRecordColor(CScoreEngine& engine, int row, int offset, const CStaffContext&) {
  const uint8_t* rec = engine.RecordAt(row, offset);
  return rec ? ColorOf(engine, row, rec, RecordVoice(rec)) : 0;
}

COLORREF ScoreDrawServices::GetStemColor(CScoreEngine& engine, int row, int offset, const CStaffContext&) {
  const uint8_t* rec = engine.RecordAt(row, offset);
  return rec ? ColorOf(engine, row, rec, rec[19] & 0x3F) : 0;
}

int ScoreDrawServices::ComputeBeamLine(CScoreEngine& engine, const CStaffContext& ctx, int unit, int row, int offset,
                                       BeamLine* out) {
  uint8_t* stream = CursorStream(engine.Header(), row);
  const uint8_t* beam = engine.RecordAt(row, offset);
  if (!beam || !TagIs(beam, "beam")) return -1;
  int chord = -1, stem = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) chord = at;
    if (TagIs(rec, "stem")) stem = at;
    return at < offset;
  });
  if (stem < 0) return -1;
  out->chordOffset = chord;
  out->stemOffset = stem;
  out->grace = chord >= 0 && TagIs(StreamRecordAt(stream, chord), "grcn");
  const int h = ctx.height[unit & 1];
  out->thickness = ((out->grace ? 7 : 13) * h + 50) / 100;
  out->gap = ((out->grace ? 4 : 8) * h + 50) / 100;
  out->levels = beam[19] & 0x0F;
  RECT r{Get16(beam, record::kExtent), Get16(beam, record::kExtent + 2), Get16(beam, record::kExtent + 4),
         Get16(beam, record::kExtent + 6)};
  const uint8_t* first = StreamRecordAt(stream, stem);
  const bool up = first[18] & 0x08;
  int y1 = up ? r.top : r.bottom, y2 = y1;
  if (Get16(beam, 20) || Get16(beam, 22)) {
    y1 = Get16(beam, 20);
    y2 = Get16(beam, 22);
  } else if ((beam[19] & 0xF0) == 16) {
    y1 = up ? r.top : r.top;
    y2 = up ? r.bottom : r.bottom;
  } else if ((beam[19] & 0xF0) == 32) {
    y1 = r.bottom;
    y2 = r.top;
  }
  out->line = RECT{r.left, y1, r.right, y2};
  if (unit == 1 && ctx.IsZoomed())
    out->line = RECT{ctx.ScaleX(r.left), ctx.ScaleY(y1), ctx.ScaleX(r.right), ctx.ScaleY(y2)};
  return first[18] & 0x0C;
}

int ScoreDrawServices::PaintRow(CScoreEngine& engine, int row, DrawContext* dc, CStaffContext& ctx) {
  uint8_t* stream = CursorStream(engine.Header(), row);
  if (!stream) return 1;
  const int size = ctx.staffFlag ? ctx.kindSpacing[1] : ctx.lineSpacing[1];
  SymbolFontSelector font(dc, 0, size, DrawOptions().windowTextColor, TRANSPARENT);
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "beam")) engine.DrawBeam(row, dc, at, ctx);
    return true;
  });
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "beam") || TagIs(rec, "text")) return true;
    if (TagIs(rec, "tie-") && !(rec[18] & 1)) return true;
    if (TagIs(rec, "barl")) {
      // A plain single line until barlines get their own drawer.
      const int x = ctx.ScaleX(RecordGetX(rec)) + ctx.viewOriginX;
      ctx.FillRect(dc, RECT{x - ctx.viewOriginX, 0, x - ctx.viewOriginX + std::max(ctx.lineThickness[1] * 2, 1),
                            ctx.height[1] + ctx.lineThickness[1]},
                   engine.fixedColors ? engine.fixedColor : DrawOptions().staffColor);
      return true;
    }
    engine.DrawRecord(row, dc, at, ctx);
    return true;
  });
  int edited = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "text")) engine.DrawText(row, dc, at, ctx, &edited);
    return true;
  });
  if (edited >= 0) engine.DrawText(row, dc, edited, ctx, nullptr);
  return 1;
}

int64_t ScoreDrawServices::SelectTextStyleFont(int style, DrawContext* dc, DcFont* font, const CScaleRatio* zoom) {
  // Without the style library: the default styles' faces at their default sizes.
  const int tenths = style == 2 ? 240 : style == 3 ? 120 : 100;
  const char* face = style == 2 ? "Times New Roman Bold" : "Times New Roman";
  LOGFONT lf;
  lf.lfHeight = -(zoom ? zoom->Scale(tenths * 300 / 720) : tenths * 300 / 720);
  lf.lfWeight = style == 2 ? 700 : 400;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", style == 2 ? "Times New Roman" : face);
  if (!font->CreateFontIndirect(lf) || !dc->SelectFont(font)) return -1;
  return 0x000000;
}

void ScoreDrawServices::DrawGuitarChord(CScoreEngine&, int, DrawContext*, int, const RECT&, COLORREF) {}

std::string ScoreDrawServices::RecordText(CScoreEngine&, int, int) { return {}; }

void ScoreDrawServices::DrawTempoMark(DrawContext*, const RECT&, int, int, COLORREF, COLORREF) {}

ScoreDrawServices& DrawServices() {
  static ScoreDrawServices defaults;
  return theServices ? *theServices : defaults;
}

ScoreDrawServices* SetScoreDrawServices(ScoreDrawServices* services) {
  ScoreDrawServices* previous = theServices;
  theServices = services;
  return previous;
}
