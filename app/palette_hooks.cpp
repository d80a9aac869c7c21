/*
 * Fills the main frame's palette table with lambdas that forward to the one palette manager, so
 * the frame's palette commands reach it through the table.
 */
#include "app/palette_hooks.h"

#include "app/main_frame.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"

void InstallPaletteHooks() {
  PaletteHooks& hooks = ThePaletteHooks();
  hooks.createBars = [](MainFrameBase& frame) { thePaletteManager.CreateBars(&frame); };
  hooks.showPaletteBars = [](bool show) { thePaletteManager.ShowPaletteBars(show ? 1 : 0); };
  hooks.togglePaletteBar = [](unsigned id) { thePaletteManager.TogglePaletteBar(static_cast<int>(id)); };
  hooks.isPaletteVisible = [](unsigned id) {
    // An id without a bar counts as not visible, the same answer a hidden bar gives.
    const CPaletteBar* bar = thePaletteManager.GetBar(static_cast<int>(id));
    return bar && !bar->isHidden();
  };
  hooks.forgetReplaceBar = [] { thePaletteManager.SetReplaceBar(0); };
  hooks.loadDefaultBarLayout = [] { thePaletteManager.LoadDefaultBarLayout(); };
  hooks.saveRestoreBarLayout = [](int save) { thePaletteManager.SaveRestoreBarLayout(save); };
  hooks.saveRestorePaletteState = [](int save) { thePaletteManager.SaveRestorePaletteState(save); };
  hooks.openAtStartup = [] { return (thePaletteManager.GetFlags() & palette::kOpenAtStartup) != 0; };
  hooks.toggleOpenAtStartup = [] {
    // The XOR flips the startup bit in the flags just read.
    thePaletteManager.SetFlags(palette::kOpenAtStartup, thePaletteManager.GetFlags() ^ palette::kOpenAtStartup);
  };
  hooks.isPaletteWindow = [](const QWidget* window) { return thePaletteManager.IsPaletteWindow(window) != 0; };
}

void RemovePaletteHooks() {
  // The table is emptied before the bars go, so a hook called during their destruction finds
  // nothing to run.
  ThePaletteHooks() = PaletteHooks{};
  thePaletteManager.DestroyBars();
}
