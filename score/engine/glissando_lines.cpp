/*
 * Draws the line of a glissando between two stems of the same voice. Each stem gives an anchor
 * from its extent and flags, which is then zoomed and shifted to the page. The partner stem may
 * lie in another system, so it is read through a spare cursor row, and in that case the line runs
 * only to the edge of the staff.
 */
#include "score/engine/glissando_lines.h"

#include <cstring>

#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/glissando.h"
#include "score/model/staff_stream.h"

POINT GetGlissandoAnchor(const uint8_t* stem) {
  if (!stem || std::memcmp(stem, "stem", 4) != 0) return POINT{-1, -1};
  const ShortRect* e = record::Extent(stem);
  const uint8_t mark = stem[stem::kGlissando];
  POINT p;
  p.x = mark == stem::kGlissandoStart ? e->right : mark == stem::kGlissandoEnd ? e->left : -1;
  const uint8_t flags = stem[stem::kFlags];
  // Takes the end of the stem away from its tip: with top 100 and bottom 140, a down stem gives
  // 100, an up stem 140, and one without direction the middle, 120.
  p.y = (flags & stem::kDown) ? e->top : (flags & stem::kUp) ? e->bottom : (e->top + e->bottom) / 2;
  return p;
}

POINT GetGlissandoAnchorOnPage(const uint8_t* stem, const CStaffContext& ctx) {
  POINT p = GetGlissandoAnchor(stem);
  // Zoom comes before the origin, which is added unscaled. The -1 of an unusable stem is scaled
  // and shifted too, so callers must check the record first.
  if (ctx.IsZoomed()) p = ctx.zoom->ScalePoint(p.x, p.y);
  return POINT{p.x + ctx.viewOriginX, p.y + ctx.viewOriginY};
}

namespace {

// The page x where the row's staff lines end (forward) or begin, unzoomed.
int StaffEdgeX(ScoreHeader* header, int row, bool forward) {
  const uint8_t* format = CursorGetPageFormat(header, row);
  const uint8_t* table = CursorGetActiveStaffTable(header, row);
  const uint8_t* staff = CursorStream(header, row);
  if (!format || !table || !staff) return 0;
  if (forward)
    return GetU16(format, page_format::kWidth) - Get16(format, page_format::kRightMargin) -
           Get16(table, staff_table::kRightIndent) - Get16(staff, stream::kRightIndent);
  return Get16(staff, stream::kLeftIndent) + Get16(table, staff_table::kLeftIndent) +
         Get16(format, page_format::kLeftMargin);
}

// A copy of the stem record at a place of the score, read through a scratch row.
bool ReadStemAt(ScoreHeader* header, int row, const StemPlace& place, uint8_t (&out)[36]) {
  // The scratch row must differ from the caller's, whose place has to stay.
  const int scratch = row == 3 ? 2 : 3;
  RowGuard guard(header, scratch);
  const uint8_t* rec =
      CursorSeekStaff(header, scratch, place.part, place.page, place.system, place.staff, place.offset, false);
  if (!rec || std::memcmp(rec, "stem", 4) != 0) return false;
  // A copy stays valid after the guard puts the scratch row back. The caller's array must be
  // exactly 36 bytes to bind to this parameter.
  std::memcpy(out, rec, sizeof out);
  return true;
}

}  // namespace

void DrawGlissando(CScoreEngine& engine, int row, DrawContext* dc, int stemOffset, const CStaffContext& ctx, int dx,
                   int dy) {
  const uint8_t* stem = engine.RecordAt(row, stemOffset);
  if (!stem || std::memcmp(stem, "stem", 4) != 0) return;
  // Any mark other than a start is treated as an end, and its partner is searched backwards.
  const bool forward = stem[stem::kGlissando] == stem::kGlissandoStart;
  StemPlace place;
  const int reach = forward ? StemFindNextSameVoice(&engine, row, stemOffset, &place)
                            : StemFindPreviousSameVoice(&engine, row, stemOffset, &place);
  ScoreHeader* header = engine.Header();
  uint8_t partner[stem::kSize];
  if (reach == kReachNone || !ReadStemAt(header, row, place, partner)) return;
  stem = engine.RecordAt(row, stemOffset);  // the search may have moved the stream's block
  const POINT start = GetGlissandoAnchorOnPage(stem, ctx);
  const POINT other = GetGlissandoAnchorOnPage(partner, ctx);
  POINT end{other.x + dx, other.y + dy};
  // Only x changes: the line still heads for the partner's height, but stops at the right staff
  // edge going forward or the left one going back.
  if (reach != kReachSystem) end.x = ctx.ScaleX(StaffEdgeX(header, row, forward)) + dx;
  const DcPen pen(PS_SOLID, ctx.lineThickness[1], dc->GetTextColor());
  const DcPen* old = dc->SelectPen(&pen);
  dc->MoveTo(start.x + dx, start.y + dy);
  dc->LineTo(end.x, end.y);
  // The old pen goes back before the local one is destroyed, so the context does not keep a dead
  // pen.
  dc->SelectPen(old);
}
