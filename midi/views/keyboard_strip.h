// The piano keyboard of the MIDI views: 96 keys, notes 12 to 107, each a row of 128 logical units
// growing upwards with pitch (middle C from 0 to 128). Every view converts between pitches and
// logical y through it; the piano roll draws it in its keyboard strip and across its note area.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class CMidDC;
class CMidView;
class TrackerList;

class CKeyBoard {
 public:
  static constexpr int32_t logYmin = -6144;
  static constexpr int32_t logYmax = 6144;
  static constexpr int kKeyCount = 96;
  static constexpr int32_t kKeyUnits = 128;
  static constexpr int kFirstNote = 12;

  // The key under a logical y, clamped to 0..95.
  static int KeyFromLogY(int32_t y);
  // Logical bottom and top of a key's row; either output may be null.
  static void GetKeyLogRange(int key, int32_t* bottom, int32_t* top);
  static bool IsBlackNote(int note);
  // The logical rectangle (top above bottom) a key draws in a strip from `left` to `right`: a black
  // key three quarters wide over its own row, a white key the whole width reaching half a row into
  // each black neighbour.
  static RECT KeyRect(int key, int32_t left, int32_t right);
  // Keys drawn for a logical band from `bottom` up to `top`: one more on each side; false when none.
  static bool KeyRange(int32_t bottom, int32_t top, int* first, int* last);
  // Label height in pixels: the smaller of a fifth of the strip's width and 85/128 of a key's height.
  static int LabelHeight(const CMidDC& dc, const RECT& strip);

  // Draws the keys under `update` in the strip `strip` (logical units), white keys before black
  // ones, labelled under the name set. Key trackers come from the song's own drawing, so none are
  // registered here.
  void DrawKeys(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& update, const RECT& strip,
                const RECT& notes, uint32_t nameSet) const;
  // A line at every key's base across the note area.
  void DrawKeyRows(CMidDC& dc, const RECT& update, const RECT& notes) const;
};
