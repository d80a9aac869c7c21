// The program's dialogs of the MIDI views: the New View dialog of a document's views and the Set
// MIDI Play Range dialog of its graphical views.
#pragma once

#include "midi_views/midi_view_services.h"

class ProgramMidiViewDialogs : public MidiViewDialogs {
 public:
  // The New View dialog on the choice's document; the track number becomes the dialog's track row
  // (its place among the existing tracks; the track count stands for a new track) and back.
  bool ChooseNewView(NewViewChoice& choice) override;
  bool ChoosePlayRange(PlayRangeChoice& choice) override;
};
ProgramMidiViewDialogs& TheProgramMidiViewDialogs();
