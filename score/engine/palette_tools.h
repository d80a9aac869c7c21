// The palette tools of notes, signs and small objects: the dispatcher's table entries, and the
// pieces the tool routines share.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "score/model/short_rect.h"

class CScoreEngine;
struct ScoreHeader;

// Puts the tools of this engine into the dispatcher's table (or, with false, the built-in
// handlers back).
void InstallPaletteToolHandlers(bool install = true);

// The bytes of the row's staff stream as they were when made; Restore puts them back after a
// store call that failed half-way, so that a refused edit leaves the staff as it found it.
class StaffRollback {
 public:
  StaffRollback(ScoreHeader* header, int row);
  // True when the staff holds the saved bytes again (or already did).
  bool Restore();
  bool Changed() const;

 private:
  ScoreHeader* header_;
  int row_;
  std::vector<uint8_t> bytes_;
};

// Whether a tool's palette button is chosen (its flag bits 0x20 and 0x40 both set).
bool PaletteToolChosen(int tool);

// The palette's edit mode (its mode word masked to the modes).
uint32_t PaletteEditMode();
// A page point as the store's calls take it.
inline ShortPoint PalettePoint(int x, int y) { return ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}; }
// Whether hidden symbols are shown (new objects are then made hidden).
bool PaletteHiddenShown();
