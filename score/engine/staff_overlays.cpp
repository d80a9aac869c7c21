/*
 * Holds the replaceable painter for overlays, with defaults that paint nothing, and answers two
 * small questions about them: whether the error mark stands on a row's staff, and how high a
 * controller pane is.
 */
#include "score/engine/staff_overlays.h"

#include "platform/service_slot.h"

#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"

namespace {
StaffOverlayServices theNullOverlays;
// The slot starts with the null painter, so painting code can call the services before an owner
// installs its own.
ServiceSlot<StaffOverlayServices> theOverlays{theNullOverlays};
}  // namespace

void StaffOverlayServices::PaintStaffPane(CScoreEngine&, int, uint32_t, const RECT&, DrawContext*) {}
void StaffOverlayServices::PaintSystemPanes(CScoreEngine&, int, uint32_t, const RECT&, DrawContext*, bool,
                                            const CScaleRatio*) {}
void StaffOverlayServices::PaintErrorMark(const ErrorCheckMark&, DrawContext*, const CStaffContext&, int) {}

StaffOverlayServices& OverlayServices() { return theOverlays.Get(); }
StaffOverlayServices* SetStaffOverlayServices(StaffOverlayServices* services) { return theOverlays.Install(services); }

bool ErrorMarkIsAt(CScore& score, int row) {
  const ErrorCheckMark& m = score.ViewState().ErrorMark();
  return score.GetPartIndex(row) == m.part && score.GetPageIndex(row) == m.page &&
         score.GetSystemIndex(row) == m.system && score.GetStaffIndex(row) == m.staff;
}

int ControllerKind(uint32_t mode) { return static_cast<int>(mode & 0x0F); }

// Mode 0x11 with pane heights 0x53 gives 3, mode 0x21 gives 5, and another high nibble gives 0.
int ControllerPaneHeight(uint32_t mode, uint32_t paneHeights) {
  switch (mode & 0xF0) {
    case 0x10: return static_cast<int>(paneHeights & 0x0F);
    case 0x20: return static_cast<int>((paneHeights >> 4) & 0x0F);
    default: return 0;
  }
}
