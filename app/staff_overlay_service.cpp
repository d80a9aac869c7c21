#include "app/staff_overlay_service.h"

#include "midi_views/score_graph_manager.h"
#include "settings/settings_records.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_overlays.h"
#include "score/model/score_view_state.h"

namespace {

CGrCtGraphManager* PanesOf(CScoreEngine& engine) {
  return dynamic_cast<CGrCtGraphManager*>(&engine.Controllers().GraphManager());
}

uint32_t PaneKey(int row, uint32_t address) { return (address & kPaneAddressMask) | uint32_t(row & 3) << kPaneRowShift; }

class ProgramOverlays final : public StaffOverlayServices {
 public:
  // The background mode's picture of the staff's velocities or the system's tempo.
  void PaintStaffPane(CScoreEngine& engine, int row, uint32_t address, const RECT& lines, DrawContext* dc) override {
    if (CGrCtGraphManager* panes = PanesOf(engine))
      panes->DrawBackgroundGraph(engine.GetStaffStream(row), PaneKey(row, address), lines, dc);
  }
  // The filled and line views' pane over the staff's strip.
  void PaintSystemPanes(CScoreEngine& engine, int row, uint32_t address, const RECT& strip, DrawContext* dc,
                        bool lineView, const CScaleRatio*) override {
    if (CGrCtGraphManager* panes = PanesOf(engine))
      panes->PlacePane(engine.GetStaffStream(row), PaneKey(row, address), strip, dc, lineView);
  }
  // The wrong measure in the error colour behind the staff's lines: from its left to its right edge
  // (one line thickness more), over the lines' height, at the view's zoom.
  void PaintErrorMark(const ErrorCheckMark& mark, DrawContext* dc, const CStaffContext& ctx, int lines) override {
    if (!dc) return;
    const RECT r = ctx.ScaleRect(mark.rect);
    const int height = (lines - 1) * ctx.lineSpacing[CStaffContext::kView];
    const RECT fill{r.left, r.top, r.right + ctx.lineThickness[CStaffContext::kView] + 1, r.top + height};
    dc->FillRect(fill, DcBrush(theScoreViewSettings.errorHighlightColor));
  }
};

ProgramOverlays theOverlays;

}  // namespace

StaffOverlayServices& ProgramStaffOverlays() { return theOverlays; }
