/*
 * Carries values between a track's events and the points of a graph pane. `FillGraph` reads tempo,
 * controller or velocity values into points; `ApplyGraph` goes the other way by replacing all
 * matching events with new ones made from the points. Velocities belong to notes and cannot be
 * replaced like that, so `ApplyVelocityGraph` changes the notes in place, one chord at a time.
 * Both apply functions wrap their edits in one undo group and tell the views through a hint before
 * that group closes.
 */
#include "midi/model/controller_graph_transfer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/score_link_service.h"

namespace {

// Bounds in quarters a minute. At 4 a quarter lasts 15,000,000 microseconds, which still fits the
// three bytes of a tempo event (at most 16,777,215); at 3 it would be 20,000,000 and would not.
constexpr int32_t kFewestQuarters = 4, kMostQuarters = 600;

// A tempo event matches whatever the channel is, while a controller has to match both channel and
// number. Velocity is not handled here, so callers deal with that kind first.
bool IsGraphEvent(const CMidiEvent& e, int channel, int kind) {
  if (kind == kGraphTempo) {
    auto* meta = AsMetaEvent(const_cast<CMidiEvent*>(&e));
    return meta && meta->IsMetaType(kMetaTempo);
  }
  return AsControlChange(const_cast<CMidiEvent*>(&e)) && e.GetChannel() == channel && e.IsController(kind);
}

int CurrentPower() {
  // The time signature's lower number as a power of two: 2 is a quarter, 3 an eighth. Without a
  // document, quarters are assumed.
  const MidiDocumentCore* doc = CurrentMidDoc();
  return doc ? std::clamp<int>(doc->timeSigPowerCurrent, 0, 6) : 2;
}

// Takes an event out of its track as RemoveFromTrack does, without freeing it.
bool TakeOut(CMidiEvent& e, CMidiTrack& track) {
  // Recorded first, while the event is still in its track. True means an undo record now keeps the
  // event, and the caller must not free it.
  const bool kept = e.RecordUndoDelete(nullptr) != nullptr;
  e.SetSelected(false, false, nullptr);
  e.RemoveChannelUse(&track);
  track.events().RemoveAt(e.list_position());
  e.CMidiObject::DetachTrackers();
  return kept;
}

}  // namespace

// Converts quarters a minute into beats of the current time signature: 120 quarters are 240
// eighths (power 3) or 60 halves (power 1). The shift is done in 64 bits so a large value is
// capped instead of overflowing.
int32_t TempoValueOfQuarters(int32_t quarters, int power) {
  power = std::clamp(power, 0, 6);
  const int64_t v = power >= 2 ? int64_t{quarters} << (power - 2) : int64_t{quarters} >> (2 - power);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

// The inverse of `TempoValueOfQuarters`, ending in microseconds a quarter: 240 at power 3 is 120
// quarters, or 500,000. A value of 0 is raised to the lower bound, so the division never meets
// zero.
uint32_t TempoOfGraphValue(int value, int power) {
  power = std::clamp(power, 0, 6);
  // Quarters a minute = value x 4 / 2^power, kept within what three bytes and a rate can say.
  const double quarters = std::clamp(double(value) * 4.0 / double(1 << power), double(kFewestQuarters),
                                     double(kMostQuarters));
  return static_cast<uint32_t>(std::lround(60000000.0 / quarters));
}

// For velocities, all notes that start at one time give a single point with their mean. This
// depends on the list being in time order, since a group ends as soon as the time changes.
void FillGraph(const CMidiTrack& track, GraphPointPane& pane, int channel, int kind) {
  const CGlobalList& events = track.events();
  const int power = CurrentPower();
  int32_t groupTime = 0;
  int sum = 0, count = 0;
  for (ListPos p = events.GetHeadPosition(); p; p = events.NextIndex(p)) {
    const CMidiEvent* e = track.GetEventAt(p);
    if (!e) continue;
    if (kind == kGraphVelocity) {
      if (!e->IsNote() || !e->IsNoteOn()) continue;
      if (count > 0 && e->GetTime() != groupTime) {
        // Adding half the count rounds to the nearest: 60 and 65 give (125 + 1) / 2 = 63.
        pane.AddUserPoint(groupTime, (sum + count / 2) / count);
        sum = count = 0;
      }
      groupTime = e->GetTime();
      sum += e->GetVelocity();
      ++count;
    } else if (IsGraphEvent(*e, channel, kind)) {
      int32_t value = e->GetColumnValue(5);
      if (value == CMidiEvent::kColumnNoValue) continue;
      if (kind == kGraphTempo) value = TempoValueOfQuarters(value, power);
      pane.AddUserPoint(e->GetTime(), value);
    }
  }
  // The last group has no later note to close it, so it is written here.
  if (kind == kGraphVelocity && count > 0) pane.AddUserPoint(groupTime, (sum + count / 2) / count);
}

int CountGraphEvents(const CMidiTrack& track, int channel, int kind) {
  // Velocities are not events of their own, so there is nothing to count or, in
  // `RemoveGraphEvents`, to take out.
  if (kind == kGraphVelocity) return 0;
  int n = 0;
  const CGlobalList& events = track.events();
  for (ListPos p = events.GetHeadPosition(); p; p = events.NextIndex(p))
    if (const CMidiEvent* e = track.GetEventAt(p); e && IsGraphEvent(*e, channel, kind)) ++n;
  return n;
}

// With `out`, the removed events are handed to the caller, who needs `keptByUndo` to know which of
// them to free; the two lists run in parallel. Without `out`, events that no undo record keeps are
// freed here.
int RemoveGraphEvents(CMidiTrack& track, int channel, int kind, std::vector<CMidiEvent*>* out,
                      std::vector<bool>* keptByUndo) {
  if (kind == kGraphVelocity) return 0;
  // Collected first and removed afterwards, because taking an event out would pull the list
  // position from under the loop.
  std::vector<CMidiEvent*> doomed;
  const CGlobalList& events = track.events();
  for (ListPos p = events.GetHeadPosition(); p; p = events.NextIndex(p))
    if (CMidiEvent* e = track.GetEventAt(p); e && IsGraphEvent(*e, channel, kind)) doomed.push_back(e);
  for (CMidiEvent* e : doomed) {
    const bool kept = TakeOut(*e, track);
    if (out) out->push_back(e);
    if (keptByUndo) keptByUndo->push_back(kept);
    if (!out && !kept) e->Free();
  }
  return static_cast<int>(doomed.size());
}

// Makes one event from each point and returns how many ended up in a track. Controller -2 stands
// for tempo, and those events go to track 0 whatever `track` is.
int InsertGraphEvents(CMidiTrack& track, const GraphPointPane& pane, int controller, int channel,
                      std::vector<CMidiEvent*>* out, CMidiSequence& sequence) {
  const int power = CurrentPower();
  int n = 0, index = -1, value = 0;
  int32_t time = 0;
  while (pane.GetNextUserPoint(index, time, value)) {
    time = std::clamp<int32_t>(time, 0, kLatestEventTime);
    CMidiEvent* live = nullptr;
    if (controller == -2) {
      const ListPos pos = sequence.SetTempo(TempoOfGraphValue(value, power), time, true, true, 0, false);
      CMidiTrack* t0 = sequence.GetTrack(0);
      live = pos && pos != kListEnd && t0 ? t0->GetEventAt(pos) : nullptr;
    } else {
      // Only a local template: the merge returns the position of the event in the track, and it is
      // that event which gets the undo record and goes to `out`.
      CControlChangeEvent e(channel, controller, std::clamp(value, 0, 127));
      e.set_delta(time);
      MidiMergeRecord m;
      m.track = &track;
      m.forward = false;
      const ListPos pos = e.MergeIntoTrack(m);
      live = pos ? track.GetEventAt(pos) : nullptr;
      if (live) live->RecordUndoInsert(nullptr);
    }
    // A point that produced no event is skipped, so the result can be smaller than the number of
    // points.
    if (!live) continue;
    if (out) out->push_back(live);
    ++n;
  }
  return n;
}

bool ApplyGraph(CMidiTrack& track, const GraphPointPane& pane, int channel, int kind, CMidiSequence& sequence,
                const GraphPointPane* sender) {
  if (kind == kGraphVelocity) return false;
  MidiDocumentCore* doc = CurrentMidDoc();
  // Opened before the early returns, so each of them has to close the group again.
  BeginMidiUndoGroup(nullptr, 0);
  const int points = pane.CountUserPoints();
  const int existing = CountGraphEvents(track, channel, kind);
  if (points == 0 && existing == 0) {
    EndMidiUndoGroup(nullptr, 0);
    return false;
  }
  CGraphUpdateHint hint;
  std::vector<bool> kept;
  // The lists are given their full size before the track is touched, so running out of memory here
  // leaves the track unchanged.
  try {
    hint.objects.reserve(static_cast<size_t>(points) + existing);
    hint.flags.reserve(static_cast<size_t>(points) + existing);
    kept.reserve(existing);
  } catch (const std::bad_alloc&) {
    EndMidiUndoGroup(nullptr, 0);
    return false;
  }
  std::vector<CMidiEvent*> removed, inserted;
  removed.reserve(existing);
  inserted.reserve(points);
  // Removal must come before insertion: it takes every event of the kind, and would take the new
  // ones as well.
  RemoveGraphEvents(track, channel, kind, &removed, &kept);
  InsertGraphEvents(track, pane, kind == kGraphTempo ? -2 : kind, channel, &inserted, sequence);
  for (CMidiEvent* e : removed) {
    hint.objects.push_back(e);
    // Flags run parallel to the objects: 0 marks a removed event, 1 an inserted one.
    hint.flags.push_back(0);
  }
  for (CMidiEvent* e : inserted) {
    hint.objects.push_back(e);
    hint.flags.push_back(1);
  }
  hint.track = track.number();
  // The pane itself counts as the sender when no other is named.
  hint.sender = sender ? sender : &pane;
  hint.channel = channel;
  hint.kind = kind;
  if (doc) doc->NotifyViews(nullptr, kUpdateGraph, &hint);
  // The views have seen the removed events; those no undo record keeps go now, once each.
  for (size_t i = 0; i < removed.size(); ++i)
    if (!kept[i]) removed[i]->Free();
  EndMidiUndoGroup(nullptr, 0);
  if (doc) doc->SetModifiedFlag(true);
  return true;
}

// Shifts all velocities by one amount so that their rounded mean meets the target and the
// differences stay. A note pushed past 1 or 127 is fixed at that limit and the others make up for
// it. With 20 and 100 and a target of 120, the shift is 60 and the 100 would become 160; it is set
// to 127, and the other gets 2 * 120 - 127 = 113, so the mean is still 120.
void FitChordVelocities(int target, std::vector<int>& velocities) {
  const size_t count = velocities.size();
  if (count == 0) return;
  std::vector<size_t> open(count);
  for (size_t i = 0; i < count; ++i) open[i] = i;
  int64_t t = target;
  // Each pass either finishes or fixes one note, so the loop ends with one note at the latest;
  // that note simply takes the target.
  while (open.size() > 1) {
    const int64_t n = static_cast<int64_t>(open.size());
    int64_t sum = 0;
    for (size_t i : open) sum += velocities[i];
    const int64_t shift = t - (sum + n / 2) / n;
    auto low = std::min_element(open.begin(), open.end(), [&](size_t a, size_t b) { return velocities[a] < velocities[b]; });
    auto high = std::max_element(open.begin(), open.end(), [&](size_t a, size_t b) { return velocities[a] < velocities[b]; });
    if (velocities[*low] + shift >= 1 && velocities[*high] + shift <= 127) {
      for (size_t i : open) velocities[i] = static_cast<int>(velocities[i] + shift);
      return;
    }
    // The note that leaves the range takes the limit; the rest make up the mean.
    const bool below = velocities[*low] + shift < 1;
    auto leaving = below ? low : high;
    const int limit = below ? 1 : 127;
    velocities[*leaving] = limit;
    open.erase(leaving);
    // The mean the remaining notes need: the total wanted for n notes less the fixed one, divided
    // by n - 1 and rounded.
    t = (n * t + (n - 1) / 2 - limit) / (n - 1);
  }
  velocities[open.front()] = static_cast<int>(std::clamp<int64_t>(t, 1, 127));
}

bool SetNoteVelocity(CNoteEvent& on, int velocity, std::vector<CMidiObject*>& changed, std::vector<RECT>& extents) {
  // Never 0, because a MIDI note-on with velocity 0 counts as a note-off.
  velocity = std::clamp(velocity, 1, 127);
  if (on.GetVelocity() == velocity) return false;
  extents.push_back(on.GetTimeSpan());
  // Has to come before the new velocity is set, so that undo holds the old one. Unchanged notes
  // have already returned and leave no record.
  on.RecordUndoChange(nullptr);
  on.SetVelocity(velocity);
  MidiDocumentCore* doc = CurrentMidDoc();
  if (doc && doc->scoreLink.store) TheScoreLinkService().WriteNoteVelocityToScore(on, velocity);
  changed.push_back(&on);
  // The note-off keeps its own velocity: a file's note-off written as a note-on of velocity 0 would
  // otherwise be saved as a second strike that never ends.
  return true;
}

// Moves each chord's mean velocity to the graph's value at its time. Notes of 60 and 80 under a
// value of 90 have a mean of 70 and become 80 and 100. Returns false, without telling the views,
// when no note changed.
bool ApplyVelocityGraph(CMidiTrack& track, const GraphPointPane& pane, int kind, const GraphPointPane* sender) {
  MidiDocumentCore* doc = CurrentMidDoc();
  BeginMidiUndoGroup(nullptr, 0);
  CGraphUpdateHint hint;
  std::vector<CNoteEvent*> chord;
  chord.reserve(64);
  std::vector<int> velocities;
  // Handles the chord gathered so far and empties it. An empty chord is ignored, so the final call
  // also works for a track without notes.
  auto fit = [&]() {
    if (chord.empty()) return;
    velocities.clear();
    for (CNoteEvent* n : chord) velocities.push_back(n->GetVelocity());
    FitChordVelocities(pane.ValueAt(chord.front()->GetTime()), velocities);
    for (size_t i = 0; i < chord.size(); ++i) SetNoteVelocity(*chord[i], velocities[i], hint.objects, hint.extents);
    chord.clear();
  };
  const CGlobalList& events = track.events();
  for (ListPos p = events.GetHeadPosition(); p; p = events.NextIndex(p)) {
    CNoteEvent* note = AsNoteEvent(track.GetEventAt(p));
    if (!note || !note->IsNoteOn()) continue;
    // The first note at a new time closes the chord before it, which again relies on the list's
    // time order.
    if (!chord.empty() && chord.front()->GetTime() != note->GetTime()) fit();
    chord.push_back(note);
  }
  // Nothing follows the last chord to close it, so it is fitted here.
  fit();
  const bool changed = !hint.objects.empty();
  if (changed && doc) {
    hint.track = track.number();
    hint.sender = sender ? sender : &pane;
    hint.kind = kind;
    doc->NotifyViews(nullptr, kUpdateGraph, &hint);
  }
  EndMidiUndoGroup(nullptr, 0);
  if (changed && doc) doc->SetModifiedFlag(true);
  return changed;
}
