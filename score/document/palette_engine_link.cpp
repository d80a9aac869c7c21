/*
 * Gives the score engine access to the one shared palette manager and to the mode word of the
 * document host, through an interface that hides the manager from the engine.
 */
#include "score/document/palette_engine_link.h"

#include "score/document/document_services.h"
#include "score/document/palette_manager.h"
#include "score/engine/palette_dispatch.h"

namespace {

class ManagerPalette final : public PaletteStateService {
 public:
  uint32_t ModeFlags() override { return thePaletteManager.GetFlags(); }
  // SetFlags would also set bits outside the mask, so they are cut off here.
  void SetModeFlags(uint32_t mask, uint32_t bits) override { thePaletteManager.SetFlags(mask, bits & mask); }
  uint8_t ToolFlags(int tool) override {
    if (tool < palette::kFirstTool || tool > palette::kLastTool) return 0;
    return PaletteToolFlags[static_cast<size_t>(tool - palette::kFirstTool)];
  }
  void ChooseTool(int tool) override {
    // SelectTool toggles, so choosing a tool that is already active would switch it off.
    if (tool >= palette::kFirstTool && tool <= palette::kLastTool && !thePaletteManager.IsToolActive(tool))
      thePaletteManager.SelectTool(tool);
  }
  void ClearToolSelection(int all) override { thePaletteManager.ClearToolSelection(all); }
  void RefreshCursor(int variant) override { thePaletteManager.RefreshCursor(variant); }
};

}  // namespace

PaletteStateService& ManagerPaletteState() {
  static ManagerPalette palette;
  return palette;
}

uint32_t& DocumentAppModeBits() { return DocumentHost().AppModeBits(); }
