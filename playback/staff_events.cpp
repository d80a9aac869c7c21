/*
 * Answers questions about one staff's track by walking its chain of measure events, and can cut a
 * system out of it. Events of one system share the value Key3 gives, the score key without its low
 * byte, so a change of it between neighbours marks a system boundary. Events are named by list
 * position, with 0 for nothing found, and their states are read through GetMeasureEventState.
 */
#include "playback/staff_events.h"

#include "midi/model/midi_track.h"
#include "midi/model/score_event_kinds.h"
#include "playback/busy_guard.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/output_events.h"

namespace {

// A measure starts at the event when the next one closes it in the same system.
bool OpensMeasure(const CScoreNoteEvent* e) {
  const CScoreNoteEvent* next = e->next_score_note();
  return next && next->Key3() == e->Key3();
}

int32_t SystemKey(int staff, int page, int system) {
  CScoreNoteEvent probe;
  probe.SetScoreKey(static_cast<uint8_t>(staff), static_cast<uint8_t>(page), static_cast<uint8_t>(system), 0);
  return static_cast<int32_t>(probe.GetScoreKey());
}

void FindRun(CMidiTrack* track, int32_t key, bool remove, SystemEventRun* run) {
  SystemEventRun r;
  // The low byte is dropped so that the key can be compared with Key3, which is alike for the
  // whole system: 0x01020305 becomes 0x01020300.
  const uint32_t wanted = static_cast<uint32_t>(key) & 0xFFFFFF00u;
  bool pageOnly = false;
  for (CScoreNoteEvent* n = ScoreNoteWalkStart(track, wanted, &pageOnly); n; n = n->next_score_note()) {
    if (pageOnly && n->GetScoreKeyByte2() != static_cast<uint8_t>(wanted >> 16)) break;
    if (n->Key3() == wanted) {
      if (!r.first) r.first = static_cast<int>(n->list_position());
      r.last = static_cast<int>(n->list_position());
    }
  }
  ListPos before = 0, after = 0;
  // Comes after the walk, since with `remove` the events whose positions the walk collects are
  // taken out here.
  FindScoreNoteRun(track, key, &r.time, remove, &before, &after);
  r.before = static_cast<int>(before);
  r.after = static_cast<int>(after);
  // Those events are gone now and their positions name nothing; before and after still bracket the
  // gap.
  if (remove) r.first = r.last = 0;
  if (run) *run = r;
}

}  // namespace

int DeleteStaffSystemEvents(ScoreStore* store, ScoreHeader* header, int part, int staff, int scoreStaff, int page,
                            int system, bool remove, bool twin, SystemEventRun* run) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  FindRun(track, SystemKey(scoreStaff, page, system), remove, run);
  // The score track files the system under staff 0. Its run is not reported, and a part without
  // such a track still counts as success.
  if (twin)
    if (CMidiTrack* scoreTrack = PartScoreTrack(*doc, part)) FindRun(scoreTrack, SystemKey(0, page, system), remove, nullptr);
  return 1;
}

int GetNeighbourStaffState(ScoreStore* store, ScoreHeader* header, int part, int neighbourStaff, int32_t time,
                           int* clef, int* key) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CMidiTrack* track = doc ? StaffTrack(*doc, part, neighbourStaff) : nullptr;
  const ListPos at = track ? FindScoreNoteAtTime(track, time) : 0;
  if (!at) return 0;
  MeasureEventState state;
  if (!GetMeasureEventState(store, header, part, neighbourStaff, static_cast<int>(at), &state)) return 0;
  if (clef) *clef = state.clef;
  if (key) *key = state.key;
  return 1;
}

int EnsureTrackVoice(ScoreStore* store, ScoreHeader* header, int part, int staff, int voice) {
  return EnsureScoreTrack(store, header, part, staff) ? (voice & 3) : -1;
}

// The first event that opens a measure decides: without the grace bit the answer is 0 and later
// measures are not tried.
int FindGraceStartEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  // A system's end event opens no measure: the next system's start event opens the one after it.
  for (CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr; e; e = e->next_score_note())
    if (OpensMeasure(e)) return (e->state_byte() & kGraceStartBit) ? static_cast<int>(e->list_position()) : 0;
  return 0;
}

int GetPreviousSystemState(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                           MeasureEventState* state) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CScoreNoteEvent* e = doc ? MeasureEventAt(*doc, part, staff, position) : nullptr;
  const CScoreNoteEvent* before = e ? e->prev_score_note() : nullptr;
  // Equal keys mean the position stands inside its system, not at its start, so there is no
  // earlier system to report.
  if (!before || before->Key3() == e->Key3()) return 0;
  return GetMeasureEventState(store, header, part, staff, static_cast<int>(before->list_position()), state);
}
