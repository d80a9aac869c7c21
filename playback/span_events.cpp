/*
 * Puts hairpin ends, dynamic marks and lyrics into a staff's track and makes the loudness of the
 * notes follow them. Each insert looks up the partner document and track, holds a ScoreBusyGuard
 * while it edits, and lets PlaceAnchored turn an offset from a measure event into a track time. A
 * hairpin arrives as two calls in either order, and shaping waits until the second links both
 * ends. ClearVoiceDynamics applies the spans found in a measure once more after its notes are in.
 */
#include "playback/span_events.h"

#include <algorithm>
#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/score_event_kinds.h"
#include "playback/busy_guard.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/output_events.h"

namespace {

// kSoftLevel is also the test when a missing level is filled in: a partner at exactly 50 gets 105
// opposite it, a partner at any other level gets 50.
constexpr int kSoftLevel = 50, kLoudLevel = 105;

// Places an event at `time` ticks after the anchor and hangs it on the anchor; its event.
CMidiEvent* PlaceAnchored(CMidiTrack* track, CScoreNoteEvent* anchor, CMidiEvent& e, int32_t time) {
  // Without an anchor the offset counts from tick 0. A negative offset may reach before the anchor
  // but not before the track start: anchor 480 with -600 gives 0.
  e.set_delta(std::max(0, (anchor ? anchor->GetTime() : 0) + time));
  const ListPos pos = e.InsertIntoTrackAtTime(track);
  CMidiEvent* placed = pos && pos != kListEnd ? track->GetEventAt(pos) : nullptr;
  if (placed && anchor) placed->SetPrevEvent(anchor, false, true);
  return placed;
}

}  // namespace

// Bit 0 is tested first, so a direction of 3 counts as a crescendo: 50 at the start, 105 at the
// end.
int HairpinDefaultLevel(bool start, int direction) {
  if (direction & 1) return start ? kSoftLevel : kLoudLevel;
  if (direction & 2) return start ? kLoudLevel : kSoftLevel;
  return 0;
}

int InsertHairpinEvents(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int voice, bool start,
                        uint16_t identifier, int level, int32_t time) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  CHairpinEvent e(start, voice & 3, kListEnd, std::clamp(level, 0, 127));
  e.set_identifier(identifier);
  CHairpinEvent* placed = AsHairpinEvent(PlaceAnchored(track, MeasureEventAt(*doc, part, staff, anchor), e, time));
  if (!placed) return 0;
  // The other end of the same hairpin, when it is already there.
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p)) {
    CHairpinEvent* other = AsHairpinEvent(track->GetEventAt(p));
    if (!other || other == placed || other->GetPartner() || other->IsSpanStart() == start ||
        other->identifier() != identifier || other->GetDynamicsVoice() != placed->GetDynamicsVoice())
      continue;
    // With no level on either side the pair becomes a crescendo whichever end came first: a placed
    // start takes 50 and the other end then 105, a placed end takes 105 and the other 50.
    if (placed->level() == 0 && other->level() == 0) {
      placed->set_level(start ? kSoftLevel : kLoudLevel);
    } else if (placed->level() == 0) {
      placed->set_level(other->level() == kSoftLevel ? kLoudLevel : kSoftLevel);
    }
    if (other->level() == 0) other->set_level(placed->level() == kSoftLevel ? kLoudLevel : kSoftLevel);
    placed->SetPartner(other);
    other->SetPartner(placed);
    placed->set_partner_position(other->list_position());
    other->set_partner_position(placed->list_position());
    (start ? placed : other)->ApplyDynamics(placed->GetDynamicsVoice(), false);
    break;
  }
  return 1;
}

int InsertDynamicWordEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int startValue,
                           int endValue, int32_t time, int32_t endTime) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  // The mark stores a duration, not an end time: 480 to 1440 gives 960, and an end before the
  // start gives 0.
  CDynamicMarkEvent e(std::clamp(startValue, 0, 127), std::clamp(endValue, 0, 127), std::max(endTime - time, 0));
  CDynamicMarkEvent* placed = AsDynamicMarkEvent(PlaceAnchored(track, MeasureEventAt(*doc, part, staff, anchor), e, time));
  if (!placed) return 0;
  placed->ApplyDynamics(0, false);
  return 1;
}

int InsertLyricEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int record, int anchor, int32_t time,
                     const std::string& text) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  if (!track) return 0;
  ScoreBusyGuard busy(*doc);
  // Asked before the insertion, so the answer describes the track without the new syllable.
  const bool first = !track->HasLyrics();
  CMetaEvent lyric(kMetaLyric, static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
  CMidiEvent* placed = PlaceAnchored(track, MeasureEventAt(*doc, part, staff, anchor), lyric, time);
  if (!placed) return 0;
  // Score following finds the syllable's column by this position.
  placed->SetScorePosition(static_cast<uint16_t>(record));
  if (first) {
    // Players look for a lyric at the track start to know that the track sings.
    CMetaEvent empty(kMetaLyric, 0, nullptr);
    empty.set_delta(0);
    empty.InsertIntoTrackAtTime(track);
  }
  doc->SetModifiedFlag(true);
  return 1;
}

int ClearVoiceDynamics(ScoreStore* store, ScoreHeader* header, int part, int staff, int from, int to, int voice) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CMidiTrack* track = doc ? StaffTrack(*doc, part, staff) : nullptr;
  CScoreNoteEvent* first = doc ? MeasureEventAt(*doc, part, staff, from) : nullptr;
  if (!track || !first) return 0;
  ScoreBusyGuard busy(*doc);
  const CScoreNoteEvent* last = to ? MeasureEventAt(*doc, part, staff, to) : first->next_score_note();
  std::vector<CMidiEvent*> spans;
  for (ListPos p = track->events().NextIndex(first->list_position()); p; p = track->events().NextIndex(p)) {
    CMidiEvent* e = track->GetEventAt(p);
    if (!e || e == last || e->IsEndOfTrack()) break;
    CHairpinEvent* h = AsHairpinEvent(e);
    if (h && h->GetPartner() && h->GetDynamicsVoice() == (voice & 3)) {
      // A hairpin reaching in from an earlier measure shapes from its start.
      CMidiEvent* start = h->IsSpanStart() ? h : h->GetPartner();
      // A hairpin with both ends in the measure is met twice but must be listed once.
      if (std::find(spans.begin(), spans.end(), start) == spans.end()) spans.push_back(start);
    } else if (voice == 0 && AsDynamicMarkEvent(e)) {
      // Marks are not tied to a voice here, so just the pass for voice 0 takes them; running
      // voices 0 to 3 in turn applies them once.
      spans.push_back(e);
    }
  }
  // Shaping starts after the walk is over, so the list is not being stepped through while
  // ApplyDynamics works on the track.
  for (CMidiEvent* e : spans) {
    if (CHairpinEvent* h = AsHairpinEvent(e)) h->ApplyDynamics(h->GetDynamicsVoice(), false);
    else if (CDynamicMarkEvent* m = AsDynamicMarkEvent(e)) m->ApplyDynamics(0, false);
  }
  return 1;
}
