// The document-level dialogs of a MIDI document: what each is preset with and what its OK gives
// back (tests answer the real dialogs by modal script).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "midi/engine/midi_recorder.h"

class CMidDoc;
class CMidiEvent;
class MidiDocumentCore;
class View;

// The SELECT dialog. The dialog sets the tracks' selected flags itself.
struct SelectEventsChoice {
  CMidDoc* doc = nullptr;
  std::string from, to;  // the range in the time format, as shown
  int32_t fromTime = 0, toTime = 0;  // the range in ticks; the dialog's choice on OK
  int32_t songEnd = 0;
  View* view = nullptr;
  int track = 127;  // the current track (127 = none)
  // The channel filter (bits 0-15 the voices 1-16, bit 16 events without a channel).
  uint32_t kindMask = 0x1FFFF;
};

// The PASTE SPECIAL dialog.
struct PasteSpecialChoice {
  enum Mode { kNewTrack = 0, kAdd = 1, kReplace = 2, kMakeRoom = 3 };
  int mode = kNewTrack;
  bool allToTrack = false;  // "All to track:" (else "Start fromtrack:")
  int track = 0;
  int repetitions = 1;
  std::string startTime;  // in the time format, at most 40 characters
  CMidDoc* doc = nullptr;
};

// The Velocity and Duration dialog, in percent.
struct VelocityDurationChoice {
  int velocity = 100;
  int duration = 100;
  int fixed = 0;  // the anchor of the durations: 0 start, 1 centre, 2 end
};

// The Program Change dialog.
struct ProgramChangeChoice {
  int32_t time = 0;
  int channel = 0;  // 0-15
  int program = 0;
  View* view = nullptr;
  int track = 127;
  // Each channel keeps its own program while the voice changes (starting a recording).
  bool independent = false;
  // The program in effect on each channel at the time (what a voice change shows).
  std::array<int, 16> programs{};
  MidiDocumentCore* doc = nullptr;
};

// The METRONOME SETTINGS dialog.
struct MetronomeChoice {
  bool metronomeOn = true;
  bool stepOn = false;
  bool synchroOn = false;
  uint32_t port = 0;
  int channel = 9;  // 0-based
  int leadIn = 2;
  bool primaryOn = true;
  int primaryPitch = 42;
  int primaryVolume = 120;
  bool secondaryOn = true;
  int secondaryPitch = 42;
  int secondaryVolume = 90;
};


// The Midi devices dialog: input and output masks.
struct MidiDevicesChoice {
  uint32_t inputMask = 0;
  uint32_t outputMask = 0;
};

// The Create New Event dialog: the kind of event and its subtype (controller or meta type).
struct CreateEventChoice {
  enum Kind { kNoteOn, kNoteOff, kPolyPressure, kControl, kProgram, kChannelPressure, kPitchBend, kSysEx, kMeta };
  int kind = kProgram;
  int subtype = 0;
  int track = 127;
  uint32_t kindMask = 0;
};

// The document's dialogs, each true on OK.
bool RunSelectEventsDialog(SelectEventsChoice& choice);
bool RunPasteSpecialDialog(PasteSpecialChoice& choice);
bool RunVelocityDurationDialog(VelocityDurationChoice& choice);
bool RunProgramChangeDialog(ProgramChangeChoice& choice);
bool RunMetronomeDialog(MetronomeChoice& choice);
bool RunMidiDevicesDialog(MidiDevicesChoice& choice);
bool RunCreateEventDialog(CreateEventChoice& choice);
// The Event dialog of one event of a track; `owner` the view that owns the event list (its
// editors' sender of updates).
bool RunEditEventDialog(CMidDoc& doc, int track, CMidiEvent& event, void* owner);

// Where the document's engine commands go (message, value); the timing engine unless a test
// listens.
std::function<void(uint32_t, uint32_t)>& MidiEngineCommandSink();

// The snap step of a snap command (22401-22410) for a whole note; 0 for Nothing and other ids.
int32_t SnapStepOfCommand(unsigned id, int32_t wholeNote);

// The event that the event list's New makes from the dialog's choice, merged into the track in one
// undo group; none when cancelled. A new event takes the time and channel of `edited`.
CMidiEvent* CreateListEvent(CMidDoc& doc, int track, uint32_t kindMask, CMidiEvent* edited);
// The event built for a choice (the caller owns it), at time 0 on channel 0.
CMidiEvent* BuildChosenEvent(const CreateEventChoice& choice);
void RunEventDialog(CMidDoc& doc, int track, CMidiEvent& event, void* owner = nullptr);
