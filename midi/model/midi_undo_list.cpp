/*
 * Keeps undo and redo history as a stack of records, with the edits of one step between a begin
 * and an end marker. ApplyGroup pops the newest group from the tail and has each record revert
 * itself through Apply, which writes the inverse into the target list and notes the touched events
 * in the scratch vectors. Views and consoles get their updates from ApplyGroup once the whole
 * group is reverted, and events that no record keeps are freed after that.
 */
#include "midi/model/midi_undo_list.h"

#include <algorithm>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"

CMidiUndoList::~CMidiUndoList() { RemoveAll(); }

// Delete, change and object records own their object and take it with them. The object of an
// insert record is an event living in its track, so it must survive the record.
void CMidiUndoList::FreeRecord(CMidiUndoRecord* r) {
  if (!r) return;
  if (r->object && (r->kind == kUndoDelete || r->kind == kUndoChange || r->kind == kUndoObject)) r->object->Free();
  r->object = nullptr;
  r->Free();
}

// Stores a clone, so callers can pass a temporary. On a 0 return nothing was stored and the object
// has not been freed: it is still the caller's.
ListPos CMidiUndoList::Append(const CMidiUndoRecord& r) {
  auto* copy = static_cast<CMidiUndoRecord*>(r.Clone());
  if (!copy) return 0;
  const ListPos pos = records_.AddTail(copy);
  if (!pos) {
    copy->object = nullptr;
    copy->Free();
  }
  return pos;
}

static CMidiUndoRecord MakeRecord(int kind, CMidiBase* object, int track, ListPos pos, ListPos prev, ListPos next) {
  CMidiUndoRecord r;
  r.kind = kind;
  r.object = object;
  r.track = track;
  r.position = pos;
  r.prevPosition = prev;
  r.nextPosition = next;
  return r;
}

ListPos CMidiUndoList::AppendInsert(CMidiBase* o, int track, ListPos pos, ListPos prev, ListPos next) {
  return Append(MakeRecord(kUndoInsert, o, track, pos, prev, next));
}

ListPos CMidiUndoList::AppendDelete(CMidiBase* o, int track, ListPos pos, ListPos prev, ListPos next) {
  return Append(MakeRecord(kUndoDelete, o, track, pos, prev, next));
}

ListPos CMidiUndoList::AppendChange(CMidiBase* o, int track, ListPos pos, ListPos prev, ListPos next) {
  return Append(MakeRecord(kUndoChange, o, track, pos, prev, next));
}

ListPos CMidiUndoList::AppendObject(CMidiBase* o) { return Append(MakeRecord(kUndoObject, o, -1, 0, 0, 0)); }

ListPos CMidiUndoList::AppendGroupBegin(uint16_t tag) {
  CMidiUndoRecord r = MakeRecord(kUndoGroupBegin, nullptr, -1, 0, 0, 0);
  r.tag = tag;
  return Append(r);
}

ListPos CMidiUndoList::AppendGroupEnd(uint16_t tag) {
  CMidiUndoRecord r = MakeRecord(kUndoGroupEnd, nullptr, -1, 0, 0, 0);
  r.tag = tag;
  const ListPos end = Append(r);
  if (!end) return 0;
  // Walks back from the new end marker to its begin marker, where depth returns to 0. Anything
  // that is not a marker counts as an edit, also inside nested groups.
  int depth = 0, taken = 0, edits = 0;
  for (ListPos p = records_.GetTailPosition(); p;) {
    auto* rec = static_cast<CMidiUndoRecord*>(records_.GetNext(p, 0));
    ++taken;
    if (rec->kind == kUndoGroupEnd) ++depth;
    else if (rec->kind == kUndoGroupBegin) --depth;
    else ++edits;
    if (depth <= 0) break;
  }
  if (edits) return end;
  // With begin, begin, end in the list, the walk takes two records and finds no edit, so the inner
  // pair goes and the outer begin stays open.
  for (int i = 0; i < taken; ++i) FreeRecord(static_cast<CMidiUndoRecord*>(records_.RemoveTail()));
  return 0;
}

void CMidiUndoList::RemoveAll() {
  while (auto* r = static_cast<CMidiUndoRecord*>(records_.RemoveTail())) FreeRecord(r);
  records_.RemoveAll();
}

// Lists each track once, so a group that touches a track name several times leads to one name
// update for that track.
void CMidiUndoList::NoteNameTrack(CMidiBase* object) {
  if (!object || !object->IsMetaType(kMetaTrackName)) return;
  const auto t = static_cast<uint8_t>(object->GetTrackNumber());
  if (std::find(nameTracks_.begin(), nameTracks_.end(), t) == nameTracks_.end()) nameTracks_.push_back(t);
}

// Looks the event up by track and list position instead of using the record's object pointer.
// Without a current document or track it gives null, and an insert or change record then reverts
// nothing.
static CMidiEvent* LiveEvent(const CMidiUndoRecord& r) {
  MidiDocumentCore* doc = CurrentMidDoc();
  CMidiTrack* t = doc ? doc->sequence.GetTrack(r.track) : nullptr;
  return t ? t->GetEventAt(r.position) : nullptr;
}

void CMidiUndoRecord::Apply(CMidiUndoList& scratch, CMidiUndoList* target) {
  switch (kind) {
    case kUndoInsert: {
      CMidiEvent* live = LiveEvent(*this);
      if (!live) return;
      // The inverse is recorded while the event is still in the track. If that succeeds, the
      // target's delete record becomes the owner.
      const bool kept = target && live->RecordUndoDelete(target);
      scratch.NoteNameTrack(live);
      live->UndoInsert(*this);
      scratch.removed_.push_back(live);
      // Nobody keeps an event taken out without a target: it goes after the views have heard.
      if (!kept) scratch.orphans_.push_back(live);
      break;
    }
    case kUndoChange: {
      CMidiEvent* live = LiveEvent(*this);
      if (!live) return;
      // Taken before the change is reverted, so that views can also repaint the area the event is
      // about to leave.
      const RECT extent = live->GetTimeSpan();
      // Must come before UndoChange, because the target has to save the present state, not the
      // restored one.
      if (target) live->RecordUndoChange(target);
      live->UndoChange(*this);
      // Keeps FreeRecord from freeing the saved state once UndoChange has had it.
      object = nullptr;
      scratch.NoteNameTrack(live);
      scratch.changed_.push_back(live);
      // Top is the larger value in these rectangles, so bottom < top means a real area. The
      // all-zero extent of a note without a partner is dropped here.
      if (extent.left < extent.right && extent.bottom < extent.top) scratch.extents_.push_back(extent);
      break;
    }
    case kUndoDelete: {
      auto* e = dynamic_cast<CMidiEvent*>(object);
      if (!e) return;
      if (!e->UndoDelete(*this)) return;  // stays with the record, freed with it
      // The event is back in its track, which holds it from now on; FreeRecord must not free it.
      object = nullptr;
      if (target) e->RecordUndoInsert(target);
      scratch.NoteNameTrack(e);
      scratch.reinserted_.push_back(e);
      break;
    }
    case kUndoObject:
      if (!object) return;
      object->UndoObject(*this);
      // Getting the same object back means that the target's record now holds it, so this record
      // lets go.
      if (target && object->RecordUndoObject(target) == object) object = nullptr;
      break;
    default:
      break;
  }
}

int CMidiUndoList::ApplyGroup(CMidiUndoList* target) {
  if (records_.IsEmpty()) return 0;
  int depth = 0, taken = 0;
  // -2 stands for no track seen yet, 127 for more than one. Records on tracks 3 and 3 give 3;
  // records on 3 and 5 give 127, which then sticks.
  int track = -2;
  uint16_t tag = 0;
  bool grouped = false;
  for (ListPos p = records_.GetTailPosition(); p;) {
    auto* r = static_cast<CMidiUndoRecord*>(records_.GetNext(p, 0));
    ++taken;
    if (r->kind == kUndoGroupEnd) {
      ++depth;
      grouped = true;
      tag |= r->tag;
    } else if (r->kind == kUndoGroupBegin) {
      --depth;
      tag |= r->tag;
    } else if (r->track != -1) {
      track = (track == -2 || track == r->track) ? r->track : 127;
    }
    if (depth <= 0) break;
  }
  if (track == -2) track = 127;

  // The inverse records land in the target in reverse order, so applying that group later replays
  // the edits in their first order. If nothing could be reverted, AppendGroupEnd drops the group
  // again.
  if (target) target->AppendGroupBegin(tag);
  for (int i = 0; i < taken; ++i) {
    // Newest first: list positions in a record fit the state just after its edit, so later edits
    // must be undone before it.
    auto* r = static_cast<CMidiUndoRecord*>(records_.RemoveTail());
    // The group's begin record is not applied; a lone record outside any group is.
    if (i + 1 < taken || !grouped) r->Apply(*this, target);
    FreeRecord(r);
  }
  if (target) target->AppendGroupEnd(tag);

  MidiDocumentCore* doc = CurrentMidDoc();
  if (doc) {
    if (tag & kUndoTagSongLength) {
      CMidiUpdateHint hint;
      hint.track = 127;
      doc->NotifyViews(nullptr, kUpdateSongLength, &hint);
      if (!doc->consoleQuiet) doc->NotifyConsoles(kConsolePosition, 0);
    }
    auto send = [&](int code, std::vector<CMidiObject*>& objects, bool withExtents) {
      if (objects.empty()) return;
      CMidiUpdateHint hint;
      hint.track = track;
      hint.objects = objects;
      if (withExtents) hint.extents = extents_;
      doc->NotifyViews(nullptr, code, &hint);
    };
    send(kUpdateEventsInserted, reinserted_, false);
    send(kUpdateEventsRemoved, removed_, false);
    send(kUpdateEventsMoved, changed_, true);
    for (uint8_t t : nameTracks_) {
      if (!doc->sequence.GetTrack(t) || t == 127) continue;
      CMidiUpdateHint hint;
      hint.track = t;
      doc->NotifyViews(nullptr, kUpdateTrackChanged, &hint);
      doc->RefreshConsoleRows(kConsoleTrackName, t, 255);
      if (doc->linkedToScore && doc->observer()) doc->observer()->OnLinkedTrackName(t);
    }
  }
  for (CMidiObject* o : orphans_) o->Free();
  // Cleared without a document too, since the next call expects empty vectors.
  orphans_.clear();
  reinserted_.clear();
  removed_.clear();
  changed_.clear();
  extents_.clear();
  nameTracks_.clear();
  return 1;
}
