// The label boxes of the MIDI views' tracks and the song's title box, with their trackers (a right
// click opens Track Properties or File Settings, a double click opens the track's piano roll, a drag
// of the title box zooms), and the Track Properties command they share with the other views.
#pragma once

#include <cstdint>
#include <string>

#include "midi_views/mid_tracker.h"
#include "platform/win_types.h"

class CMidDC;
class CMidDoc;
class CMidView;
class DcFont;

// The rows of the labels: every existing track in number order from the label area's top, each
// `rowHeight` pixels high; track 0 takes a row only when `showTrack0`. Rows meeting `clip` (pixels)
// are drawn and get trackers.
void DrawTrackLabels(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& clip, const RECT& labelArea,
                     int rowHeight, bool showTrack0);
// One track's label box over the row `row` (pixels) from x 0 to `labelWidth`.
void DrawTrackLabel(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& clip, const DcFont& font,
                    int track, const RECT& row, int labelWidth);
// The title box in `title` (pixels).
void DrawSongTitle(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& clip, const RECT& title);
// The document's title without its extension.
std::string GetSongTitle(const CMidDoc& doc);

// A label or title box dragged to a new size or place: its width scales the time extent and its
// pitch range fills the note area, within the view's zoom limits; 1 when the view zoomed.
int ZoomToLabelBox(CMidView& view, const RECT& before, const RECT& after);

// A track's label: the right button opens its properties, a double click its piano roll, a click
// selects it.
class CTrackRowTracker : public CMidTracker {
 public:
  static constexpr uint32_t kId = 5;
  static constexpr uint16_t kStyle = 0x98;
  CTrackRowTracker(CMidView* view, int track) : CMidTracker(view), track_(track) {}
  int MaxWidth() const override { return 0x7FFF; }
  int MaxHeight() const override { return 0x7FFF; }
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnRightButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnLeftDoubleClick(CMidView* view, unsigned buttons, int x, int y) override;
  int Track() const { return track_; }

 private:
  int track_;
};

// The title box: the right button opens File Settings, a double click takes the score's name first,
// a stretch zooms the view.
class CSequenceTracker : public CMidTracker {
 public:
  static constexpr uint32_t kId = 6;
  static constexpr uint16_t kStyle = 0x18;
  explicit CSequenceTracker(CMidView* view) : CMidTracker(view) {}
  int MaxWidth() const override { return 0x7FFF; }
  int MaxHeight() const override { return 0x7FFF; }
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnRightButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnLeftDoubleClick(CMidView* view, unsigned buttons, int x, int y) override;
};

// The Track Properties dialog: action 0 settings only, 1 New Track, 2 Duplicate Track, 3 Delete
// Track, 4 Piano Roll, 5 Event List.
struct TrackPropertiesValues {
  std::string name;
  bool flag0 = false;
  bool flag1 = false;
  int track = 0;
  int action = 0;
  int transpose = 0;
};
// False on Cancel.
bool RunTrackPropertiesDialog(TrackPropertiesValues& values);
// Runs the dialog for the track and applies it in one undo group; 1 when the track was deleted.
int RunTrackProperties(CMidDoc& doc, int track, void* sender);
