// The two levels of a song's selection (selected tracks with a time range, and the selected events)
// and the operations on the selected events: moving, re-channelling, selecting whole tracks.
#include <algorithm>
#include <climits>
#include <unordered_set>
#include <vector>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/score_link_service.h"
#include "midi/model/song_edit_services.h"

namespace {

// Keeps two levels of selection in step: track flags with the range selStart to selEnd in the
// document, and the event list selection_, where an event also stores its own position.
// SelectRange and TrackRowClick settle flags and range first, then SelectEventsInRange derives
// events from them; it only adds, so old events must be cleared beforehand where a fresh selection
// is wanted. The editing methods work on a copied vector, record undo before changing an event,
// and send one notice for the whole batch.
std::vector<CMidiEvent*> SelectedEvents(CGlobalList& selection) {
  std::vector<CMidiEvent*> out;
  out.reserve(static_cast<size_t>(selection.GetCount()));
  for (ListPos p = selection.GetHeadPosition(); p;) {
    if (auto* e = static_cast<CMidiEvent*>(selection.GetNext(p, 1))) out.push_back(e);
  }
  return out;
}

// The track common to the events, 127 when they come from several.
int CommonTrack(const std::vector<CMidiEvent*>& events) {
  int track = -1;
  // Once two tracks differ the result stays kNoTrack: tracks 3, 3, 5, 3 give 3, 3, 127, 127.
  for (const CMidiEvent* e : events) track = (track == -1 || track == e->track()) ? e->track() : kNoTrack;
  return track < 0 ? kNoTrack : track;
}

void NotifyEvents(MidiDocumentCore& doc, void* sender, int code, const std::vector<CMidiEvent*>& events,
                  std::vector<RECT> extents = {}) {
  CMidiUpdateHint hint;
  hint.track = CommonTrack(events);
  hint.objects.assign(events.begin(), events.end());
  hint.extents = std::move(extents);
  doc.NotifyViews(sender, code, &hint);
}

bool ChannelInMask(const CMidiEvent* e, uint32_t mask) {
  if (!mask) return true;
  const int channel = e->GetChannel();
  // Channels above 15 share bit 16, while channel 9 tests bit 9. A mask of 0 lets everything
  // through.
  return (mask >> (channel > 15 ? 16 : channel)) & 1;
}

// The note-ons of the selected notes, each once, in selection order.
std::vector<CNoteEvent*> SelectedNotes(CGlobalList& selection) {
  std::vector<CNoteEvent*> notes;
  std::unordered_set<CNoteEvent*> seen;
  for (CMidiEvent* e : SelectedEvents(selection)) {
    CNoteEvent* n = AsNoteEvent(e);
    if (!n) continue;
    CNoteEvent* on = n->IsNoteOn() ? n : AsNoteEvent(n->GetPartner());
    // A note selected at both ends arrives here twice and is kept once. Notes without a partner
    // are dropped, because MoveSelection uses the partner without testing it.
    if (!on || !on->GetPartner() || !seen.insert(on).second) continue;
    notes.push_back(on);
  }
  return notes;
}

// The nearest grid step after `from`, counted from `from`, at least one step on.
int32_t SnapFrom(int32_t time, int32_t from, int32_t step) {
  if (step <= 0) return time;
  // Adding half a step rounds to the nearest one. From 960 with step 240, time 1330 gives (370 +
  // 120) / 240 = 2 and so 1440; time 1000 gives 0, raised to 1, and so 1200.
  const int64_t steps = std::max<int64_t>(1, (int64_t{time} - from + step / 2) / step);
  return static_cast<int32_t>(std::min<int64_t>(from + steps * step, kLatestEventTime));
}

// The selected flag of a track, without the redraw that CMidiTrack::SetSelected asks for.
void SetTrackFlag(CMidiTrack* t, bool on) {
  t->set_flags(on ? (t->flags() | CMidiTrack::kSelected) : (t->flags() & ~CMidiTrack::kSelected));
}

}  // namespace

int CMidiSequence::DeselectAll(bool, void* sender) {
  if (selection_.IsEmpty()) return 1;
  // Copied before the list is emptied, because the notice names the events that have just lost
  // their selection.
  std::vector<CMidiEvent*> events = SelectedEvents(selection_);
  while (auto* e = static_cast<CMidiEvent*>(selection_.RemoveTail())) e->set_selection_position(0);
  if (MidiDocumentCore* doc = CurrentMidDoc()) NotifyEvents(*doc, sender, kUpdateSelection, events);
  return 1;
}

int CMidiSequence::RemoveFromSelection(CMidiEvent* event) {
  // The stored position must still hold this very event; otherwise nothing is removed and the
  // result is 0.
  if (!event || !event->selection_position() || selection_.GetAt(event->selection_position()) != event) return 0;
  selection_.RemoveAt(event->selection_position());
  event->set_selection_position(0);
  return 1;
}

void CMidiSequence::ResetSelection(bool notify, void* sender) {
  // The range collapses onto its start first, so views that hear of the deselection already find
  // it empty.
  if (MidiDocumentCore* doc = CurrentMidDoc()) doc->selEnd = doc->selStart;
  if (notify) DeselectAll(false, sender);
  else DeselectAll();
}

void CMidiSequence::GetSelectionSpan(int32_t* start, int32_t* end) {
  // An empty selection leaves INT_MAX and 0, so a start greater than the end means that nothing
  // was found.
  int32_t first = INT_MAX, last = 0;
  for (CMidiEvent* e : SelectedEvents(selection_)) {
    const bool paired = e->IsNote() && e->GetPartner();
    const int32_t t = e->GetTime();
    // A paired note-off does not count for the start, nor a paired note-on for the end; other
    // events count for both. A controller at 100 with a note from 480 to 960 gives 100 and 960.
    if (!(paired && e->IsNoteOff())) first = std::min(first, t);
    if (!(paired && e->IsNoteOn())) last = std::max(last, t);
  }
  if (start) *start = first;
  if (end) *end = last;
}

int CMidiSequence::MoveSelection(bool notify, void* sender, int32_t dt, int dp, bool snap) {
  std::vector<CNoteEvent*> notes = SelectedNotes(selection_);
  if (notes.empty()) return 0;
  MidiDocumentCore* doc = CurrentMidDoc();
  // The group keeps its intervals: the pitch step stops where a note would leave 0..127.
  int low = 127, high = 0;
  for (CNoteEvent* on : notes) {
    low = std::min(low, on->GetPitch());
    high = std::max(high, on->GetPitch());
  }
  // Notes at 60 and 120 with dp 12 allow only 127 - 120 = 7, so both rise by 7.
  dp = std::clamp(dp, -low, 127 - high);
  BeginMidiUndoGroup(nullptr, 0);
  int32_t earliest = INT_MAX;
  bool timeMoved = false;
  std::vector<CMidiEvent*> moved;
  std::vector<RECT> extents;
  for (CNoteEvent* on : notes) {
    auto* off = static_cast<CNoteEvent*>(on->GetPartner());
    const int32_t oldOn = on->GetTime(), oldOff = off->GetTime();
    // Summed in 64 bits so that a large dt cannot overflow. Each end is clamped by itself, so a
    // note pushed against a limit gets shorter: 100 to 580 moved by -300 becomes 0 to 280.
    int32_t newOn = static_cast<int32_t>(std::clamp<int64_t>(int64_t{oldOn} + dt, 0, kLatestEventTime));
    int32_t newOff = static_cast<int32_t>(std::clamp<int64_t>(int64_t{oldOff} + dt, 0, kLatestEventTime));
    if (snap && doc && doc->snapOn && doc->snapStep > 0) {
      newOn = doc->SnapToGrid(newOn);
      // The end is measured in steps from the snapped start, not from the grid origin, which keeps
      // the note at least one step long below the latest time.
      newOff = SnapFrom(newOff, newOn, doc->snapStep);
    }
    // Taken before the skip below, so notes that stay where they are count as well.
    earliest = std::min(earliest, newOn);
    const bool timeChanged = newOn != oldOn || newOff != oldOff;
    if (!timeChanged && dp == 0) continue;
    // Read before the note changes: this is the old area, which views must clear.
    const RECT extent = on->GetTimeSpan();
    if (extent.left != extent.right || extent.top != extent.bottom) extents.push_back(extent);
    // Both ends are recorded while they still hold their old time and pitch.
    on->RecordUndoChange(nullptr);
    off->RecordUndoChange(nullptr);
    if (timeChanged) {
      on->SetTime(newOn);
      off->SetTime(newOff);
    }
    if (dp) {
      on->SetPitch(on->GetPitch() + dp);
      off->SetPitch(off->GetPitch() + dp);
    }
    moved.push_back(on);
    moved.push_back(off);
    if (timeChanged) {
      timeMoved = true;
      if (CMidiTrack* t = on->GetTrack()) {
        // Reordering waits until both ends have their new times. The positions are read again for
        // each call, since the previous one may have moved the event.
        t->ReorderEvent(on->list_position());
        t->ReorderEvent(off->list_position());
        t->MergeOverlappingNotes(on->list_position(), sender);
      }
    }
  }
  EndMidiUndoGroup(nullptr, 0);
  // Equal ends turn the range into a cursor at the earliest start and clear the track flags;
  // selection_ is not emptied by this.
  if (earliest != INT_MAX) SelectRange(earliest, earliest, nullptr, kKindAll);
  if (doc) {
    if (notify && !moved.empty())
      NotifyEvents(*doc, sender, timeMoved ? kUpdateEventsMoved : kUpdateEventsChanged, moved, std::move(extents));
    doc->SetModifiedFlag(true);
  }
  return 1;
}

int CMidiSequence::SetChannelOfSelection(bool notify, void* sender, int channel) {
  std::vector<CMidiEvent*> events = SelectedEvents(selection_);
  // The channel counts from 1 here and from 0 in the events, so 10 is stored as 9.
  if (events.empty() || channel < 1 || channel > 16) return 0;
  BeginMidiUndoGroup(nullptr, 0);
  std::vector<CMidiEvent*> changed;
  std::unordered_set<CMidiEvent*> done;
  for (CMidiEvent* e : events) {
    if (e->GetChannel() > 15 || e->GetChannel() + 1 == channel) continue;
    // A paired note-off is left to its note-on, which takes the partner along in the loop below.
    if (e->IsNote() && e->IsNoteOff() && e->GetPartner()) continue;
    for (CMidiEvent* x : {e, e->GetPartner()}) {
      // Skips a missing partner, and an event already handled as the partner of another, so that
      // none is recorded for undo twice.
      if (!x || !done.insert(x).second) continue;
      x->RecordUndoChange(nullptr);
      x->SetChannel(channel - 1);
      changed.push_back(x);
    }
  }
  EndMidiUndoGroup(nullptr, 0);
  if (MidiDocumentCore* doc = CurrentMidDoc()) {
    if (notify && !changed.empty()) NotifyEvents(*doc, sender, kUpdateEventsChanged, changed);
    doc->SetModifiedFlag(true);
  }
  return 1;
}

int CMidiSequence::SelectTracks(int first, int last, uint32_t kindMask) {
  // Empties both the range and the event list. The track flags are not touched here or below.
  ResetSelection(false, nullptr);
  int count = 0;
  first = std::max(first, 0);
  last = std::min(last, TrackArraySize() - 1);
  for (int n = first; n <= last; ++n) {
    CMidiTrack* t = GetTrack(n);
    if (!t) continue;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      if (!e || (kindMask && !e->IsInKindMask(kindMask)) || e->IsSelected()) continue;
      // The qualified name calls the base class version whatever the event's own class overrides;
      // the walk reaches note-ons and note-offs separately.
      e->CMidiEvent::SetSelected(true, false, nullptr);
      ++count;
    }
  }
  MidiDocumentCore* doc = CurrentMidDoc();
  // Compared after clamping. A span of several tracks sends no notice from here.
  if (doc && first == last) {
    CMidiUpdateHint hint;
    hint.track = first;
    doc->NotifyViews(nullptr, kUpdateTracksSelected, &hint);
  }
  return count;
}

void CMidiSequence::WriteVelocitiesToScore(int track) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || !doc->linkedToScore) return;
  auto write = [](CMidiTrack* t) {
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      if (e && e->IsNote() && e->IsNoteOn()) TheScoreLinkService().WriteNoteVelocityToScore(*e, e->GetVelocity());
    }
  };
  // Track 0 is left out on both paths; -1 stands for the other tracks and the auxiliary ones.
  if (track != -1) {
    if (CMidiTrack* t = GetTrack(track); t && track != 0) write(t);
    return;
  }
  for (size_t i = 1; i < tracks_.size(); ++i)
    if (tracks_[i]) write(tracks_[i]);
  for (CMidiTrack* t : aux_)
    if (t) write(t);
}

int CMidiSequence::SelectEventsInRange(uint32_t channelMask) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || doc->selStart >= doc->selEnd) return 0;
  const int32_t start = doc->selStart, end = doc->selEnd;
  for (CMidiTrack* t : tracks_) {
    if (!t || !(t->flags() & CMidiTrack::kSelected)) continue;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      const int32_t time = e->GetTime();
      // Relies on the events being in time order. It stops only past the end, not at it, because a
      // note-off exactly at the end still completes a note.
      if (time > end) break;
      if (!ChannelInMask(e, channelMask)) continue;
      if (e->IsNote() && e->GetPartner()) {
        // A note goes through its note-off, when its note-on lies in the range too.
        if (e->IsNoteOn()) continue;
        // With a range of 0 to 480, a note from 240 to 480 is taken and one from 240 to 500 is
        // not; nor is one that began before the start.
        const int32_t on = e->GetPartner()->GetTime();
        if (time <= end && on >= start && on < end && !e->IsSelected()) e->SetSelected(true, false, nullptr);
        continue;
      }
      // Events without a partner use the half-open range, so one exactly at the end stays out.
      if (time >= start && time < end && !e->IsSelected()) e->SetSelected(true, false, nullptr);
    }
  }
  return 1;
}

int CMidiSequence::SelectRange(int32_t start, int32_t end, const MidiRangeView* view, uint32_t channelMask) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return 0;
  const int viewTrack = view && !view->HidesMarkers() && !view->DrawsNothing() ? view->ShownTrack() : kNoTrack;
  // kNoTime keeps the document's current bound; the swap below then puts the two in order.
  if (start == kNoTime) start = doc->selStart;
  if (end == kNoTime) end = doc->selEnd;
  if (end < start) std::swap(start, end);
  const int32_t oldStart = doc->selStart, oldEnd = doc->selEnd;
  // The old flags are kept because a track that loses its selection must be redrawn too.
  std::vector<bool> wasSelected(tracks_.size());
  bool any = false;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    wasSelected[i] = tracks_[i] && (tracks_[i]->flags() & CMidiTrack::kSelected);
    any = any || wasSelected[i];
  }
  if (start >= end) {
    for (CMidiTrack* t : tracks_)
      if (t) SetTrackFlag(t, false);
  } else if (!any) {
    // With no track selected, a range would catch nothing, so the view's track is selected, or
    // each existing track if the view names none.
    if (CMidiTrack* t = viewTrack != kNoTrack ? GetTrack(viewTrack) : nullptr) SetTrackFlag(t, true);
    else
      for (CMidiTrack* x : tracks_)
        if (x) SetTrackFlag(x, true);
  }
  // Stored before the call below, which reads the range from the document.
  doc->selStart = start;
  doc->selEnd = end;
  SelectEventsInRange(channelMask);
  // Areas to redraw over the whole pitch range.
  std::vector<RECT> areas;
  // Ranges that do not overlap are redrawn separately: 0 to 480 and 960 to 1440 give two areas.
  // With 240 to 960 as the new range, one area from 0 to 960 covers both.
  const bool apart = oldEnd <= start || end <= oldStart;
  if (apart) {
    if (oldStart < oldEnd) areas.push_back(RECT{oldStart, 0x7FFF, oldEnd, -0x8000});
    if (start < end) areas.push_back(RECT{start, 0x7FFF, end, -0x8000});
  } else if (std::min(start, oldStart) < std::max(end, oldEnd)) {
    areas.push_back(RECT{std::min(start, oldStart), 0x7FFF, std::max(end, oldEnd), -0x8000});
  }
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const bool now = tracks_[i] && (tracks_[i]->flags() & CMidiTrack::kSelected);
    if (!now && !wasSelected[i]) continue;
    CMidiUpdateHint hint;
    hint.track = static_cast<int>(i);
    hint.extents = areas;
    doc->NotifyViews(nullptr, kUpdateTracksSelected, &hint);
  }
  return 1;
}

void CMidiSequence::TrackRowClick(int track, int keyFlags, bool resized) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (resized || !doc) return;
  CMidiTrack* clicked = GetTrack(track);
  if (!clicked || track < 0) return;
  // This key bit toggles one row and leaves the others alone. The anchor moves only when the row
  // is switched on.
  if (keyFlags & 8) {
    const bool on = !(clicked->flags() & CMidiTrack::kSelected);
    SetTrackFlag(clicked, on);
    if (on) anchorTrack = track;
  } else if (keyFlags & 4) {
    // The anchor stays put, so spans can be redrawn from it: with anchor 2, a click on 5 selects 2
    // to 5 and a following click on 1 selects 1 to 2. If the anchor's track is gone, the clicked
    // row takes its place.
    const int anchor = GetTrack(anchorTrack) ? anchorTrack : track;
    const int lo = std::min(anchor, track), hi = std::max(anchor, track);
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (tracks_[i]) SetTrackFlag(tracks_[i], static_cast<int>(i) >= lo && static_cast<int>(i) <= hi);
  } else {
    for (CMidiTrack* t : tracks_)
      if (t) SetTrackFlag(t, t == clicked);
    anchorTrack = track;
  }
  // The flags are final by now; the old events go before those of the new tracks are added.
  DeselectAll(false, nullptr);
  bool anySelected = false;
  for (CMidiTrack* t : tracks_) anySelected = anySelected || (t && (t->flags() & CMidiTrack::kSelected));
  if (!anySelected) {
    anchorTrack = kNoTrack;
    // With no track left, the range shrinks to its start and the next span has no anchor.
    SelectRange(doc->selStart, doc->selStart, nullptr, kKindAll);
    return;
  }
  if (doc->selStart >= doc->selEnd) {
    // An empty range grows to the whole song. The end is at least 1, because SelectRange would
    // take 0 to 0 as a cursor and clear the flags just set.
    SelectRange(0, std::max<int32_t>(GetEndTime(), 1), nullptr, kKindAll);
    return;
  }
  SelectEventsInRange(kKindAll);
  for (size_t i = 0; i < tracks_.size(); ++i) {
    if (!tracks_[i] || !(tracks_[i]->flags() & CMidiTrack::kSelected)) continue;
    CMidiUpdateHint hint;
    hint.track = static_cast<int>(i);
    hint.extents.push_back(RECT{doc->selStart, 0x7FFF, doc->selEnd, -0x8000});
    doc->NotifyViews(nullptr, kUpdateTracksSelected, &hint);
  }
}
