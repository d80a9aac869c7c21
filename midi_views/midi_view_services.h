// What the MIDI views call: the drawing of the song (a view draws with the song drawing unless it is
// given another), the dialogs and messages of the views, and the view of each kind.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/win_types.h"

class CMidDC;
class CMidDoc;
class CMidView;
class View;

// Draws a song into a view's context.
class MidiDrawingService {
 public:
  virtual ~MidiDrawingService() = default;
  // `update` is the logical rectangle to draw; the context's extent rectangles hold the areas.
  virtual void DrawRuler(CMidView& view, CMidDC& dc, const RECT& update) = 0;
  virtual void DrawGrid(CMidView& view, CMidDC& dc, const RECT& update) = 0;
  // Track 127 in a view of all tracks: every track in its own band.
  virtual void DrawTrackEvents(CMidView& view, CMidDC& dc, int track, const RECT& update) = 0;
};

// The New View choice: kind 0 piano roll, 1 event list, 2 overview, 3 karaoke; a track number (-1
// none; a number no track has stands for a new track).
struct NewViewChoice {
  int kind = 0;
  int track = -1;
  CMidDoc* doc = nullptr;
  // Offer a new track and keep the kind.
  bool newTrackOption = false;
};

// The Set MIDI Play Range choice, in measure numbers as shown.
struct PlayRangeChoice {
  int firstMeasure = 1, lastMeasure = 1;
  int from = 1, to = 1;
  bool loop = false;
  bool wholePiece = false;
};

// The New View dialog with its preset; the track number becomes the dialog's track row (its place
// among the existing tracks; the track count stands for a new track) and back. False on Cancel.
bool RunNewViewDialog(NewViewChoice& choice);
// The Set MIDI Play Range dialog; false on Cancel.
bool RunPlayRangeDialog(PlayRangeChoice& choice);
// A message box with its caption (an empty caption: the program title).
void ShowMidiViewMessage(const QString& text, const QString& caption);

// Makes the view of a frame: class 1 piano roll, 2 event list, 3 overview, 4 karaoke, 5 the
// controller view under a piano roll: the event list, the overview, the karaoke and the controller
// view of their own, the family view for the piano roll; null for another class.
View* NewMidiView(int viewClass);
