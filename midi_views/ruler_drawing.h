// The measure map in the MIDI views: measure and beat lines across the notes, the numbered ruler
// with its play-range marks, and the ruler's trackers, with which a measure is dragged to insert or
// remove time and the ruler is stretched to zoom.
#pragma once

#include <cstdint>

#include "midi_views/mid_tracker.h"
#include "platform/win_types.h"

class CMeasureMap;
class CMidDC;
class CMidView;

// Colours (0x00BBGGRR).
constexpr COLORREF kMeasureLineColor = 160;
constexpr COLORREF kPlayPositionColor = 255;
constexpr COLORREF kBeatLineColor = 14712960;
constexpr COLORREF kPlayRangeMarkColor = 6579455;

// The measures to draw for a visible time range: the first when it starts before the map, the last
// when it ends beyond it; false for an empty map.
bool VisibleMeasures(const CMeasureMap& map, int32_t start, int32_t end, int* first, int* last);
// Whether beats of the measure are drawn: a beat more than 7 pixels wide (never for a measure
// without beats or with beats of no ticks).
bool BeatLinesShown(const CMeasureMap& map, const CMidDC& dc, int measure);

// Measure and beat lines over `area` (logical) for the visible range of `visible`.
void DrawMeasureLines(CMidView& view, CMidDC& dc, const RECT& visible, const RECT& area);
// The ruler in `ruler` (logical): numbers, play-range marks, trackers.
void DrawRuler(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& visible, const RECT& ruler);

class CRulerTracker : public CMidTracker {
 public:
  static constexpr uint32_t kId = 7;
  explicit CRulerTracker(CMidView* view, int measure) : CMidTracker(view), measure_(measure) {}
  int MinWidth() const override { return 5; }
  int MinHeight() const override { return 2; }
  int OnMouseMove(CMidView* view, unsigned buttons, int x, int y, int handle) override;
  int OnButtonDown(CMidView* view, unsigned buttons, int x, int y, int forcedHandle) override;
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnLeftDoubleClick(CMidView* view, unsigned buttons, int x, int y) override;
  // The measure's index in the map.
  int Measure() const { return measure_; }
  // Inserts (k > 0) k measure lengths of empty time at the measure's start, or (k < 0) clears the
  // time from `dropTime`'s measure start up to it and pulls what follows back; one undo group.
  static void ShiftMeasures(CMidView& view, int measure, int k, int32_t dropTime);
  // A stretch of the ruler: its height scales the ruler's height, its width the time scale.
  static void ApplyZoom(CMidView& view, const RECT& before, const RECT& after);

 private:
  int measure_;
  RECT before_{0, 0, 0, 0};
};

// The Measure Settings dialog of a double-clicked measure; false on Cancel.
bool RunMeasureSettingsDialog(CMidView& view, int measure);
