// One staff with its records drawn in a rectangle of the graphical controller.
#include "platform/ui/draw_context.h"
#include "score/engine/draw_options.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_overlays.h"
#include "score/model/block_cursor.h"

void CScoreEngine::DrawStaffPreview(DrawContext* dc, const RECT& rect, const CScaleRatio* zoom, uint32_t address) {
  const ScoreDrawOptions& o = DrawOptions();
  dc->FillRect(rect, DcBrush(o.backgroundColor));
  ScoreHeader* header = Header();
  RowGuard guard(header, 0);
  if (!SeekAddress(address, 0)) return;
  CStaffContext ctx;
  if (!ctx.Setup(header, 0, zoom)) return;
  // The staff height in a pane of height a: the inverse of the strips' enlargement.
  const int a = rect.bottom - rect.top;
  const int h = ControllerPaneHeight(o.controllerMode, o.paneHeights);
  const int f = h ? 4 * a / (h + 4) : a;
  const int x = rect.left, y = rect.top + (a - f + 1) / 2;
  uint8_t* table = CursorGetActiveStaffTable(header, 0);
  const int staff = CursorGetStaffIndex(header, 0);
  const int kind = table ? staff_table::Entry(table, staff)[staff_table::kKind] : 0;
  ViewState().SetPreview(true);
  DrawStaffLines(0, dc, zoom, kind, false, true, x, y);
  ctx.viewOriginX = x;
  ctx.viewOriginY = y;
  DrawServices().PaintRow(*this, 0, dc, ctx);
  ViewState().SetPreview(false);
}
