// Moving a curve between a track and a graph pane of the controller view: filling a pane from the
// track's tempo, controller or note-velocity events, and writing it back, replacing the tempo or
// controller events or fitting the velocities of chords to the curve.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/midi_document_core.h"

class CMidiEvent;
class CMidiTrack;
class CNoteEvent;

// The point list of a graph pane, as the transfer uses it (the controller view's pane implements it).
class GraphPointPane {
 public:
  virtual ~GraphPointPane() = default;
  // False when the point could not be added.
  virtual bool AddUserPoint(int32_t time, int value) = 0;
  virtual int CountUserPoints() const = 0;
  // From index -1: the next live point after `index` (moved on), its time rounded to a tick; false
  // after the last one.
  virtual bool GetNextUserPoint(int& index, int32_t& time, int& value) const = 0;
  // The curve's value at a time.
  virtual int ValueAt(int32_t time) const = 0;
};

// Graph kinds: any other value is a controller number.
constexpr int kGraphVelocity = 255;
constexpr int kGraphTempo = 254;

// The hint of update 29: the events concerned with a flag each (0 removed, 1 inserted), or the
// changed notes with their old rectangles, and the pane that sent the change.
struct CGraphUpdateHint : CMidiUpdateHint {
  std::vector<uint8_t> flags;
  const GraphPointPane* sender = nullptr;
  int channel = 0;
  int kind = 0;
};

// Beats of the time signature's denominator note (power p) and quarter notes a minute.
int32_t TempoValueOfQuarters(int32_t quarters, int power);
// Microseconds a quarter for a pane value (beats of the denominator note), within 4..600 quarters.
uint32_t TempoOfGraphValue(int value, int power);

void FillGraph(const CMidiTrack& track, GraphPointPane& pane, int channel, int kind);
int CountGraphEvents(const CMidiTrack& track, int channel, int kind);
// Takes the tempo (254) or controller events out of the track without freeing them; `out` gets
// them with whether an undo record keeps each.
int RemoveGraphEvents(CMidiTrack& track, int channel, int kind, std::vector<CMidiEvent*>* out,
                      std::vector<bool>* keptByUndo);
// One event a live point: a tempo (controller -2) or a control change of the channel.
int InsertGraphEvents(CMidiTrack& track, const GraphPointPane& pane, int controller, int channel,
                      std::vector<CMidiEvent*>* out, CMidiSequence& sequence);
// Replaces the track's tempo or controller events by the pane's points (nothing for velocity).
// False when nothing changed.
bool ApplyGraph(CMidiTrack& track, const GraphPointPane& pane, int channel, int kind, CMidiSequence& sequence,
                const GraphPointPane* sender = nullptr);
// Sets the note velocities of the track from the pane's curve, chord by chord.
bool ApplyVelocityGraph(CMidiTrack& track, const GraphPointPane& pane, int kind, const GraphPointPane* sender = nullptr);
// Makes the velocities of a chord follow a target (their rounded mean reaches it); the velocities
// come back in `velocities`, each within 1..127.
void FitChordVelocities(int target, std::vector<int>& velocities);
// One note's velocity with undo (the note-off follows it); its old rectangle goes to `extents`.
bool SetNoteVelocity(CNoteEvent& on, int velocity, std::vector<CMidiObject*>& changed, std::vector<RECT>& extents);
