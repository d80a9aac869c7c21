/*
 * Answers layout questions for the structural commands and moves space between systems. All of it
 * goes through block cursors: a row must be entered page, system, staff in that order, and the
 * functions move row 0 while they work. The measure range restores the row through a guard, the
 * indent functions put it on a defined place themselves, and row 3 serves as a second cursor. Name
 * indents are measured first by GetNameColumnWidth and then applied system by system by
 * SetNameIndent.
 */
#include "score/engine/structure_support.h"

#include <algorithm>

#include <QImage>

#include "platform/bytes.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/system_locator.h"
#include "score/model/block_cursor.h"
#include "score/model/score.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_respacing.h"
#include "score/model/score_blocks.h"
#include "platform/ui/draw_context.h"

// Scans the staves of each system on the page and keeps the lowest and highest measure holding a
// selected record. Zero stands for "none yet" in lo, which works because a system's opening
// measure is raised to at least 1.
int GetSelectedMeasureRange(CScoreEngine& score, int* first, int* last) {
  ScoreHeader* h = score.Header();
  if (first) *first = 0;
  if (last) *last = 0;
  if (!h || CursorGetDepth(h, 0) < kDepthPage) return 0;
  CCursorGuard guard(&score, 0, true);
  const int part = CursorGetPartIndex(h, 0), page = CursorGetPageIndex(h, 0);
  int lo = 0, hi = 0;
  const int systems = CursorGetSystemCount(h, 0);
  for (int s = 0; s < systems; ++s) {
    // The staff loop leaves the row inside a staff, so each pass enters part, page and system
    // afresh.
    if (!CursorEnterPart(h, 0, part) || !CursorEnterPage(h, 0, page) || !CursorEnterSystem(h, 0, s)) break;
    int opening = 0;
    {
      CSystemLocator here(&score, 0);
      opening = std::max(here.measure, 1);
    }
    const int staves = CursorGetStaffCount(h, 0);
    for (int k = 0; k < staves && CursorEnterStaff(h, 0, k); ++k) {
      // Each staff starts again from the system's opening measure. With opening 5, records before
      // the first barline count as 5, and those after a barline numbered 5 count as 6. Barlines
      // themselves are not counted, even when selected.
      int measure = opening;
      ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
        if (TagIs(rec, "barl")) {
          measure = static_cast<int16_t>(Get16(rec, barline::kMeasure)) + 1;
        } else if (rec[record::kFlags] & record::kSelected) {
          lo = lo ? std::min(lo, measure) : measure;
          hi = std::max(hi, measure);
        }
        return true;
      });
    }
  }
  if (first) *first = lo;
  if (last) *last = hi;
  return lo > 0;
}

int ReleaseSystemSpace(CScoreEngine& score) {
  ScoreHeader* h = score.Header();
  if (!h || CursorGetDepth(h, 0) < kDepthSystem) return 0;
  const BlockCursor* c = CursorRow(h, 0);
  const ShortRect* r = CursorGetSystemRect(h, 0);
  uint8_t* own = c->systemBlock + system_block::kStaffTable;
  const int n = staff_table::Count(own);
  if (!r || n <= 0) return 0;
  // The space is the system's own height plus the distance stored for its last staff: a height of
  // 300 and a distance of 120 release 420.
  const int height = (r->bottom - r->top) + static_cast<int16_t>(Get16(staff_table::Entry(own, n - 1), staff_table::kDistance));
  // The indices are copied because c points at the live row, which is moved below before system is
  // used again.
  const int part = c->part, page = c->page, system = c->system;
  if (system == 0) {
    uint8_t* format = CursorGetPageFormat(h, 0);
    if (!format) return 0;
    // The margin is changed in a copy, and CursorSetPageFormat applies it with the row at page
    // depth. The row then goes back into its system, and the result of that call is returned.
    uint8_t copy[page_format::kSize];
    std::copy(format, format + page_format::kSize, copy);
    Put16(copy, page_format::kTopMargin, static_cast<uint16_t>(Get16(copy, page_format::kTopMargin) + height));
    CursorLeaveTo(h, 0, kDepthPage);
    const int done = CursorSetPageFormat(h, 0, copy);
    CursorEnterSystem(h, 0, system);
    return done;
  }
  // Row 3 reaches the system above, so row 0 can stay where it is. Row 3 is left there.
  if (!CursorEnterPart(h, 3, part) || !CursorEnterPage(h, 3, page) || !CursorEnterSystem(h, 3, system - 1)) return 0;
  uint8_t* above = CursorRow(h, 3)->systemBlock + system_block::kStaffTable;
  const int m = staff_table::Count(above);
  if (m <= 0) return 0;
  uint8_t* last = staff_table::Entry(above, m - 1);
  Put16(last, staff_table::kDistance, static_cast<uint16_t>(Get16(last, staff_table::kDistance) + height));
  return 1;
}

namespace {

// Row 0's system takes a left indent: the system and its staves move, the staves' records are
// rescaled to the width left.
void SetNameIndent(ScoreHeader* h, int width) {
  uint8_t* table = CursorGetActiveStaffTable(h, 0);
  ShortRect* system = CursorGetSystemRect(h, 0);
  if (!table || !system) return;
  const int old = Get16(table, staff_table::kLeftIndent);
  if (old == width) return;
  // Only left edges move, so a wider indent narrows the staves. Going from 40 to 100 moves them 60
  // to the right and passes -60 as the change of width to the rescaling.
  const int difference = width - old;
  Put16(table, staff_table::kLeftIndent, width);
  system->left = static_cast<int16_t>(system->left + difference);
  const int staves = CursorGetStaffCount(h, 0);
  for (int k = 0; k < staves && CursorEnterStaff(h, 0, k); ++k) {
    ShortRect* r = CursorGetStaffRect(h, 0);
    r->left = static_cast<int16_t>(r->left + difference);
    StaffRescaleContent(h, old - width);
  }
  CursorLeaveTo(h, 0, kDepthSystem);
}

}  // namespace

// The row must stand in a system at least; otherwise the width is 0, as it is for a part that
// hides its heading.
int GetNameColumnWidth(CScoreEngine& score, int row, DrawContext* dc) {
  ScoreHeader* h = score.Header();
  const BlockCursor* c = CursorRow(h, row);
  if (!c || c->depth < kDepthSystem || !c->partBlock || (c->partBlock[part_block::kFlags] & 0x08)) return 0;
  if (dc) return score.ComputeLabelIndent(row, dc);
  // Measured as the score's own resolution shows it.
  QImage image(1, 1, QImage::Format_RGB32);
  // The one-pixel image only carries a resolution for measuring text. It is never below 72 dpi,
  // which becomes 2834 dots per metre.
  const int dpi = std::max<int>(Get16(h->pageFormat, page_format::kDpi), 72);
  image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
  image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
  DrawContext own(&image);
  return score.ComputeLabelIndent(row, &own);
}

int ApplyFirstSystemNameIndent(CScoreEngine& score, DrawContext* dc) {
  ScoreHeader* h = score.Header();
  if (!h || CursorGetDepth(h, 0) < kDepthPart) return 1;
  CursorLeaveTo(h, 0, kDepthPart);
  if (!CursorEnterPage(h, 0, 0) || !CursorEnterSystem(h, 0, 0)) return 1;
  // A hidden heading measures 0, so this also takes back an earlier indent.
  SetNameIndent(h, GetNameColumnWidth(score, 0, dc));
  CursorEnterStaff(h, 0, 0);
  return 1;
}

int ApplySystemNameIndents(CScoreEngine& score, DrawContext* dc) {
  ScoreHeader* h = score.Header();
  if (!h || CursorGetDepth(h, 0) < kDepthPart) return 1;
  const BlockCursor* c = CursorRow(h, 0);
  // An index may be negative for a level not entered, hence the clamp to 0; the saved depth
  // decides which levels are entered again at the end.
  const int page = std::max<int>(c->page, 0), system = std::max<int>(c->system, 0), staff = std::max<int>(c->staff, 0);
  const int depth = CursorGetDepth(h, 0);
  CursorLeaveTo(h, 0, kDepthPart);
  if (CursorEnterPage(h, 0, 0) && CursorGetSystemCount(h, 0) > 1 && CursorEnterSystem(h, 0, 1)) {
    // Measured once and used for all later systems, so they line up. If the first page has fewer
    // than two systems, no indent changes.
    const int width = GetNameColumnWidth(score, 0, dc);
    const int pages = CursorGetPageCount(h, 0);
    for (int p = 0; p < pages; ++p) {
      CursorLeaveTo(h, 0, kDepthPart);
      if (!CursorEnterPage(h, 0, p)) continue;
      const int systems = CursorGetSystemCount(h, 0);
      // The part's very first system is skipped because ApplyFirstSystemNameIndent gives it its
      // own width.
      for (int s = p == 0 ? 1 : 0; s < systems; ++s)
        if (CursorEnterSystem(h, 0, s)) SetNameIndent(h, width);
    }
  }
  CursorLeaveTo(h, 0, kDepthPart);
  if (depth >= kDepthPage) CursorEnterPage(h, 0, page);
  if (depth >= kDepthSystem) CursorEnterSystem(h, 0, system);
  if (depth >= kDepthStaff) CursorEnterStaff(h, 0, staff);
  return 1;
}
