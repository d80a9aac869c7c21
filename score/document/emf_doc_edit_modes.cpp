// The edit-mode commands of a score document: Insert, Change, Delete by Group, Delete Any, the Zoom
// and Edit Shape toggles, and the handles of Edit Shape shown or hidden as the mode changes.
#include <QApplication>

#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"

namespace {

// Keeps one edit mode current by rewriting the palette manager's flags under editModeMask. The
// plain commands set their bit outright, while Zoom and Edit Shape switch between their own bit
// and a saved mode. Both paths refresh the cursor and end in FinishEditModeChange, which compares
// the new flags with the score's shape-handle state and repaints when that state changes. The
// flags must therefore be set before that call.
struct PlainMode {
  unsigned command;
  uint32_t bit;
};
constexpr PlainMode kPlainModes[] = {{kCmdEditModeInsert, palette::kInsert},
                                     {kCmdEditModeChange, palette::kChange},
                                     {kCmdEditModeDeleteByGroup, palette::kDeleteByGroup},
                                     {kCmdEditModeDeleteAny, palette::kDeleteAny}};

}  // namespace

void CEMFDoc::RegisterEditModeCommands() {
  for (const PlainMode& m : kPlainModes) {
    OnCommand(m.command, [this, bit = m.bit] { OnSetEditMode(bit); });
    OnUpdateCommand(m.command, [bit = m.bit](CmdUI& ui) { ui.SetRadio((thePaletteManager.GetFlags() & bit) != 0); });
  }
  OnCommand(kCmdEditModeZoom, [this] { OnToggleEditMode(palette::kZoom); });
  OnUpdateCommand(kCmdEditModeZoom, [](CmdUI& ui) { ui.SetRadio((thePaletteManager.GetFlags() & palette::kZoom) != 0); });
  OnCommand(palette::kEditShapeCommand, [this] { OnToggleEditMode(palette::kEditShape); });
  OnUpdateCommand(palette::kEditShapeCommand,
                  [](CmdUI& ui) { ui.SetRadio((thePaletteManager.GetFlags() & palette::kEditShape) != 0); });
}

void CEMFDoc::OnSetEditMode(uint32_t bit) {
  thePaletteManager.SetFlags(palette::editModeMask, bit);
  thePaletteManager.RefreshCursor(0);
  FinishEditModeChange();
}

void CEMFDoc::OnToggleEditMode(uint32_t bit) {
  if (bit == palette::kZoom && ShiftAndCtrlHeld()) {
    QApplication::beep();
    UpdateAllViews(nullptr, view_hint::kRepaint);
    return;
  }
  // A second press leaves the mode: from Change, Zoom saves Change and the next Zoom brings it
  // back. Going from Edit Shape to Zoom and back leaves Edit Shape itself as the saved mode, so
  // the next Edit Shape press would only restore itself and falls to Insert instead.
  if (thePaletteManager.GetFlags() & bit) {
    thePaletteManager.SetFlags(palette::editModeMask, static_cast<uint32_t>(thePaletteManager.GetSavedMode()) & palette::editModeMask);
    // The saved mode was this one: Insert.
    if (thePaletteManager.GetFlags() & bit) thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  } else {
    thePaletteManager.SetSavedMode(static_cast<int>(thePaletteManager.GetFlags() & palette::editModeMask));
    thePaletteManager.SetFlags(palette::editModeMask, bit);
  }
  thePaletteManager.RefreshCursor(0);
  FinishEditModeChange();
}

void CEMFDoc::FinishEditModeChange() {
  CEMFScore* score = GetScore();
  // Without a score the new flags stand, but there is no handle state to adjust.
  if (!score) return;
  EngineDrawState& state = score->DrawState();
  const bool editShape = thePaletteManager.GetFlags() & palette::kEditShape;
  if (state.ShapeHandles()) {
    const bool toolCurrent = thePaletteManager.GetCurrentTool() != 0;
    if (!toolCurrent && editShape) return;
    // A current tool overrides the requested mode: the flags go to Insert before the handles are
    // hidden.
    if (toolCurrent) {
      thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
      thePaletteManager.RefreshCursor(0);
    }
    state.SetShapeHandles(false);
  } else {
    if (!editShape) return;
    thePaletteManager.ClearToolSelection(1);
    state.SetShapeHandles(true);
  }
  UpdateAllViews(nullptr, view_hint::kRepaint);
}
