#include "score/engine/engine_draw_state.h"

#include <algorithm>

void EngineDrawState::SetDragState(int state) { dragState_ = state; }

void EngineDrawState::SetShapeHandles(bool shown) { shapeHandles_ = shown; }

void EngineDrawState::SetFixedColor(COLORREF color) { fixedColor_ = color; }

void EngineDrawState::UseFixedColor(bool on) { useFixedColor_ = on; }

void EngineDrawState::SetEditedText(int offset, uint32_t address) {
  editTextOffset_ = offset;
  editTextAddress_ = address;
}

bool EngineDrawState::IsEditedText(int offset, uint32_t address) const {
  return offset == editTextOffset_ && address == editTextAddress_;
}

void EngineDrawState::SetStemHighlighted(uint32_t address, int offset, bool on) {
  const std::pair<uint32_t, int> stem{address, offset};
  const auto found = std::find(highlightedStems_.begin(), highlightedStems_.end(), stem);
  if (on && found == highlightedStems_.end()) highlightedStems_.push_back(stem);
  if (!on && found != highlightedStems_.end()) highlightedStems_.erase(found);
}

bool EngineDrawState::IsStemHighlighted(uint32_t address, int offset) const {
  return std::find(highlightedStems_.begin(), highlightedStems_.end(), std::pair<uint32_t, int>{address, offset}) !=
         highlightedStems_.end();
}
