// The palette tools of notes, signs and small objects: the dispatcher's table entries, and the
// pieces the tool routines share.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/win_types.h"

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

// The tracker the score view starts for a tool under the palette's mode word: 0 none, 3 or 17 a
// band in Select mode, 9 a band the tool is applied over, 15 a band that also selects, 32 voice
// assignment. The mouse buttons are those the chord editing of the header's store reports.
int GetToolTrackerStyle(const ScoreHeader* header, int tool);

// The Trill Properties dialog on a trill's style byte: the duration choice (0 fixed duration,
// 1 variable duration, 2 fixed number of divisions) and the permutation value 0-63.
struct TrillDialogValues {
  int choice = 0;
  int value = 0;
  bool applyToAll = false;
};
TrillDialogValues TrillValuesFromStyle(uint8_t style);
uint8_t TrillStyleFromValues(const TrillDialogValues& values);
// The null service answers Cancel.


// The arpeggio properties dialog on an arpeggio's playback value. The null service answers Cancel.
struct ArpeggioDialogValues {
  int playback = 0;
  bool asDefault = false;   // also the default of future files
  bool applyToAll = false;  // every arpeggio of the score
  int storedDefault = 64;   // the default of new arpeggios, for "Back to default"
  bool resetDefault = false;  // "Reset Defaults" pressed: the stored default becomes 64 on OK
};
