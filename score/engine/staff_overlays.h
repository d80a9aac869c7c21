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
class QWidget;
struct ErrorCheckMark;

// What the graphical controller's panes need of a score view: the window they are children of, its
// client rectangle and the rectangle being painted (window pixels), its zoom and its
// cursor-position status text.
class ScorePaneHost {
 public:
  virtual ~ScorePaneHost() = default;
  virtual QWidget* PaneParent() = 0;
  virtual RECT PaneClientRect() = 0;
  virtual RECT PanePaintRect() = 0;
  virtual const CScaleRatio* PaneScale() = 0;
  virtual void ShowCursorPosition(int x, int y) = 0;
  virtual void ClearStatusText() = 0;
};

class StaffOverlayServices {
 public:
  virtual ~StaffOverlayServices() = default;
  // The velocity strip of the row's staff over the rectangle of its lines (device units).
  virtual void PaintStaffPane(CScoreEngine& engine, int row, uint32_t address, const RECT& lines, DrawContext* dc);
  // The controller pane of the row's staff over its strip (device units); `tempo` is the line view,
  // which draws the staff behind the graph.
  virtual void PaintSystemPanes(CScoreEngine& engine, int row, uint32_t address, const RECT& strip, DrawContext* dc,
                                bool tempo, const CScaleRatio* zoom);
  // The error check's mark on the staff it stands on, `lines` lines high.
  virtual void PaintErrorMark(const ErrorCheckMark& mark, DrawContext* dc, const CStaffContext& ctx, int lines);
};

StaffOverlayServices& OverlayServices();
// Installs a service (nullptr restores the default); returns the previous one.
StaffOverlayServices* SetStaffOverlayServices(StaffOverlayServices* services);

// True when the score's error mark names the row's part, page, system and staff.
bool ErrorMarkIsAt(CScore& score, int row);
// Controller modes: the low nibble is the display (0 invisible, 1 background, 2 filled view, 3 line
// view), the high nibble the kind (0x10 velocity, 0x20 tempo), which picks the pane height: the
// low four bits of the pane heights for velocity, the high four bits for tempo, else none.
int ControllerKind(uint32_t mode);
int ControllerPaneHeight(uint32_t mode, uint32_t paneHeights);
