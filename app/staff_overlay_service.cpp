#include "app/staff_overlay_service.h"

#include "settings/settings_records.h"
#include "score/engine/staff_overlays.h"
#include "score/model/score_view_state.h"

namespace {

class ProgramOverlays final : public StaffOverlayServices {
 public:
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
