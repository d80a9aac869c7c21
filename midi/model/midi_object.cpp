/*
 * Carries out the edits on events in a track: inserting, merging, retiming, selecting and removing
 * them, and recording and undoing these steps. An event holds its own track number, list position
 * and selection position, so each operation has to keep these in step with the track's list, the
 * selection list and the track's channel use counts. Recording goes through UndoTarget, which
 * picks the list, and the Undo methods use the track and positions stored in the record to reverse
 * the step. Most of this works on the current document; without one nothing is recorded and an
 * event finds no track.
 */
#include "midi/model/midi_object.h"

#include <algorithm>
#include <climits>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_undo_list.h"

// ---- CMidiBase ----

void CMidiBase::Assign(CMidiBase& source, bool freeSource) {
  // The base has nothing to copy, but it still takes over the source when asked to. Assigning an
  // object to itself must not free it.
  if (freeSource && &source != this) source.Free();
}

// The list an edit records into; a new edit of the song empties the redo list, unless `grouping`:
// the bounds of a group record no edit (an empty group leaves no trace and Redo stays possible).
static CMidiUndoList* UndoTarget(CMidiUndoList* list, MidiDocumentCore** docOut, bool grouping = false) {
  MidiDocumentCore* doc = CurrentMidDoc();
  *docOut = doc;
  // With recording off, even a list given by the caller gets nothing.
  if (!doc || !doc->undoRecording) return nullptr;
  // A given list returns before the redo list is emptied, so a caller can record into the redo
  // list itself without losing its contents.
  if (list) return list;
  if (!grouping) doc->sequence.redo().RemoveAll();
  return &doc->sequence.undo();
}

// Call this before the change, as the clone holds the state to go back to. The list keeps the
// clone; null means nothing was recorded.
CMidiBase* CMidiBase::RecordUndoChange(CMidiUndoList* list) {
  MidiDocumentCore* doc;
  CMidiUndoList* l = UndoTarget(list, &doc);
  if (!l) return nullptr;
  CMidiBase* copy = Clone();
  if (!copy) return nullptr;
  if (!l->AppendChange(copy, -1, 0, 0, 0)) {
    copy->Free();
    return nullptr;
  }
  return copy;
}

// Records the object itself, not a copy. On a non-null result the list holds it, so the caller
// must not free it; on null it is still the caller's.
CMidiBase* CMidiBase::RecordUndoDelete(CMidiUndoList* list) {
  MidiDocumentCore* doc;
  CMidiUndoList* l = UndoTarget(list, &doc);
  if (!l || !l->AppendDelete(this, -1, 0, 0, 0)) return nullptr;
  return this;
}

CMidiBase* CMidiBase::RecordUndoInsert(CMidiUndoList* list) {
  MidiDocumentCore* doc;
  CMidiUndoList* l = UndoTarget(list, &doc);
  if (!l || !l->AppendInsert(this, -1, 0, 0, 0)) return nullptr;
  return this;
}

CMidiBase* CMidiBase::RecordUndoObject(CMidiUndoList* list) {
  MidiDocumentCore* doc;
  CMidiUndoList* l = UndoTarget(list, &doc);
  if (!l) return nullptr;
  // A given list gets the object itself, the song's own undo list a clone. Only a clone may be
  // freed on failure.
  CMidiBase* o = list ? this : Clone();
  if (!o) return nullptr;
  if (!l->AppendObject(o)) {
    if (o != this) o->Free();
    return nullptr;
  }
  return o;
}

void BeginMidiUndoGroup(CMidiUndoList* list, uint16_t tag) {
  MidiDocumentCore* doc;
  if (CMidiUndoList* l = UndoTarget(list, &doc, true)) l->AppendGroupBegin(tag);
}

void EndMidiUndoGroup(CMidiUndoList* list, uint16_t tag) {
  MidiDocumentCore* doc;
  if (CMidiUndoList* l = UndoTarget(list, &doc, true)) l->AppendGroupEnd(tag);
}

// ---- CMidiObject ----

void CMidiObject::DetachTrackers() {
  // The observer is told while trackers_ is still set; the pointer is cleared only afterwards.
  if (trackers_) {
    if (MidiDocumentCore* doc = CurrentMidDoc(); doc && doc->observer()) doc->observer()->OnDetachTrackers(*this);
  }
  trackers_ = nullptr;
}

// ---- CMidiEvent ----

CMidiBase* CMidiEvent::Clone() const { return CloneMidiObject(*this); }
void CMidiEvent::Assign(CMidiBase& source, bool freeSource) { AssignMidiObject(*this, source, freeSource); }

CMidiTrack* CMidiEvent::GetTrack() const {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || track_ == kNoTrack) return nullptr;
  // The number is read as signed, so a stored 0xFE asks for track -2.
  return doc->sequence.GetTrack(static_cast<int8_t>(track_));
}

ListPos CMidiEvent::GetNextInTrack() const {
  CMidiTrack* t = GetTrack();
  return t ? t->events().NextIndex(listPos_) : 0;
}

ListPos CMidiEvent::GetPrevInTrack() const {
  CMidiTrack* t = GetTrack();
  return t ? t->events().PrevIndex(listPos_) : 0;
}

CMidiBase* CMidiEvent::GetObjectAt(int track, ListPos position) const {
  MidiDocumentCore* doc = CurrentMidDoc();
  CMidiTrack* t = doc ? doc->sequence.GetTrack(track) : nullptr;
  return t ? t->GetEventAt(position) : nullptr;
}

RECT CMidiEvent::GetTimeSpan() const {
  int32_t t = GetTime();
  return RECT{t, 0, t, 0};
}

// Walks the whole chain of previous events, so the cost grows with its length. The sum wraps at 16
// bits: 65530 + 10 gives 4.
uint16_t CMidiEvent::GetBaseScorePosition() const {
  uint16_t sum = 0;
  for (const CMidiEvent* p = prev_; p; p = p->prev_) sum = static_cast<uint16_t>(sum + p->scoreDelta_);
  return sum;
}

void CMidiEvent::SetTime(int32_t time) {
  if (time < 0) time = 0;
  // Only the distance from the base time is stored: time 600 on a base of 480 gives 120.
  delta_ = time - GetBaseTime();
  MidiDocumentCore* doc = CurrentMidDoc();
  // The song grows to hold the event but is not shortened when the event moves earlier.
  if (doc && time > doc->songLength) doc->SetSongLength(time, true);
}

void CMidiEvent::SetPrevEvent(CMidiEvent* prev, bool recordUndo, bool keepAbsolute) {
  if (prev == prev_) return;
  if (recordUndo) RecordUndoChange(nullptr);
  // Both values depend on prev_, so they must be read before it changes. An event at 600 on a base
  // of 480 has delta 120; if the new base is 500, delta becomes 100 and the time stays 600.
  // Without keepAbsolute the deltas stay and the event moves with its new base.
  const int32_t time = GetTime();
  const uint16_t score = GetScorePosition();
  prev_ = prev;
  if (keepAbsolute) {
    delta_ = time - GetBaseTime();
    SetScorePosition(score);
    MidiDocumentCore* doc = CurrentMidDoc();
    if (doc && time > doc->songLength) doc->SetSongLength(time, true);
  }
}

// A change stores a clone of the present state, an insert or delete the event itself. The event
// must be in its track's list at this point, because the positions of its neighbours are read from
// there for the undo.
CMidiBase* CMidiEvent::AddRecord(int kind, CMidiUndoList* list) {
  MidiDocumentCore* doc;
  CMidiUndoList* l = UndoTarget(list, &doc);
  if (!l) return nullptr;
  CMidiBase* object = kind == kUndoChange ? Clone() : this;
  if (!object) return nullptr;
  CMidiTrack* t = GetTrack();
  const ListPos prev = t ? t->events().PrevIndex(listPos_) : 0;
  const ListPos next = t ? t->events().NextIndex(listPos_) : 0;
  ListPos ok = 0;
  switch (kind) {
    case kUndoInsert: ok = l->AppendInsert(object, track_, listPos_, prev, next); break;
    case kUndoDelete: ok = l->AppendDelete(object, track_, listPos_, prev, next); break;
    default: ok = l->AppendChange(object, track_, listPos_, prev, next); break;
  }
  if (ok) return object;
  // Only the clone is freed; the event itself may still be in the track.
  if (object != this) object->Free();
  return nullptr;
}

CMidiBase* CMidiEvent::RecordUndoChange(CMidiUndoList* list) { return AddRecord(kUndoChange, list); }
CMidiBase* CMidiEvent::RecordUndoDelete(CMidiUndoList* list) { return AddRecord(kUndoDelete, list); }
CMidiBase* CMidiEvent::RecordUndoInsert(CMidiUndoList* list) { return AddRecord(kUndoInsert, list); }

int CMidiEvent::UndoChange(CMidiUndoRecord& record) {
  CMidiTrack* t = GetTrack();
  const bool wasSelected = IsSelected();
  // The selection entry and the channel use are taken back while the event still has its present
  // values, since the restored state may have another channel or track.
  SetSelected(false, false, nullptr);
  CMidiObject::DetachTrackers();
  RemoveChannelUse(t);
  if (record.object) Assign(*record.object, true);
  // Assign has freed the copy, so the record must not keep a pointer to it.
  record.object = nullptr;
  // The restored state may name another track, so the track is looked up again before channel use
  // is added.
  t = GetTrack();
  AddChannelUse(t);
  trackers_ = nullptr;
  // A selection position from the old state no longer counts; SetSelected gives the event a new
  // one.
  selPos_ = 0;
  if (wasSelected) SetSelected(true, false, nullptr);
  // A change of time may have moved the event in the list, so it goes back behind the neighbour it
  // had when recorded.
  if (t) t->events().MoveAfter(record.prevPosition, listPos_);
  return 1;
}

int CMidiEvent::UndoDelete(CMidiUndoRecord& record) {
  track_ = static_cast<uint8_t>(record.track);
  CMidiTrack* t = GetTrack();
  if (!t) return 0;
  // The event goes back to its old index, so that other records naming this position still find
  // it.
  if (!t->events().SetAtIndex(record.position, this)) return 0;
  listPos_ = record.position;
  AddChannelUse(t);
  // An old selection position only tells that the event was selected. It is cleared first, since
  // SetSelected does nothing for an event that counts as selected.
  const bool wasSelected = selPos_ != 0;
  selPos_ = 0;
  if (wasSelected) SetSelected(true, false, nullptr);
  t->events().MoveAfter(record.prevPosition, listPos_);
  return 1;
}

// Takes the event out of the selection, the channel counts and the list, but does not free it.
int CMidiEvent::UndoInsert(CMidiUndoRecord&) {
  CMidiTrack* t = GetTrack();
  SetSelected(false, false, nullptr);
  CMidiObject::DetachTrackers();
  RemoveChannelUse(t);
  if (t) t->events().RemoveAt(listPos_);
  return 1;
}

void CMidiEvent::DeselectAndDetach() {
  if (IsSelected()) {
    // The entry is removed only if it still holds this event; a stale position could belong to
    // another one. Unlike SetSelected, this leaves the selected range and the views alone.
    if (MidiDocumentCore* doc = CurrentMidDoc(); doc && doc->sequence.selection().GetAt(selPos_) == this)
      doc->sequence.selection().RemoveAt(selPos_);
    selPos_ = 0;
  }
  CMidiObject::DetachTrackers();
}

void CMidiEvent::SetSelected(bool select, bool notify, void* sender) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  CGlobalList& sel = doc->sequence.selection();
  if (select) {
    if (IsSelected()) return;
    ListPos pos = sel.AddTail(this);
    if (!pos) return;
    selPos_ = pos;
  } else {
    // A stale position must not remove some other event's entry.
    if (!IsSelected() || sel.GetAt(selPos_) != this) return;
    sel.RemoveAt(selPos_);
    selPos_ = 0;
  }
  if (notify) NotifyViews(kUpdateSelection, sender);
  // A range with a real length stays as it is; only an empty one is moved below.
  if (doc->selStart < doc->selEnd) return;
  // An empty selected range follows the selection.
  const int32_t t = GetTime();
  if (select) {
    // With times on the grid, selecting 960 sets the range to 960, adding 480 moves it to 480, and
    // adding 1200 leaves it there.
    if (sel.GetCount() == 1 || t < doc->selStart) doc->selStart = doc->selEnd = doc->SnapToGrid(t);
  } else if (!sel.IsEmpty() && doc->SnapToGrid(t) == doc->selStart) {
    // The event that may have set the range is gone, so the earliest one still selected takes
    // over. INT_MAX stands for none found.
    int32_t left = INT_MAX;
    sel.Lock();
    for (ListPos p = sel.GetHeadPosition(); p;) {
      auto* e = static_cast<CMidiEvent*>(sel.GetNext(p, 1));
      if (e) left = std::min(left, e->GetTime());
    }
    sel.Unlock();
    if (left != INT_MAX) doc->selStart = doc->selEnd = left;
  }
}

void CMidiEvent::Detach() {
  // The time must be read before prev_ is cleared. With no previous event, delta_ then holds the
  // absolute time, so the event keeps its place in time outside the list.
  const int32_t time = GetTime();
  trackers_ = nullptr;
  selPos_ = 0;
  prev_ = nullptr;
  delta_ = time;
  scoreDelta_ = 0;
}

void CMidiEvent::NotifyViews(int code, void* sender, const void*) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  CMidiUpdateHint hint;
  hint.track = track_;
  hint.objects.push_back(this);
  doc->NotifyViews(sender, code, &hint);
  // Selecting is not an edit, so it does not mark the document as modified.
  if (code != kUpdateSelection) doc->SetModifiedFlag(true);
}

// Returns 1 when the undo list has kept the event and 0 when it was freed, after which the caller
// must not use it. An event not found at its position in the track is freed as well.
int CMidiEvent::RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) {
  CMidiTrack* t = track ? track : GetTrack();
  if (!t || !listPos_ || t->GetEventAt(listPos_) != this) {
    Free();
    return 0;
  }
  // Recorded before the removal, because the record needs the neighbours from the list.
  const bool kept = RecordUndoDelete(nullptr) != nullptr;
  SetSelected(false, false, nullptr);
  RemoveChannelUse(t);
  t->events().RemoveAt(listPos_);
  // The views get a pointer to the event, so they are told after it has left the list but before
  // it can be freed.
  if (notify) NotifyViews(kUpdateEventsRemoved, sender);
  if (MidiDocumentCore* doc = CurrentMidDoc()) doc->SetModifiedFlag(true);
  CMidiObject::DetachTrackers();
  if (kept) return 1;
  Free();
  return 0;
}

// Only note-on events count. Each addition needs a removal made with the same channel and track,
// so remove the use before changing either and add it again afterwards.
void CMidiEvent::AddChannelUse(CMidiTrack* track) {
  if (!track) track = GetTrack();
  if (track && IsNoteOn()) track->AddChannelUse(GetChannel(), false);
}

void CMidiEvent::RemoveChannelUse(CMidiTrack* track) {
  if (!track) track = GetTrack();
  if (track && IsNoteOn()) track->RemoveChannelUse(GetChannel(), false);
}

ListPos CMidiEvent::InsertCopyIntoTrack(CMidiTrack* track, bool after, ListPos position) {
  if (!track) return 0;
  auto* copy = static_cast<CMidiEvent*>(Clone());
  if (!copy) return 0;
  copy->set_trackers(nullptr);  // the original's trackers stay with it alone
  // The qualified call skips any override in a derived class. On failure the copy belongs to
  // nobody and is freed.
  const ListPos pos = copy->CMidiEvent::AdoptIntoTrack(track, after, position);
  if (!pos) copy->Free();
  return pos;
}

ListPos CMidiEvent::AdoptIntoTrack(CMidiTrack* track, bool after, ListPos position) {
  if (!track) return 0;
  CGlobalList& list = track->events();
  // Without a real position, "after" means the head of the list and "before" means the tail.
  const bool end = position == 0 || position == kListEnd;
  ListPos pos = after ? (end ? list.AddHead(this) : list.InsertAfter(position, this))
                       : (end ? list.AddTail(this) : list.InsertBefore(position, this));
  // On failure the event is unchanged and still belongs to the caller. On success nothing is
  // recorded or announced here; that is left to the caller.
  if (!pos) return 0;
  listPos_ = pos;
  selPos_ = 0;
  track_ = static_cast<uint8_t>(track->number());
  AddChannelUse(track);
  return pos;
}

static ListPos StartOfScan(const CGlobalList& list, ListPos start, bool forward, bool inclusive) {
  if (start == 0 || start == kListEnd) return forward ? list.GetHeadPosition() : list.GetTailPosition();
  // A scan that is not inclusive starts at the neighbour of the given position.
  if (inclusive) return start;
  return forward ? list.NextIndex(start) : list.PrevIndex(start);
}

ListPos CMidiEvent::FindPosition(MidiSearchRecord& s) const {
  if (!s.track) return 0;
  const CGlobalList& list = s.track->events();
  int32_t target = s.time;
  // A negative time means no bound: the scan runs to the end, or back to time 0.
  if (target < 0) target = s.forward ? 0x7FFFFFFE : 0;
  ListPos result = 0;
  int32_t found = 0;
  for (ListPos p = StartOfScan(list, s.start, s.forward, true); p;) {
    ListPos here = p;
    auto* e = static_cast<CMidiEvent*>(list.GetNext(p, s.forward));
    if (!e) break;
    const int32_t t = e->GetTime();
    // Relies on the list being in time order. Events at the target time itself are still looked
    // at.
    if (s.forward ? t > target : t < target) break;
    if (e->Matches(*this)) {
      // Later matches replace earlier ones, so the match nearest the target wins. Scanning forward
      // to 480 with matches at 0, 240 and 600 gives the one at 240; an exact search then gives 0,
      // since 240 is not 480.
      result = here;
      found = t;
    }
  }
  if (result && s.exact && found != target) result = 0;
  if (result) s.foundTime = found;
  return result;
}

ListPos CMidiEvent::MergeIntoTrack(MidiMergeRecord& m) {
  CMidiTrack* track = m.track;
  if (!track) return 0;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (m.select && doc) doc->sequence.DeselectAll();
  // delta_ is taken as the absolute time, so the event must not be linked to a previous one when
  // it is merged.
  const int32_t T = delta_;
  CGlobalList& list = track->events();
  // An end-of-track event at or before the new time is moved along to it, so it does not come
  // before the new event in time.
  if (CMidiEvent* tail = track->GetTailEvent(); tail && tail->IsEndOfTrack() && T >= tail->GetTime())
    tail->delta_ = T - tail->GetBaseTime();
  if (doc && doc->songLength < T) doc->songLength = T;

  ListPos insertAt = 0;
  ListPos match = 0;
  for (ListPos p = StartOfScan(list, m.start, m.forward, false); p;) {
    const ListPos here = p;
    auto* e = static_cast<CMidiEvent*>(list.GetNext(p, m.forward));
    if (!e) break;
    // The end of track counts as later than everything, so a new event at the same time goes in
    // front of it.
    const int32_t t = e->IsEndOfTrack() ? INT_MAX : e->GetTime();
    // Keeps the first fitting place. With events at 0, 480 and 960 and a new one at 480, a forward
    // scan inserts before the old 480 and a backward scan after it.
    if (!insertAt && (m.forward ? t >= T : t <= T)) insertAt = here;
    if (t == T && e->Matches(*this)) {
      // Without replace, an equal event only ends the search; the new one is still inserted next
      // to it.
      if (!m.replace) break;
      if (match) {
        // Only the last match found is kept and overwritten. insertAt may name a removed entry
        // after this, but it is not used once there is a match.
        if (CMidiEvent* old = track->GetEventAt(match)) old->RemoveFromTrack(track, m.notify, nullptr);
      }
      match = here;
    }
    if (!m.replace && (m.forward ? t >= T : t <= T)) break;
    if (m.replace && (m.forward ? t > T : (t < T || e->IsScoreNote()))) break;
  }

  if (m.replace && match) {
    CMidiEvent* M = track->GetEventAt(match);
    // Must come before Assign, which can change the channel; the undo copy must also be made while
    // the old values are there.
    M->RemoveChannelUse(track);
    M->RecordUndoChange(nullptr);
    MidiSavedLinks links;
    // Assign would replace the event's own place in the list, selection and chain with those of
    // the source, so these are saved and put back around it.
    M->SaveLinks(links);
    M->Assign(*this, false);
    M->RestoreLinks(links);
    M->track_ = static_cast<uint8_t>(track->number());
    M->AddChannelUse(track);
    if (m.select) M->SetSelected(true, false, nullptr);
    if (doc) doc->SetModifiedFlag(true);
    if (m.notify) M->NotifyViews(kUpdateEventsChanged, nullptr);
    // The source is not freed and stays with the caller; its position now names the event that
    // took its values.
    listPos_ = match;
    return match;
  }

  // Forward: before the insertion point (or last); backward: after it (or first).
  const ListPos pos = CMidiEvent::InsertCopyIntoTrack(track, !m.forward, insertAt);
  if (!pos) return 0;
  CMidiEvent* copy = track->GetEventAt(pos);
  if (m.select) copy->SetSelected(true, false, nullptr);
  // Recorded only once the copy is in the list, as the record takes its neighbours from there.
  copy->RecordUndoInsert(nullptr);
  if (doc) doc->SetModifiedFlag(true);
  if (m.notify) copy->NotifyViews(kUpdateEventsInserted, nullptr);
  return pos;
}

ListPos CMidiEvent::InsertIntoTrackAtTime(CMidiTrack* track) {
  // Score note events come with the score-linked kinds; without them this is a backward merge.
  MidiMergeRecord m;
  m.track = track;
  // Scanning backward puts the new event after those already at its time.
  m.forward = false;
  m.notify = true;
  return MergeIntoTrack(m);
}

CMidiEvent* CMidiEvent::FindEqualAtSameTime(bool all) const {
  CMidiTrack* t = GetTrack();
  if (!t) return nullptr;
  const int32_t time = GetTime();
  CMidiEvent* found = nullptr;
  // Looks only at events behind this one and stops at the first with another time, so it relies on
  // time order. With `all` the last equal event is returned, otherwise the first.
  for (ListPos p = t->events().NextIndex(listPos_); p; p = t->events().NextIndex(p)) {
    CMidiEvent* e = t->GetEventAt(p);
    if (!e || e->GetTime() != time) break;
    if (e->Matches(*this)) {
      found = e;
      if (!all) break;
    }
  }
  return found;
}

int CMidiEvent::Reorder() {
  CMidiTrack* t = GetTrack();
  return t ? t->ReorderEvent(listPos_) : 0;
}

void CMidiEvent::SaveLinks(MidiSavedLinks& links) const {
  links.track = track_;
  links.listPosition = listPos_;
  links.selectionPosition = selPos_;
  links.prev = prev_;
  // The absolute score position is saved, not the delta, so it stays valid if the chain changes in
  // between.
  links.scorePosition = GetScorePosition();
}

void CMidiEvent::RestoreLinks(const MidiSavedLinks& links) {
  track_ = links.track;
  listPos_ = links.listPosition;
  selPos_ = links.selectionPosition;
  if (links.prev != prev_) {
    // The time is read with the present chain and then stored against the restored one: time 600
    // is kept as delta 120 if the restored base is 480.
    const int32_t time = GetTime();
    prev_ = links.prev;
    delta_ = time - GetBaseTime();
  }
  // Set after prev_ is back, as a score position is counted from the chain of previous events.
  SetScorePosition(links.scorePosition);
}

