// The song's drawing in the MIDI views: a track's events in layers (the display channel on top) in
// the colours of their voices, program-change markers with their trackers, and the drawing service
// the views call for ruler, grid and events.
#pragma once

#include <cstdint>

#include "midi_views/mid_tracker.h"
#include "midi_views/midi_view_services.h"
#include "platform/win_types.h"

class CMidDC;
class CMidView;
class CMidiEvent;
class CMidiTrack;
class CProgramChangeEvent;
class CScoreNoteEvent;

// The layer an event is drawn in: 0 not drawn, 1 notes and markers, 3 those of the display
// channel (0-15; score notes count as channel 0).
int DrawLayer(const CMidiEvent& event, int displayChannel);

// Draws the track's events that meet `visible` (logical) in layers and keeps their trackers in
// `trackers` (none: drawing only).
void DrawTrack(CMidView& view, CMidDC& dc, CMidiTrack& track, TrackerList* trackers, const RECT& visible);
// Draws one event as a pass over its track would, without a tracker (a recorded event at once).
void DrawEventAlone(CMidView& view, CMidDC& dc, CMidiEvent& event, const RECT& visible);

// The mark glyph of a score note with the mark flag (piano roll, overview and karaoke view): the music
// font's character 0x8B centred over the span the next score note gives, as high as that span is
// wide or a key row is high, whichever is less, in the vertical middle of `visible`.
void DrawScoreNoteMark(CMidView& view, CMidDC& dc, const CScoreNoteEvent& note, const RECT& visible);

// The marker box of a program change: from the lower end of the view's logical window up an eighth
// of it, centred on the event's time, as wide in ticks as its height in pixels (at least 2, even).
RECT ProgramChangeBox(const CMidDC& dc, const CMidiEvent& event);
// Draws the marker (the caller stops at the first event past the right edge: the result is
// whether the event lies before it).
bool DrawProgramChange(CMidView& view, CMidDC& dc, TrackerList* trackers, CMidiEvent& event, const RECT& visible,
                       bool paint);

class CProgramChangeTracker : public CMidTracker {
 public:
  static constexpr uint32_t kId = 3;
  explicit CProgramChangeTracker(CMidView* view) : CMidTracker(view) {}
  int OnMouseMove(CMidView* view, unsigned buttons, int x, int y, int handle) override;
  int OnButtonDown(CMidView* view, unsigned buttons, int x, int y, int forcedHandle) override;
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnLeftDoubleClick(CMidView* view, unsigned buttons, int x, int y) override;
};

// The Program Change dialog: the event's values in and out; false on Cancel.
struct ProgramChangeValues {
  int32_t time = 0;
  int channel = 1;  // 1-16
  int program = 0;
  int track = 0;
};
bool RunMarkerProgramDialog(ProgramChangeValues& values);
// Writes the dialog's answer into the event (one undo group, put back in time order): 0 unchanged,
// else the view update sent (20 moved, 19 changed).
int ApplyProgramChange(CMidiEvent& event, const ProgramChangeValues& values, void* sender);

// The real drawing of the views.
class SongDrawing : public MidiDrawingService {
 public:
  void DrawRuler(CMidView& view, CMidDC& dc, const RECT& update) override;
  void DrawGrid(CMidView& view, CMidDC& dc, const RECT& update) override;
  void DrawTrackEvents(CMidView& view, CMidDC& dc, int track, const RECT& update) override;
};
// The song drawing every view starts with.
MidiDrawingService& TheSongDrawing();
