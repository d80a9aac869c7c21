// Program options that drawing reads: colours, display flags and page numbering. The score view
// owns their storage and copies them here when they change.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct ScoreDrawOptions {
  // ScoreDisplayFlags: 0x40 grey other staves, 0x1000 tuplets with both numbers, 0x2000 frame
  // every record's extent.
  uint32_t displayFlags = 0;
  // View flags: bit 6 show the active staff, bits 2-3 staff label mode, bit 13 frame margins and
  // systems.
  uint32_t viewFlags = 0;
  // Bits 0-1 which pages get a number, bits 2-3 where it stands.
  uint32_t pageNumberMode = 0;
  // Low 3 bits: 0 none, 1 round, 2 flat, 4 beamed.
  uint32_t tupletDisplayMode = 4;
  COLORREF staffColor = 0x000000;
  COLORREF currentSystemColor = 0xF0F0F0;
  COLORREF backgroundColor = 0xFFFFFF;
  COLORREF previewColor = 0x808080;
  COLORREF windowTextColor = 0x000000;
  COLORREF hiddenColor = 0xC0C0C0;
  COLORREF voiceColors[4] = {0x000000, 0x000000, 0x000000, 0x000000};
  // Hidden symbols are shown (the palette's hidden symbols mode).
  bool showHidden = false;
  // Measure numbers: 0 none, 1 at the start of each staff, 2 at every barline.
  int measureNumbering = 2;
  // Barlines join across staves only inside the staff table's groups.
  bool breakBarlines = false;
  // The graphical controller's display mode and pane heights (see ControllerPaneHeight).
  uint32_t controllerMode = 0;
  uint32_t paneHeights = 0;
  // Rehearsal marks shown as letters rather than numbers.
  bool rehearsalLetters = false;
  // The lines joining a note shown on a neighbouring staff to its voice are dotted.
  bool dottedCrossStaffLines = false;
  // Colour mode: 0 parts in black, 1 voices, 2 parts in colour.
  uint32_t colorMode = 1;
  // Melismas (lyric extensions) drawn as a line under the syllables rather than as dashes.
  bool melismaUnderline = false;
};

ScoreDrawOptions& DrawOptions();

constexpr uint32_t kDisplayGreyOtherStaves = 0x40;
constexpr uint32_t kDisplayBothTupletNumbers = 0x1000;
constexpr uint32_t kDisplayExtentFrames = 0x2000;
constexpr COLORREF kSelectionColor = 0xFF00FF;
