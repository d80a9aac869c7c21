// The piano keyboard of the MIDI views: 96 keys, notes 12 to 107, each a row of 128 logical units
// growing upwards with pitch (middle C from 0 to 128). Every view converts between pitches and
// logical y through it; the piano roll draws it in its keyboard strip and across its note area.
#pragma once

#include <cstdint>

#include "midi_views/mid_tracker.h"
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
  // ones, labelled under the name set; each key drawn gets its tracker in `trackers` (when given).
  void DrawKeys(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& update, const RECT& strip,
                const RECT& notes, uint32_t nameSet) const;
  // A line at every key's base across the note area.
  void DrawKeyRows(CMidDC& dc, const RECT& update, const RECT& notes) const;
};

// A key of the strip under the mouse: a press sounds it, sliding over the strip sounds each key
// passed, and stretching it scales the strip's width or the key height.
class CKeyTracker : public CMidTracker {
 public:
  static constexpr uint32_t kId = 3;
  static constexpr uint16_t kWhiteStyle = 25, kBlackStyle = 29;
  CKeyTracker(CMidView* view, int note) : CMidTracker(view), note_(note) {}
  int OnMouseMove(CMidView* view, unsigned buttons, int x, int y, int handle) override;
  int OnButtonDown(CMidView* view, unsigned buttons, int x, int y, int forcedHandle) override;
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int Note() const { return note_; }
  // Sounds the note on the view's track and display channel (velocity 127).
  static void Sound(CMidView& view, int note);
  // A stretch: the width scales the strip, the height the key rows.
  static void ApplyZoom(CMidView& view, const RECT& before, const RECT& after);

 private:
  int note_;
};
