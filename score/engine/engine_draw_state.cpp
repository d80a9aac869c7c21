/*
 * Stores values that the drawers read later; the setters trigger no repaint of their own.
 */
#include "score/engine/engine_draw_state.h"

#include <algorithm>

void EngineDrawState::SetDragState(int state) { dragState_ = state; }

void EngineDrawState::SetShapeHandles(bool shown) { shapeHandles_ = shown; }

void EngineDrawState::SetFixedColor(COLORREF color) { fixedColor_ = color; }

void EngineDrawState::UseFixedColor(bool on) { useFixedColor_ = on; }

