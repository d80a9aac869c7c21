// Painting that other parts of the program lay over staves and systems: the graphical
// controller's velocity strips and the error check's mark. The defaults paint nothing; the owners
// install their services at start-up.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"
#include "score/engine/scale_ratio.h"
#include "score/engine/staff_context.h"

class CScore;
class CScoreEngine;
struct ErrorCheckMark;

class StaffOverlayServices {
 public:
  virtual ~StaffOverlayServices() = default;
  // The velocity strip of the row's staff over the rectangle of its lines (device units).
  virtual void PaintStaffPane(CScoreEngine& engine, int row, uint32_t address, const RECT& lines, DrawContext* dc);
  // The controller strip of one staff of a system (device units); `tempo` adds the tempo curve.
  virtual void PaintSystemPanes(const uint8_t* partBlock, const uint8_t* systemBlock, uint32_t address,
                                const RECT& strip, DrawContext* dc, bool tempo, const CScaleRatio* zoom);
  // The error check's mark on the staff it stands on, `lines` lines high.
  virtual void PaintErrorMark(const ErrorCheckMark& mark, DrawContext* dc, const CStaffContext& ctx, int lines);
};

StaffOverlayServices& OverlayServices();
// Installs a service (nullptr restores the default); returns the previous one.
StaffOverlayServices* SetStaffOverlayServices(StaffOverlayServices* services);

// True when the score's error mark names the row's part, page, system and staff.
bool ErrorMarkIsAt(CScore& score, int row);
// Controller modes: the low nibble is the kind (1 staff strips, 2 velocity panes, 3 velocity
// panes with tempo), the high nibble picks the pane height: the low four bits of the pane heights
// in modes 0x10-0x1F, the high four bits in 0x20-0x2F, else none.
int ControllerKind(uint32_t mode);
int ControllerPaneHeight(uint32_t mode, uint32_t paneHeights);
