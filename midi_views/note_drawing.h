// The notes of the piano roll: a note is drawn by its note-off as a box over its time span and key
// row whose height shows its velocity, and keeps a tracker with which it is selected, moved,
// stretched, copied or opened; an empty place takes a new note drawn with the mouse.
#pragma once

#include <cstdint>

#include "midi_views/mid_tracker.h"
#include "platform/win_types.h"

class CMidDC;
class CMidView;
class CMidiEvent;
class CNoteEvent;
class DcBrush;
class DcPen;

// What one pass over a track draws with.
struct NoteDrawStyle {
  const DcBrush* normal = nullptr;
  const DcBrush* selected = nullptr;
  const DcPen* pen = nullptr;
  const DcPen* selectedPen = nullptr;
};

// The open-note count of a walk over a track in time order: note-ons up to the right edge open,
// note-offs close; a walk ends at the first event past the right edge once no note is open.
struct NoteWalk {
  int open = 0;
  // Counts the event; true when the walk should go on.
  bool Count(const CMidiEvent& event, const RECT& visible);
};

// The logical box of the note that `off` ends (its tie chain's first start to its own time, at
// least a tick; the key row's centre with half the velocity above and below, at least 1). False
// for a note that is not drawn: pitch 0, no partner, or a chain link with a later link.
bool NoteBox(const CNoteEvent& off, RECT* box);

// Draws the note of `off` when it meets `visible` (nothing with `style` null: it is only placed) and
// keeps its tracker in the view's list.
void DrawNote(CMidView& view, CMidDC& dc, TrackerList* trackers, CNoteEvent& off, const RECT& visible,
              const NoteDrawStyle* style);

// A velocity taken from a drawn height: a data byte that never reads back as a note-off.
int VelocityFromHeight(int32_t height);

class CNoteTracker : public CMidTracker {
 public:
  static constexpr uint32_t kId = 3;
  static constexpr uint16_t kStyle = 0x4B;
  explicit CNoteTracker(CMidView* view) : CMidTracker(view) {}

  int MinWidth() const override { return 2; }
  int MinHeight() const override { return 2; }
  int MaxHeight() const override;
  int OnMouseMove(CMidView* view, unsigned buttons, int x, int y, int handle) override;
  int OnButtonDown(CMidView* view, unsigned buttons, int x, int y, int forcedHandle) override;
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnRightButtonUp(CMidView*, unsigned, int, int) override { return 0; }
  int OnLeftDoubleClick(CMidView* view, unsigned buttons, int x, int y) override;

  bool tieChain = false;

 protected:
  // Turns the finished drag rectangle (pixels) into the note's edit; `handle` is the drag's.
  // A new note (`newTrack` given) goes into that track on `newChannel` (0-15).
  void ApplyDrag(CMidView& view, const RECT& device, int handle, class CMidiTrack* newTrack = nullptr,
                 int newChannel = 0);
  // The key under the pointer when the drag began and the one sounding now.
  int startKey_ = -1;
  int soundingKey_ = -1;
  int grabOffset_ = 0;
  // The pixel rectangle before the drag.
  RECT before_{0, 0, 0, 0};
};

// Draws a new note into an empty place: pressed at a point, dragged to its size, made on release.
class CNewNoteTracker : public CNoteTracker {
 public:
  explicit CNewNoteTracker(CMidView* view) : CNoteTracker(view) {}
  int MinWidth() const override { return -1; }
  int MinHeight() const override { return -1; }
  // The press starts the note; false when the view has no display channel or shows all tracks.
  bool BeginNote(CMidView& view, int x, int y);
  int OnButtonDown(CMidView*, unsigned, int, int, int) override { return kNotConcerned; }
  int OnButtonUp(CMidView* view, unsigned buttons, int x, int y) override;
  int OnLeftDoubleClick(CMidView*, unsigned, int, int) override { return 0; }
};

// The Note Event dialog of a double click: the note's values in and out; false on Cancel.
struct NoteDialogValues {
  int32_t start = 0, length = 0;
  int channel = 1, pitch = 60, velocity = 120, releaseVelocity = 0;
  // The note (its note-on) and its track, whose names the pitch list shows.
  CNoteEvent* note = nullptr;
  int track = 0;
};
bool RunNoteEventDialog(NoteDialogValues& values);

// Writes the dialog's values into the note (undo, order and views as an edit); 0 when unchanged.
int ApplyNoteDialog(CNoteEvent& on, const NoteDialogValues& values, void* sender);
