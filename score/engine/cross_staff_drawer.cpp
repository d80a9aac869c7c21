/*
 * Finds the stem a displaced note belongs to and the nearest stems of the same voice on either
 * side, all by offset in the staff's record stream. It then measures the note head with the
 * geometry of the neighbouring staff, through a scratch cursor row so that the drawing row keeps
 * its place. CrossStaffLines turns these rectangles into segments, which are stroked with one pen.
 */
#include "score/engine/cross_staff_drawer.h"

#include <vector>

#include "score/engine/beam_line.h"
#include "score/engine/cross_staff_lines.h"
#include "score/engine/draw_options.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"

namespace {

constexpr size_t kNoteCross = 10;
constexpr uint8_t kBelow = 0x10, kAbove = 0x20;
constexpr uint8_t kVoiceMask = 0x3F;

}  // namespace

int DrawCrossStaffLines(CScoreEngine& engine, int row, DrawContext* dc, int offset, CStaffContext& ctx) {
  ScoreHeader* header = engine.Header();
  uint8_t* stream = CursorStream(header, row);
  const uint8_t* note = engine.RecordAt(row, offset);
  // Zero means the record is not a displaced note; the later early exits return 1 though nothing
  // is drawn. The length test must precede the read of the cross byte.
  if (!stream || !note || !TagIs(note, "not~") || note[record::kLength] < 18 || !(note[kNoteCross] & (kBelow | kAbove)))
    return 0;
  const int direction = (note[kNoteCross] & kBelow) ? -1 : 1;

  // The note's stem, and the stems of the staff in stream order.
  std::vector<int> stems;
  int own = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "stem")) {
      // The last stem before the note owns it, so own is overwritten until the walk passes offset.
      if (at < offset) own = static_cast<int>(stems.size());
      stems.push_back(at);
    }
    return true;
  });
  if (own < 0) return 1;
  const uint8_t* stemRecord = StreamRecordAt(stream, stems[own]);
  if (stemRecord[stem::kFlags] & stem::kBeamed) return 1;
  const int voice = stemRecord[stem::kVoice] & kVoiceMask;
  auto sameVoice = [&](int i) { return (StreamRecordAt(stream, stems[i])[stem::kVoice] & kVoiceMask) == voice; };
  int previous = -1, next = -1;
  for (int i = own - 1; i >= 0 && previous < 0; --i)
    if (sameVoice(i)) previous = i;
  for (int i = own + 1; i < static_cast<int>(stems.size()) && next < 0; ++i)
    if (sameVoice(i)) next = i;
  if (previous < 0 && next < 0) return 1;

  // The note head stands on the neighbouring staff.
  CStaffContext noteCtx = ctx;
  // Row 3 is the scratch row unless it is the one being drawn; then row 2 is overwritten instead.
  const int scratch = row == 3 ? 2 : 3;
  const int staff = CursorGetStaffIndex(header, row) + (direction < 0 ? 1 : -1);
  if (staff < 0 || CursorCopyPosition(header, row, scratch) <= 0 || !CursorEnterStaff(header, scratch, staff) ||
      !noteCtx.Setup(header, scratch, ctx.zoom))
    return 1;
  const SIZE head = GetScaledGlyphSize(13, noteCtx.height[0]);
  const POINT centre = CalcNoteHeadPoint(note, stemRecord, noteCtx);
  // Adding one before halving the far side keeps odd sizes whole: a head 7 wide spans 3 left and 4
  // right of its centre.
  RECT r = noteCtx.ScaleRect(RECT{centre.x - head.cx / 2, centre.y - head.cy / 2, centre.x + (head.cx + 1) / 2,
                                  centre.y + (head.cy + 1) / 2});
  // The x origin is the drawing staff's, the y origin that of the staff the head stands on.
  r = RECT{r.left + ctx.viewOriginX, r.top + noteCtx.viewOriginY, r.right + ctx.viewOriginX,
           r.bottom + noteCtx.viewOriginY};

  RECT q{}, n{};
  if (previous >= 0) GetRecordViewRect(StreamRecordAt(stream, stems[previous]), &q, ctx);
  if (next >= 0) GetRecordViewRect(StreamRecordAt(stream, stems[next]), &n, ctx);
  const std::vector<LineSegment> lines = CrossStaffLines(r, previous >= 0 ? &q : nullptr, next >= 0 ? &n : nullptr,
                                                         direction, ctx.lineSpacing[1] / 2, ctx.lineThickness[1]);
  const COLORREF color =
      engine.DrawState().UsesFixedColor() ? engine.DrawState().FixedColor() : DrawServices().GetStemColor(engine, row, stems[own], ctx);
  DcPen pen(DrawOptions().dottedCrossStaffLines ? PS_DOT : PS_SOLID, 0, color);
  const DcPen* oldPen = dc->SelectPen(&pen);
  for (const LineSegment& line : lines) {
    dc->MoveTo(line.first.x, line.first.y);
    dc->LineTo(line.second.x, line.second.y);
  }
  // The old pen goes back before pen is destroyed at the end of the scope.
  dc->SelectPen(oldPen);
  return 1;
}
