// What the engine's drawers read besides the records: the drag in progress, the reshaping handles,
// a colour that replaces the records' own, the stems of the playback highlight and the one-shot
// suppression of the next page heading.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win_types.h"

class EngineDrawState {
 public:
  // Non-zero while a drag shows its end handles; above 1 while the drag moves objects (selected
  // notes are then drawn in the selection colour).
  int DragState() const { return dragState_; }
  void SetDragState(int state);
  // True while the reshaping handles of curves, lines and lyrics are shown.
  bool ShapeHandles() const { return shapeHandles_; }
  void SetShapeHandles(bool shown);
  // With the fixed colour in use every record is drawn in it; the controller strips use it always.
  bool UsesFixedColor() const { return useFixedColor_; }
  COLORREF FixedColor() const { return fixedColor_; }
  void SetFixedColor(COLORREF color);
  void UseFixedColor(bool on);
  // The next page painted shows no heading and no systems; painting it clears the request.
  void SuppressNextHeading() { suppressHeading_ = true; }
  bool HeadingSuppressed() const { return suppressHeading_; }
  void ClearHeadingSuppression() { suppressHeading_ = false; }

 private:
  int dragState_ = 0;
  bool shapeHandles_ = false;
  bool useFixedColor_ = false;
  COLORREF fixedColor_ = 0;
  bool suppressHeading_ = false;
};
