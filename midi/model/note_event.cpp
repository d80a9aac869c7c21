/*
 * Implements a note as a note-on and a note-off joined through partner_, and lets several such
 * pairs form one tied note. A note-on enters a track unpaired; a later note-off looks back for it,
 * by walking the list or, while a file is read, through the stacks of ReadNotePairing. Ties have
 * no pointers: they are found by searching the track for a flagged half with the same time, pitch
 * and channel. The overrides here often act on the whole pair or chain, so code that means a
 * single half calls the CMidiEvent version by name.
 */
#include "midi/model/note_event.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_track.h"

CNoteEvent* AsNoteEvent(CMidiBase* object) {
  // The mask keeps the top three bits, so 0x80 to 0x9F pass: 0x95 gives 0x80, while 0xA5 gives
  // 0xA0 and is refused.
  auto* e = dynamic_cast<CMidiEvent*>(object);
  return e && (e->status() & 0xE0) == 0x80 ? static_cast<CNoteEvent*>(e) : nullptr;
}

// An unchecked cast, meant for partners and for events just inserted as notes. Use AsNoteEvent for
// anything else.
static CNoteEvent* Note(CMidiEvent* e) { return static_cast<CNoteEvent*>(e); }

CNoteEvent::CNoteEvent() : CMidiEvent(0x90) {}

CNoteEvent::CNoteEvent(bool noteOn, int voice)
    : CMidiEvent(noteOn ? 0x90 : 0x80), flags_(noteOn ? kOn : 0), voice_(static_cast<uint8_t>(voice)) {}

ListPos CNoteEvent::GetListPosition(int direction) const {
  if (direction < 0) return partner_ ? partner_->GetListPosition(1) : 0;
  return listPos_;
}

int CNoteEvent::GetChannelMapEntry() const {
  CMidiTrack* t = GetTrack();
  return t ? t->channel_map(channel_) : channel_;
}

// Packs channel, status, pitch and velocity into the low three bytes, and bits 4 to 10 of the
// channel map entry into the top one. Entry 0x12, note-on, pitch 60 and velocity 100 give
// 0x01643C92. A negative direction asks for the partner's message, 0 without one.
uint32_t CNoteEvent::GetEngineMessage(int direction) const {
  if (direction < 0) return partner_ ? partner_->GetEngineMessage(1) : 0;
  const uint32_t e = static_cast<uint32_t>(GetChannelMapEntry());
  // A half in the middle of a tied note goes out with pitch 0 instead of its own.
  const uint32_t pitch = (flags_ & kTieLink) && GetTieNeighbour(0) ? 0 : pitch_;
  return (e & 0x0F) | (status_ & 0xF0) | (pitch << 8) | (uint32_t{velocity_} << 16) | ((e & 0x7F0) << 20);
}

bool CNoteEvent::SetFromMessage(uint32_t message) {
  pitch_ = (message >> 8) & 0x7F;
  channel_ = message & 0x0F;
  velocity_ = (message >> 16) & 0x7F;
  // Compared before status_ can change below. The message's status is only compared, never stored:
  // 0x003C90 on a note-on has velocity 0, so the event becomes a note-off, yet true is returned.
  const bool same = (message & 0xF0) == (status_ & 0xF0);
  if (velocity_ == 0) {
    status_ = 0x80;
    flags_ &= ~kOn;
  } else if (status_ == 0x90) {
    flags_ |= kOn;
  } else {
    flags_ &= ~kOn;
  }
  return same;
}

// The rectangle spans the note's time and is as high as its velocity, inside a band of 128 units
// for each pitch. Pitch 62 with velocity 100 from 480 to 960 has centre 320 and half height 50, so
// top is 370 and bottom 270. Top is the larger value.
RECT CNoteEvent::GetDrawExtent() const {
  if (!partner_) return RECT{0, 0, 0, 0};
  const auto* p = Note(partner_);
  int32_t a = OwnTime(), b = p->OwnTime();
  int32_t start = std::min(a, b), end = std::max(a, b);
  // Both halves at one time would give an empty rectangle, so the note is made one unit wide.
  if (start == end) end = start + 1;
  const int velocity = IsNoteOn() ? velocity_ : p->velocity_;
  const int half = std::max(1, velocity / 2);
  const int centre = (pitch_ - 60) * 128 + 64;
  return RECT{start, centre + half, end, centre - half};
}

// Selects every half of a tied note together, starting from the first note-on of the chain. The
// halves are set without notice and views hear once at the end.
void CNoteEvent::SetSelected(bool select, bool notify, void* sender) {
  std::vector<CNoteEvent*> chain;
  CNoteEvent* on = IsNoteOn() ? this : Note(partner_);
  if (on) on = FirstOfTieChain(on);
  for (CNoteEvent* n = on; n; n = n->FindTieNext(false)) {
    chain.push_back(n);
    if (n->partner_) chain.push_back(Note(n->partner_));
    if (chain.size() > 4096) break;  // a damaged chain must not loop
  }
  if (chain.empty()) chain.push_back(this);
  // Covers a half that the walk does not reach, so the event asked for is selected in any case.
  if (std::find(chain.begin(), chain.end(), this) == chain.end()) chain.push_back(this);
  for (CNoteEvent* n : chain) n->CMidiEvent::SetSelected(select, false, sender);
  if (notify) NotifyViews(kUpdateSelection, sender);
}

// Drops the link on this side only; the other half keeps its pointer.
void CNoteEvent::Detach() {
  CMidiEvent::Detach();
  partner_ = nullptr;
}

void CNoteEvent::NotifyViews(int code, void* sender, const void*) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  CMidiUpdateHint hint;
  hint.track = track_;
  hint.objects.push_back(this);
  if (partner_) hint.objects.push_back(partner_);
  doc->NotifyViews(sender, code, &hint);
  // A selection is no edit, so it leaves the modified flag alone.
  if (code != kUpdateSelection) doc->SetModifiedFlag(true);
}

int CNoteEvent::RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) {
  CMidiTrack* t = track ? track : GetTrack();
  // Views hear of both halves while both still live.
  if (notify && t && listPos_ && t->GetEventAt(listPos_) == this) NotifyViews(kUpdateEventsRemoved, sender);
  if (CMidiEvent* p = partner_) {
    CMidiTrack* pt = p->GetTrack();
    // The partner is taken out only if its track really holds it at its position; it may already
    // have been removed.
    if (pt && p->list_position() && pt->GetEventAt(p->list_position()) == p) {
      // The base version removes just that half. The override would turn back to this event
      // through partner_.
      if (!p->CMidiEvent::RemoveFromTrack(pt, false, sender)) partner_ = nullptr;  // freed
    }
  }
  return CMidiEvent::RemoveFromTrack(t, false, sender);
}

bool CNoteEvent::Read(MidiFileHandle& f, uint8_t status, int32_t delta) {
  if ((status & 0xE0) != 0x80) return false;
  ReadHead(status, delta);
  channel_ = status & 0x0F;
  // The channel now lives in channel_, so status_ keeps only the message type.
  status_ = status & 0xF0;
  try {
    pitch_ = ReadDataByte(f);
    velocity_ = ReadDataByte(f);
  } catch (const CmmioError&) {
    return false;
  }
  baseVelocity_ = velocity_;
  // A note-on with velocity 0 counts as a note-off for pairing, but status_ stays 0x90, so Write
  // puts it out in the same form.
  if (status_ == 0x90 && velocity_ != 0) flags_ |= kOn; else flags_ &= ~kOn;
  return true;
}

// Both refusals come before WriteHead, so a skipped note leaves running status and last time
// untouched. A half flagged as tied is refused, which keeps the joints inside a tied note out of
// the file.
bool CNoteEvent::Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) {
  if (flags_ & kTieLink) return false;
  const int entry = GetChannelMapEntry();
  int pitch = pitch_;
  if (MidiDocumentCore* doc = CurrentMidDoc()) pitch += doc->channels[entry & 0x1FF].transposition;
  // A transposed pitch outside 0..127 is no MIDI note: nothing is written.
  if (pitch < 0 || pitch > 127) return false;
  const uint8_t status = static_cast<uint8_t>((status_ & 0xF0) | (entry & 0x0F));
  try {
    WriteHead(f, status, true, runningStatus, lastTime, offset);
    WriteByte(f, static_cast<uint8_t>(pitch));
    WriteByte(f, velocity_ & 0x7F);
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

ListPos CNoteEvent::InsertCopyIntoTrack(CMidiTrack* track, bool after, ListPos position) {
  if (!track) return 0;
  auto* copy = static_cast<CNoteEvent*>(Clone());
  if (!copy) return 0;
  const ListPos pos = copy->AdoptIntoTrack(track, after, position);
  // The track did not take the copy, so it is freed here.
  if (!pos) copy->Free();
  return pos;
}

// Puts the event in the list and pairs a note-off with the nearest earlier note-on of its pitch
// and channel that is still open. Returns 0 when the event was not kept; the caller then still
// owns it.
ListPos CNoteEvent::AdoptIntoTrack(CMidiTrack* track, bool after, ListPos position) {
  const ListPos pos = CMidiEvent::AdoptIntoTrack(track, after, position);
  if (!pos) return 0;
  // A clone may still point at the original's other half.
  partner_ = nullptr;
  // The reading index relies on list order, so it serves only events added at the tail.
  const bool atTail = !after && (position == 0 || position == kListEnd);
  ReadNotePairing* reading = atTail ? ReadNotePairing::For(track) : nullptr;
  if (IsNoteOn()) {
    if (reading) reading->AddNoteOn(this);
    return pos;
  }
  MidiDocumentCore* doc = CurrentMidDoc();
  const bool overlap = !doc || doc->allowOverlap;
  CGlobalList& list = track->events();
  std::vector<CNoteEvent*> swallowed;
  CNoteEvent* found = reading ? reading->Pair(*this, overlap, &swallowed) : nullptr;
  for (ListPos p = reading ? 0 : list.PrevIndex(pos); p; p = list.PrevIndex(p)) {
    CNoteEvent* n = AsNoteEvent(track->GetEventAt(p));
    if (!n || !n->IsNoteOn() || n->pitch_ != pitch_ || n->channel_ != channel_) continue;
    if (!n->partner_) {
      found = n;
      break;
    }
    // With overlap off, a paired note lying between the two halves is removed. For on A, on B,
    // off, off, the first off pairs with B; the second passes B, reaches A, and B goes with its
    // note-off.
    if (!overlap) swallowed.push_back(n);
  }
  if (found) {
    found->partner_ = this;
    partner_ = found;
    for (CNoteEvent* n : swallowed) n->RemoveFromTrack(track, false, nullptr);
    return pos;
  }
  if (!overlap) {
    // A note-off without a sounding note is refused.
    list.RemoveAt(pos);
    listPos_ = 0;
    track_ = kNoTrack;
    return 0;
  }
  return pos;
}

// Turns a lone half into a full note: the missing half is made at the given duration, or at the
// snap step when that is not positive. An event that already has a partner takes the base path.
ListPos CNoteEvent::MergeIntoTrack(MidiMergeRecord& m) {
  if (partner_) return CMidiEvent::MergeIntoTrack(m);
  CMidiTrack* track = m.track;
  if (!track) return 0;
  MidiDocumentCore* doc = CurrentMidDoc();
  int32_t duration = m.duration;
  if (duration <= 0) duration = std::max(1, doc ? doc->snapStep : 1);

  CNoteEvent on(*this), off(*this);
  on.Detach();
  off.Detach();
  on.SetStartFlag(true);
  off.SetStartFlag(false);
  if (IsNoteOn()) {
    off.delta_ = delta_ + duration;
  } else {
    // A note-off at 100 with duration 240 would start at -140, so the note-on is put at 0.
    on.delta_ = std::max(0, delta_ - duration);
  }
  if (m.select && doc) doc->sequence.DeselectAll();

  // The note-on goes after the events already at its time, so that a note ending there is off first.
  MidiMergeRecord r;
  r.track = track;
  r.forward = false;
  const ListPos onPos = on.CMidiEvent::MergeIntoTrack(r);
  if (!onPos) return 0;
  CNoteEvent* liveOn = Note(track->GetEventAt(onPos));
  const ListPos offPos = off.CMidiEvent::InsertCopyIntoTrack(track, true, onPos);
  if (!offPos) {
    // Takes the note-on out again, so that a failed note-off leaves no half note behind.
    liveOn->CMidiEvent::RemoveFromTrack(track, false, nullptr);
    return 0;
  }
  // The list holds copies, so the link is made between the live events and not between the two
  // locals.
  CNoteEvent* liveOff = Note(track->GetEventAt(offPos));
  liveOn->partner_ = liveOff;
  liveOff->partner_ = liveOn;
  liveOff->RecordUndoInsert(nullptr);
  if (m.select) {
    liveOn->CMidiEvent::SetSelected(true, false, nullptr);
    liveOff->CMidiEvent::SetSelected(true, false, nullptr);
  }
  // The note-off was put right behind the note-on whatever its time, so both are now moved to
  // their places.
  track->ReorderEvent(onPos);
  track->ReorderEvent(offPos);
  // On this result the function ends at once and does not touch liveOn again.
  if (track->MergeOverlappingNotes(onPos, nullptr) == kUpdateEventsRemoved) return 0;
  if (m.select && doc) doc->selEnd = doc->selStart;
  if (m.notify) liveOn->NotifyViews(kUpdateEventsInserted, nullptr);
  if (doc) doc->SetModifiedFlag(true);
  // This object is only the template, but it reports where its note-on landed.
  listPos_ = onPos;
  return onPos;
}

void CNoteEvent::SetChannel(int channel) {
  channel &= 15;
  CMidiTrack* t = GetTrack();
  // Channel use is counted by note-ons in a track; note-offs must not change the count.
  if (t && IsNoteOn() && channel != channel_) {
    t->AddChannelUse(channel, false);
    t->RemoveChannelUse(channel_, false);
  }
  channel_ = static_cast<uint8_t>(channel);
}

void CNoteEvent::SetPitch(int pitch) { pitch_ = static_cast<uint8_t>(std::clamp(pitch, 0, 127)); }

// Applies the scale first, then the accent, which overrides it. With scale 25, 80 becomes 100 and
// 110 becomes 137, capped at 127; with an accent the result is 110 for any input.
void CNoteEvent::SetVelocity(int velocity) {
  int v = std::clamp(velocity, 0, 255);
  if (flags_ & kScaled) v = std::min(127, v + v * scale_ / 100);
  if (flags_ & kAccent) v = 110;
  velocity_ = static_cast<uint8_t>(std::min(v, 127));
}

// Changes no velocity by itself: the scale, like the accent below, takes effect at the next
// SetVelocity.
void CNoteEvent::SetVelocityPercent(bool on, int percentage) {
  if (on) {
    flags_ |= kScaled;
    scale_ = static_cast<uint8_t>(percentage);
  } else {
    flags_ &= ~kScaled;
  }
}

void CNoteEvent::SetAccent(bool on) {
  if (on) flags_ |= kAccent; else flags_ &= ~kAccent;
}

void CNoteEvent::SetFlagBit1(bool on) {
  if (on) flags_ |= kTieLink; else flags_ &= ~kTieLink;
}

// Status and kOn have to change together, since some code tests the one and some the other.
void CNoteEvent::SetStartFlag(bool start) {
  status_ = start ? 0x90 : 0x80;
  if (start) flags_ |= kOn; else flags_ &= ~kOn;
}

// Length of this pair alone, INT_MAX while it has no partner.
int32_t CNoteEvent::GetSpanLength() const {
  if (!partner_) return INT_MAX;
  return std::abs(Note(partner_)->OwnTime() - OwnTime());
}

int32_t CNoteEvent::GetNoteLength() const {
  if (!partner_) return GetSpanLength();
  // GetTime follows ties, OwnTime does not. For notes 0 to 480 and 480 to 960 tied together, the
  // first note-on has span 480 but note length 960.
  return std::abs(partner_->GetTime() - OwnTime());
}

// Moves the other half and keeps this one in place: a note-on moves its end, a note-off its start.
void CNoteEvent::SetSpanLength(int32_t length) {
  if (!partner_) return;
  partner_->RecordUndoChange(nullptr);
  partner_->SetTime(IsNoteOn() ? OwnTime() + length : OwnTime() - length);
}

// The search runs from the note-off, so a note-on hands it to its partner. Both meeting halves
// need kTieLink, and the next note-on must stand later in the list at the same time.
CNoteEvent* CNoteEvent::FindTieNext(bool partnerOfIt) const {
  if (IsNoteOn()) return partner_ ? Note(partner_)->FindTieNext(partnerOfIt) : nullptr;
  if (!(flags_ & kTieLink)) return nullptr;
  CMidiTrack* t = GetTrack();
  if (!t) return nullptr;
  const int32_t time = OwnTime();
  for (ListPos p = t->events().NextIndex(listPos_); p; p = t->events().NextIndex(p)) {
    CMidiEvent* e = t->GetEventAt(p);
    if (!e) break;
    CNoteEvent* n = AsNoteEvent(e);
    // Notes are asked for OwnTime because GetTime would itself start a tie search.
    const int32_t et = n ? n->OwnTime() : e->GetTime();
    // Events are in time order, so nothing after a later one can match.
    if (et > time) break;
    if (n && n->IsNoteOn() && (n->flags_ & kTieLink) && n->pitch_ == pitch_ && n->channel_ == channel_ && et == time)
      return partnerOfIt ? Note(n->partner_) : n;
  }
  return nullptr;
}

// The mirror of FindTieNext: it runs from the note-on back to a flagged note-off at the same time.
CNoteEvent* CNoteEvent::FindTiePrevious(bool partnerOfIt) const {
  if (!IsNoteOn()) return partner_ ? Note(partner_)->FindTiePrevious(partnerOfIt) : nullptr;
  if (!(flags_ & kTieLink)) return nullptr;
  CMidiTrack* t = GetTrack();
  if (!t) return nullptr;
  const int32_t time = OwnTime();
  for (ListPos p = t->events().PrevIndex(listPos_); p; p = t->events().PrevIndex(p)) {
    CMidiEvent* e = t->GetEventAt(p);
    if (!e) break;
    CNoteEvent* n = AsNoteEvent(e);
    const int32_t et = n ? n->OwnTime() : e->GetTime();
    if (et < time) break;
    if (n && n->IsNoteOff() && (n->flags_ & kTieLink) && n->pitch_ == pitch_ && n->channel_ == channel_ && et == time)
      return partnerOfIt ? Note(n->partner_) : n;
  }
  return nullptr;
}

CNoteEvent* CNoteEvent::GetTieNeighbour(int direction) const {
  if (direction == 0) return IsNoteOn() ? FindTiePrevious(true) : FindTieNext(true);
  return IsNoteOn() ? FindTieNext(false) : FindTiePrevious(false);
}

CNoteEvent* CNoteEvent::FirstOfTieChain(CNoteEvent* noteOn) {
  CNoteEvent* n = noteOn;
  for (int guard = 0; n && guard < 65536; ++guard) {
    CNoteEvent* prev = n->FindTiePrevious(true);
    // Coming back to the start means a ring, and the guard bounds a ring that misses it.
    if (!prev || prev == noteOn) break;
    n = prev;
  }
  return n;
}

// Gives the outer end of the tied note: with 0 to 480 tied to 480 to 960, both note-ons answer 0
// and both note-offs 960.
int32_t CNoteEvent::GetTime() const {
  const CNoteEvent* n = this;
  for (int guard = 0; guard < 65536; ++guard) {
    const CNoteEvent* next = n->GetTieNeighbour(0);
    if (!next || next == this) break;
    n = next;
  }
  return n->OwnTime();
}

void CNoteEvent::SetPrevEvent(CMidiEvent* prev, bool recordUndo, bool keepAbsolute) {
  if (!IsNoteOn()) return;
  CMidiEvent::SetPrevEvent(prev, recordUndo, keepAbsolute);
  // The note-on sets the partner too. It must use the base version, as this override ignores
  // note-offs.
  if (partner_ && partner_->prev_event() != prev) partner_->CMidiEvent::SetPrevEvent(prev, recordUndo, keepAbsolute);
}

void CNoteEvent::MergeTieChain() {
  CNoteEvent* on = IsNoteOn() ? this : Note(partner_);
  if (!on) return;
  on = FirstOfTieChain(on);
  // All halves are collected before any is removed, because the tie search needs partners and list
  // positions intact.
  std::vector<CNoteEvent*> halves;
  for (CNoteEvent* n = on; n && halves.size() < 65536; n = n->FindTieNext(false)) {
    halves.push_back(n);
    if (!n->partner_) break;
    halves.push_back(Note(n->partner_));
  }
  if (halves.size() <= 2) return;
  CNoteEvent* first = halves.front();
  CNoteEvent* last = halves.back();
  if (last->IsNoteOn()) return;  // a damaged chain: leave it
  CMidiTrack* t = first->GetTrack();
  first->RecordUndoChange(nullptr);
  last->RecordUndoChange(nullptr);
  // Three tied notes make six halves, of which 1 to 4 go. The note override would take their
  // partners along, and so the first and last half as well. Called on an inner half, this event
  // itself leaves the track.
  for (size_t i = 1; i + 1 < halves.size(); ++i) halves[i]->CMidiEvent::RemoveFromTrack(t, false, nullptr);
  first->partner_ = last;
  last->partner_ = first;
  first->flags_ &= ~kTieLink;
  last->flags_ &= ~kTieLink;
}

// ---- pairing while a file is read ----

ReadNotePairing& ReadNotePairing::Instance() {
  static ReadNotePairing index;
  return index;
}

// Must run before a track's events are read; stale entries would pair its note-offs with notes of
// the track before.
void ReadNotePairing::StartTrack(const CMidiTrack* track) {
  ReadNotePairing& index = Instance();
  index.track_ = track;
  index.next_ = 0;
  for (auto& notes : index.open_) notes.clear();  // the vectors keep their room for the next track
  for (auto& notes : index.paired_) notes.clear();
}

ReadNotePairing* ReadNotePairing::For(const CMidiTrack* track) {
  ReadNotePairing& index = Instance();
  return track && index.track_ == track ? &index : nullptr;
}

void ReadNotePairing::AddNoteOn(CNoteEvent* on) { open_[Key(*on)].push_back({next_++, on}); }

// Pops the latest open note-on, or returns null with nothing changed. `swallowed` is used only
// with overlap off and must then be given.
CNoteEvent* ReadNotePairing::Pair(const CNoteEvent& off, bool overlap, std::vector<CNoteEvent*>* swallowed) {
  std::vector<Entry>& open = open_[Key(off)];
  if (open.empty()) return nullptr;
  const Entry found = open.back();
  open.pop_back();
  if (!overlap) {
    // Every paired note after the one found goes; so the found one is the latest paired note.
    std::vector<Entry>& paired = paired_[Key(off)];
    // With A at order 0 and B at 1, the first note-off pairs B. The second finds A, B's order is
    // higher, so B is swallowed and A takes its place, which keeps the stack in rising order.
    while (!paired.empty() && paired.back().order > found.order) {
      swallowed->push_back(paired.back().note);
      paired.pop_back();
    }
    paired.push_back(found);
  }
  return found.note;
}
