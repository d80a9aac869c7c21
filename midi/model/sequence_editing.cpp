// Editing a range or the selection of a song: transposing and shifting, clearing a time range,
// scaling velocities and durations, and the song settings of the File Settings dialog.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "midi/model/midi_device_tables.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/song_time.h"
#include "midi/model/track_undo.h"

namespace {

// A mask of 0 lets everything through. Bits 0 to 15 stand for the channels and bit 16 for events
// whose channel is above 15, so 0x10200 passes channel index 9 and those events.
bool InChannelMask(const CMidiEvent* e, uint32_t mask) {
  if (!mask) return true;
  const int channel = e->GetChannel();
  return (mask >> (channel > 15 ? 16 : channel)) & 1;
}

// The events of tracks first..last in [start, end), and the note-offs standing at the end, which
// close a note of the range.
std::vector<CMidiEvent*> EventsOfRange(CMidiSequence& s, int first, int last, uint32_t mask, int32_t start,
                                       int32_t end) {
  std::vector<CMidiEvent*> out;
  first = std::max(first, 0);
  last = std::min(last, s.TrackArraySize() - 1);
  size_t most = 0;
  for (int n = first; n <= last; ++n)
    if (CMidiTrack* t = s.GetTrack(n)) most += t->events().GetCount();
  out.reserve(most);
  for (int n = first; n <= last; ++n) {
    CMidiTrack* t = s.GetTrack(n);
    if (!t) continue;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CMidiEvent* e = t->GetEventAt(p);
      const int32_t time = e->GetTime();
      // The lists are in time order, so the first event past the end finishes the track.
      if (time > end) break;
      if (time < start || !InChannelMask(e, mask)) continue;
      if (time == end && !(e->IsNote() && e->IsNoteOff() && e->GetPartner())) continue;
      out.push_back(e);
    }
  }
  return out;
}

// Keeps lists locked for a batch of operations, so that each one does not lock and unlock.
class ListsPinned {
 public:
  ListsPinned() = default;
  ListsPinned(const ListsPinned&) = delete;
  ListsPinned& operator=(const ListsPinned&) = delete;
  ~ListsPinned() {
    for (CGlobalList* l : lists_) l->Unlock();
  }
  void Add(CGlobalList& list) {
    // Only a lock that succeeded is remembered, so each Unlock has its Lock. The list must outlive
    // this object.
    if (list.Lock()) lists_.push_back(&list);
  }

 private:
  std::vector<CGlobalList*> lists_;
};

// INT_MIN is left out, so the result can be negated without overflow.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -INT_MAX, INT_MAX)); }

// Puts moved events back into time order, pass after pass until nothing moves.
void ReorderAll(const std::vector<CMidiEvent*>& events) {
  // Moving one event can leave another out of place, hence the passes; the limit of 64 ends the
  // loop should events keep trading places.
  for (int pass = 0; pass < 64; ++pass) {
    bool moved = false;
    // ReorderEvent stands left of || so that it runs for every event, even after one has moved.
    for (CMidiEvent* e : events)
      if (CMidiTrack* t = e->GetTrack()) moved = t->ReorderEvent(e->list_position()) != 0 || moved;
    if (!moved) break;
  }
}

// Quarter notes per minute of a tempo in microseconds per quarter; 120 for a tempo of 0.
int QuarterRate(uint32_t tempo) { return tempo ? static_cast<int>((tempo / 2 + 60000000u) / tempo) : 120; }

}  // namespace

// Collects the events first, records every one that will change, then sets pitches, then times,
// then restores the order. Views and the modified flag are served with or without undo; noUndo
// skips the records and the group.
void CMidiSequence::TransposeAndShift(int semitones, int32_t ticks, int firstTrack, int lastTrack,
                                      uint32_t channelMask, int32_t referenceTime, int32_t start, int32_t end,
                                      bool noUndo) {
  if (semitones == 0 && ticks == 0) return;
  MidiDocumentCore* doc = CurrentMidDoc();
  MidiUndoPause pause(doc, noUndo);
  if (doc && end >= doc->songLength && ticks > 0) doc->SetSongLength(Saturate(int64_t{doc->songLength} + ticks), true);
  ListsPinned pinned;
  for (int n = std::max(firstTrack, 0); n <= std::min(lastTrack, TrackArraySize() - 1); ++n)
    if (CMidiTrack* t = GetTrack(n)) pinned.Add(t->events());
  std::vector<CMidiEvent*> events = EventsOfRange(*this, firstTrack, lastTrack, channelMask, start, end);

  // A note-on of the range always has its note-off in the range too, unless that stands past the end.
  auto transposed = [&](const CMidiEvent* e) {
    // A paired note-off is left out because its note-on sets the pitch for both; counted here too,
    // it would be transposed twice. Pitch 0 marks an event without one.
    return semitones && e->GetPitch() != 0 && !(e->IsNote() && e->IsNoteOff() && e->GetPartner());
  };
  auto outsidePartner = [&](const CMidiEvent* e) -> CMidiEvent* {
    CMidiEvent* partner = e->IsNote() && e->IsNoteOn() ? e->GetPartner() : nullptr;
    return partner && partner->GetTime() > end ? partner : nullptr;
  };
  // Everything that changes, each once, recorded before the first change.
  std::vector<CMidiEvent*> changed;
  std::vector<CMidiEvent*> stretched;  // notes whose off stays at the end when moved back
  changed.reserve(events.size() + events.size() / 8);
  for (CMidiEvent* e : events) {
    // A shift changes every event of the range. An off past the end joins only when it takes the
    // new pitch or, on a shift back, is pulled in to the end.
    if (ticks || transposed(e)) changed.push_back(e);
    if (CMidiEvent* off = outsidePartner(e); off && (ticks < 0 || transposed(e))) {
      changed.push_back(off);
      if (ticks < 0) stretched.push_back(e);
    } else if (!ticks && transposed(e) && e->IsNote() && e->GetPartner()) {
      // Without a shift the off is not listed on its own account, yet its pitch changes with the
      // on.
      changed.push_back(e->GetPartner());
    }
  }
  if (!noUndo && doc && doc->undoRecording) {
    CGlobalList& records = doc->sequence.undo().records();
    records.Reserve(static_cast<ListPos>(std::min<size_t>(size_t{records.GetCount()} + changed.size() + 4,
                                                          CGlobalList::kMaxCapacity)));
    pinned.Add(records);
  }
  if (!noUndo) BeginMidiUndoGroup(nullptr, 0);
  for (CMidiEvent* e : changed) e->RecordUndoChange(nullptr);

  if (semitones) {
    for (CMidiEvent* e : events) {
      if (!transposed(e)) continue;
      // Pitch 100 raised by 12 stops at 108. A negated shift would then give 96, so undo depends
      // on the change records. The off copies the on's pitch, which keeps the pair equal.
      const int pitch = std::clamp(e->GetPitch() + semitones, 12, 108);
      e->SetPitch(pitch);
      if (CMidiEvent* off = e->IsNote() ? e->GetPartner() : nullptr) off->SetPitch(pitch);
    }
  }
  if (ticks) {
    std::vector<CMidiEvent*> moved;
    moved.reserve(events.size() + stretched.size());
    for (CMidiEvent* e : events) {
      int64_t time = int64_t{e->GetTime()} + ticks;
      CMidiEvent* partner = e->IsNote() ? e->GetPartner() : nullptr;
      // A note begun before the range ends where the gap opens: with range 480-960 and a shift of
      // 96, a note 240-600 becomes 240-480.
      if (ticks > 0 && partner && e->IsNoteOff() && partner->GetTime() < start) time = start;
      e->SetTime(static_cast<int32_t>(std::clamp<int64_t>(time, 0, kLatestEventTime)));
      moved.push_back(e);
    }
    for (CMidiEvent* e : stretched) {
      CMidiEvent* off = e->GetPartner();
      // The off beyond the range is drawn in to the end: with range 0-960 and a shift of -96, a
      // note 900-1000 becomes 804-960.
      off->SetTime(end);
      moved.push_back(off);
    }
    // Order is restored once all the times are set, so events are not compared with neighbours
    // still at their old times.
    ReorderAll(moved);
  }
  if (doc) {
    CMidiUpdateHint hint;
    hint.track = firstTrack == lastTrack ? firstTrack : kNoTrack;
    // left and right are times, top and bottom leave the pitch open. The area is widened to take
    // in both the old and the new place.
    RECT area{start, 0x7FFF, end, -0x8000};
    if (ticks > 0) area.right = Saturate(int64_t{end} + ticks);
    if (ticks < 0) area.left = std::max<int32_t>(0, Saturate(int64_t{start} + ticks));
    hint.extents.push_back(area);
    doc->NotifyViews(nullptr, kUpdateEventsShifted, &hint);
    doc->SetModifiedFlag(true);
  }
  if (noUndo) return;
  CShiftEventsUndo(semitones, ticks, firstTrack, lastTrack, static_cast<int32_t>(channelMask), referenceTime, start, end)
      .RecordUndoObject(nullptr);
  EndMidiUndoGroup(nullptr, 0);
}

int CShiftEventsUndo::UndoObject(CMidiUndoRecord&) {
  // The group's change records put the events back (and forward again on redo); this object keeps
  // the range and the values of the inverse operation and tells the views where it happened.
  semitones_ = -semitones_;
  const int32_t old = ticks_;
  ticks_ = -ticks_;
  if (old) {
    // The range becomes that of the inverse operation: undoing a shift of 96 on 480-960 leaves -96
    // and 576-1056 here, and a redo turns them back.
    referenceTime_ = Saturate(int64_t{referenceTime_} + old);
    start_ = Saturate(int64_t{start_} + old);
    end_ = Saturate(int64_t{end_} + old);
  }
  if (MidiDocumentCore* doc = CurrentMidDoc()) {
    CMidiUpdateHint hint;
    hint.track = firstTrack_ == lastTrack_ ? firstTrack_ : kNoTrack;
    hint.extents.push_back(RECT{std::min(start_, Saturate(int64_t{start_} - ticks_)), 0x7FFF,
                                std::max(end_, Saturate(int64_t{end_} - ticks_)), -0x8000});
    doc->NotifyViews(nullptr, kUpdateEventsShifted, &hint);
  }
  return 1;
}

// Notes wholly in the range are removed, notes crossing one edge are cut at it, and other events
// go, the end of track excepted. A note that starts before the range and ends after it is
// untouched.
void CMidiSequence::ClearTimeRange(int firstTrack, int lastTrack, uint32_t channelMask, int32_t start, int32_t end,
                                   bool notify) {
  MidiDocumentCore* doc = CurrentMidDoc();
  std::vector<CMidiEvent*> events = EventsOfRange(*this, firstTrack, lastTrack, channelMask, start, end);
  std::unordered_set<CMidiEvent*> inRange(events.begin(), events.end());
  std::vector<CMidiEvent*> removals, moved;
  std::unordered_set<CMidiTrack*> touched;
  BeginMidiUndoGroup(nullptr, 0);
  for (CMidiEvent* e : events) {
    CMidiEvent* partner = e->IsNote() ? e->GetPartner() : nullptr;
    if (CMidiTrack* t = e->GetTrack()) touched.insert(t);
    if (partner && inRange.count(partner)) {
      if (e->IsNoteOn()) removals.push_back(e);  // the pair goes through its start
      continue;
    }
    if (partner) {
      e->RecordUndoChange(nullptr);
      // With range 480-960 a note 240-600 becomes 240-480 and a note 900-1200 becomes 960-1200.
      e->SetTime(e->IsNoteOn() ? end : start);
      moved.push_back(e);
      if (notify) e->NotifyViews(kUpdateEventsMoved, nullptr);
      continue;
    }
    // The end of track is not deleted; it moves to the start of the range and is put right below.
    if (e->IsEndOfTrack()) {
      e->RecordUndoChange(nullptr);
      e->SetTime(start);
      moved.push_back(e);
      continue;
    }
    removals.push_back(e);
  }
  // Removal waits until all events are sorted out, since the loop above still reads partners. The
  // selection lets go of an event before its track does.
  for (CMidiEvent* e : removals) {
    if (e->IsSelected()) RemoveFromSelection(e);
    e->RemoveFromTrack(nullptr, false, nullptr);
  }
  // Order comes first, because the tail is read from the list order.
  ReorderAll(moved);
  // The end of track never stands before an event of its track.
  for (CMidiTrack* t : touched) {
    CMidiEvent* tail = t->GetTailEvent();
    const ListPos before = tail ? t->events().PrevIndex(tail->list_position()) : 0;
    if (tail && tail->IsEndOfTrack() && before && t->GetEventAt(before)->GetTime() > tail->GetTime()) {
      tail->RecordUndoChange(nullptr);
      tail->SetTime(t->GetEventAt(before)->GetTime());
    }
  }
  EndMidiUndoGroup(nullptr, 0);
  if (doc) {
    if (notify) {
      CMidiUpdateHint hint;
      hint.track = firstTrack == lastTrack ? firstTrack : kNoTrack;
      hint.extents.push_back(RECT{start, 0x7FFF, end, -0x8000});
      doc->NotifyViews(nullptr, kUpdateTrackRange, &hint);
    }
    doc->SetModifiedFlag(true);
  }
}

// Works on the selected note-ons that have an off, each taken once; a note whose off alone is
// selected is not picked. Views hear of it only with notify, while the modified flag is set
// regardless.
void CMidiSequence::ScaleVelocityDuration(bool notify, int, int velocityPercent, int durationPercent, int anchor,
                                          bool snap) {
  MidiDocumentCore* doc = CurrentMidDoc();
  std::vector<CNoteEvent*> notes;
  for (ListPos p = selection_.GetHeadPosition(); p;) {
    CNoteEvent* n = AsNoteEvent(static_cast<CMidiEvent*>(selection_.GetNext(p, 1)));
    if (n && n->IsNoteOn() && n->GetPartner() && std::find(notes.begin(), notes.end(), n) == notes.end())
      notes.push_back(n);
  }
  const bool snapping = snap && doc && doc->snapOn && doc->snapStep > 0;
  BeginMidiUndoGroup(nullptr, 0);
  std::vector<CMidiEvent*> changed;
  std::vector<RECT> extents;
  bool movedAny = false;
  int32_t earliest = INT_MAX, latest = INT_MIN;
  for (CNoteEvent* on : notes) {
    CMidiEvent* off = on->GetPartner();
    const int32_t s0 = on->GetTime(), e0 = off->GetTime();
    int64_t s = s0, e = e0;
    if (durationPercent != 100) {
      const int64_t length = (int64_t{e0} - s0) * durationPercent / 100;
      // A note 480-960 at 50 percent: anchor 2 keeps the end, 720-960; anchor 1 keeps the middle,
      // 600-840; any other keeps the start, 480-720.
      if (anchor == 2) s = e0 - length;
      else if (anchor == 1) s = (int64_t{e0} - length + s0) / 2;
      if (s < 0) s = 0;
      if (snapping) s = doc->SnapToGrid(static_cast<int32_t>(std::min<int64_t>(s, kLatestEventTime)));
      e = s + length;
      if (snapping) e = doc->SnapToGrid(static_cast<int32_t>(std::min<int64_t>(e, kLatestEventTime)));
      // If both ends land on one grid line the note gets one grid step, or a single tick without
      // snapping.
      if (e - s < 1) e = s + (snapping ? doc->snapStep : 1);
      s = std::min<int64_t>(s, kLatestEventTime);
      e = std::min<int64_t>(e, kLatestEventTime);
    }
    const bool moved = s != s0 || e != e0;
    if (!moved && velocityPercent == 100) continue;
    // The span is read before the change, so the views learn the place the note left.
    extents.push_back(on->GetTimeSpan());
    on->RecordUndoChange(nullptr);
    off->RecordUndoChange(nullptr);
    if (moved) {
      on->SetTime(static_cast<int32_t>(s));
      off->SetTime(static_cast<int32_t>(e));
      earliest = std::min<int32_t>(earliest, static_cast<int32_t>(s));
      latest = std::max<int32_t>(latest, static_cast<int32_t>(e));
      movedAny = true;
    }
    if (velocityPercent != 100) {
      // 100 at 150 percent stops at 127. The floor is 1 because MIDI reads a note-on of velocity 0
      // as a note-off.
      const int v = std::clamp(velocityPercent * on->GetVelocity() / 100, 1, 127);
      on->SetVelocity(v);
      off->SetVelocity(v);
    }
    changed.push_back(on);
    changed.push_back(off);
    if (moved) {
      if (CMidiTrack* t = on->GetTrack()) {
        t->ReorderEvent(on->list_position());
        t->ReorderEvent(off->list_position());
        // The first try was made while the off still stood at its old place in the list, so the on
        // is tried again before its position is used for the merge.
        t->ReorderEvent(on->list_position());
        t->MergeOverlappingNotes(on->list_position(), nullptr);
      }
    }
  }
  EndMidiUndoGroup(nullptr, 0);
  if (!doc) return;
  if (movedAny) {
    int32_t start = doc->selStart, end = doc->selEnd;
    // An empty selection starts afresh at the earliest moved note; an existing one is extended to
    // the notes outside it.
    if (start >= end) {
      start = end = doc->SnapToGrid(earliest);
    } else if (start > earliest) {
      start = doc->SnapToGrid(earliest);
    }
    if (end < latest) end = doc->SnapUpToGrid(latest);
    if (start != doc->selStart || end != doc->selEnd) SelectRange(start, end, nullptr, kKindAll);
  }
  if (notify && !changed.empty()) {
    CMidiUpdateHint hint;
    int track = -1;
    for (CMidiEvent* e : changed) track = (track == -1 || track == e->track()) ? e->track() : kNoTrack;
    hint.track = track < 0 ? kNoTrack : track;
    hint.objects.assign(changed.begin(), changed.end());
    hint.extents = std::move(extents);
    doc->NotifyViews(nullptr, movedAny ? kUpdateEventsMoved : kUpdateEventsChanged, &hint);
  }
  doc->SetModifiedFlag(true);
  if (!changed.empty()) WriteVelocitiesToScore(changed.front()->track());
}

namespace {

// The identification system that names the programs of every channel of the ports in use; the
// other system when they differ or use another name set.
int IdentificationOf(const MidiDocumentCore& doc) {
  const int ports = std::clamp(TheMidiDeviceTables().outputCount, 1, kMaxMidiPorts);
  int set = -1;
  for (int key = 0; key < ports * 16; ++key) {
    const int s = static_cast<int>(GetMelodicNameSet(key >> 4, doc.channels[static_cast<size_t>(key)].instrumentSet));
    // The channels must agree on one set; the first difference settles the answer.
    if (set >= 0 && s != set) return FileSettingsValues::kOtherSystem;
    set = s;
  }
  for (int i = 0; i < 3; ++i)
    if (FileSettingsValues::kIdentificationSets[i] == set) return i;
  return FileSettingsValues::kOtherSystem;
}

}  // namespace

FileSettingsValues CMidiSequence::FileSettings() {
  FileSettingsValues v;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return v;
  int key = 0;
  bool minor = false;
  if (CMidiTrack* t0 = GetTrack(0)) t0->GetKeySignatureAt(&key, &minor, 0);
  int numerator = 4, power = 2, clocks = 24, thirtySeconds = 8;
  GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, 0);
  uint32_t tempo = 500000;
  GetTempoAt(&tempo, 0);
  // Index 7 is no accidentals, 4 is three flats.
  v.keyIndex = std::clamp(key, -7, 7) + 7;
  v.minor = minor;
  v.numeratorIndex = numerator - 1;
  v.denominatorPower = power;
  v.clocks = clocks;
  v.thirtySeconds = thirtySeconds;
  // A tempo of 0 (a damaged file) shows the default rate.
  const int quarters = QuarterRate(tempo);
  // Turns quarters into beats of the denominator: 120 quarters are 240 eighths (power 3) or 60
  // halves (power 1). The 1 << 24 bound keeps the doubling from overflowing on a large power.
  auto toBeats = [&](int q) {
    int b = q;
    for (int p = power; p < 2; ++p) b /= 2;
    for (int p = 2; p < power && b < (1 << 24); ++p) b *= 2;
    return b;
  };
  v.beatsPerMinute = toBeats(quarters);
  v.timeBase = std::to_string(doc->wholeNoteTicks ? doc->wholeNoteTicks / 4 : 96);
  v.identification = IdentificationOf(*doc);
  return v;
}

// Writes only the fields of v that differ from before, so a rate rounded for display does not go
// back into the song; the time base is compared with the document instead. Returns 1 if something
// was written.
int CMidiSequence::ApplyFileSettings(const FileSettingsValues& before, const FileSettingsValues& v,
                                     const std::function<void(int)>& tempoWritten,
                                     const std::function<void()>& songStartChanged) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return 0;
  int clocks = 24, thirtySeconds = 8;
  {
    // Numerator and power are read only to be dropped; the clocks and thirty-seconds carry over
    // into a new signature.
    int numerator = 4, power = 2;
    GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, 0);
  }

  bool changed = false;
  if (v.keyIndex != before.keyIndex || v.minor != before.minor) {
    if (CMidiTrack* t0 = GetTrack(0)) {
      t0->SetKeySignature(std::clamp(v.keyIndex, 0, 14) - 7, v.minor, 0);
      changed = true;
    }
  }
  if (v.numeratorIndex != before.numeratorIndex || v.denominatorPower != before.denominatorPower) {
    SetTimeSignature(std::clamp(v.numeratorIndex + 1, 1, 255), std::clamp(v.denominatorPower, 0, 7), clocks,
                     thirtySeconds, 0);
    changed = true;
  }
  if (v.beatsPerMinute != before.beatsPerMinute && v.beatsPerMinute > 0) {
    // Undoes the beat conversion of FileSettings: 240 eighths come back as 120 quarters, which
    // give tempo 500000.
    int64_t m = v.beatsPerMinute;
    for (int p = v.denominatorPower; p < 2; ++p) m *= 2;
    for (int p = 2; p < v.denominatorPower; ++p) m /= 2;
    // Only a tempo a tempo event can hold is written, and only a written one counts.
    if (m > 0 && m <= 120000000) {
      // Past the limit above this would come to 0, which SetTempo turns into 500000.
      const auto newTempo = static_cast<uint32_t>((m / 2 + 60000000) / m);
      const ListPos pos = SetTempo(newTempo, 0, true, true, 0, true);
      // SetTempo refuses more than 24 bits, so 3 quarters a minute (20000000) leaves the tempo as
      // it was.
      if (pos != kListEnd && pos != 0) {
        changed = true;
        if (tempoWritten) tempoWritten(static_cast<int>(m));
      }
    }
  }
  // Ticks per quarter; a four-fold that does not fit 16 bits is refused, as the reader does.
  const long timeBase = std::strtol(v.timeBase.c_str(), nullptr, 10);
  if (timeBase > 0 && timeBase * 4 <= 0xFFFF && timeBase * 4 != doc->wholeNoteTicks) {
    SetWholeNoteTicks(static_cast<uint16_t>(timeBase * 4));
    UpdateDivision();
    changed = true;
  }
  if (v.identification != before.identification && v.identification >= 0 &&
      v.identification < FileSettingsValues::kOtherSystem) {
    SetMelodicNameSetForAll(static_cast<uint32_t>(FileSettingsValues::kIdentificationSets[v.identification]));
    changed = true;
  }
  if (!changed) return 0;
  if (songStartChanged) songStartChanged();
  CMidiUpdateHint hint;
  hint.track = kNoTrack;
  doc->NotifyViews(nullptr, kUpdateSongLength, &hint);
  doc->NotifyConsoles(kConsolePosition, 0);
  doc->SetModifiedFlag(true);
  return 1;
}
