// Lookups and clean-ups over the measure events of one staff's track: the measures of a system,
// the state a neighbouring staff carries at a time, the measure that opens with grace notes.
#pragma once

#include <cstdint>

struct MeasureEventState;
struct ScoreHeader;
struct ScoreStore;

// Where a system's measure events stand in a staff's track: the last one before it, its first and
// last, the first after it (list positions, 0 for none), and the time where it begins.
struct SystemEventRun {
  int before = 0, first = 0, last = 0, after = 0;
  int32_t time = 0;
};
// Finds the system's measure events of the staff (and with `twin` of the part's score track);
// with `remove` they leave the tracks with the events rendered between them. 0 without a track.
int DeleteStaffSystemEvents(ScoreStore* store, ScoreHeader* header, int part, int staff, int scoreStaff, int page,
                            int system, bool remove, bool twin, SystemEventRun* run);
// Clef and key in force in the neighbour staff's track at a time (the state its measure event
// there carries); 0 when that staff has no measure there.
int GetNeighbourStaffState(ScoreStore* store, ScoreHeader* header, int part, int neighbourStaff, int32_t time,
                           int* clef, int* key);
// The track of the staff exists; the voice's index in it (its notes carry the voice), -1 without.
int EnsureTrackVoice(ScoreStore* store, ScoreHeader* header, int part, int staff, int voice);
// The state at the end of the system before the one the measure event at `position` opens: the
// state of the staff's previous measure event when that one belongs to another system; 0 when
// there is none (the staff's first system).
int GetPreviousSystemState(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                           MeasureEventState* state);
// The measure event that opens the measure after the position (the position itself, or after a
// system's end the next system's start) when it has the start-grace bit; 0 otherwise.
int FindGraceStartEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position);
