// What the score's views keep in the score object: the part the active view shows, the staff of the
// last playback highlight, the error check mark and whether a staff is being painted as a preview.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// Where the error check stands: the staff, the 1-based measure within its stream (`flag`) and the
// highlight of the wrong measure (`shown`, `rect` in page coordinates).
struct ErrorCheckMark {
  int32_t part = 0, page = 0, system = 0, staff = 0;
  int32_t flag = 1;
  uint8_t shown = 0;
  RECT rect{};
  // Back at the score's start, the highlight off.
  void Reset() {
    part = page = system = staff = 0;
    flag = 1;
    shown = 0;
  }
};

class ScoreViewState {
 public:
  // Index of the part the active score view shows (0 at first); staff addresses of other parts are
  // refused by the score object's address moves.
  int CurrentPart() const { return currentPart_; }
  void SetCurrentPart(int part);
  // Packed staff address (no row) of the staff where the playback highlight was last drawn; 0 at first.
  uint32_t PlayPosition() const { return playPosition_; }
  void SetPlayPosition(uint32_t address);
  ErrorCheckMark& ErrorMark() { return errorMark_; }
  const ErrorCheckMark& ErrorMark() const { return errorMark_; }
  // True while a staff is painted as a preview: its lines then take the preview colour.
  bool IsPreview() const { return preview_; }
  void SetPreview(bool on);

 private:
  int32_t currentPart_ = 0;
  uint32_t playPosition_ = 0;
  ErrorCheckMark errorMark_;
  bool preview_ = false;
};
