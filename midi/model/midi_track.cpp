/*
 * Keeps one track's events in time order and edits them so that list order, channel use counts,
 * undo records and views stay in step. Edits build a temporary event and merge or insert it into
 * the list, with undo groups around the compound ones and view notices after the change. Counting
 * a channel's first use also picks an output key for it and may copy a program, volume and pan to
 * that key from a neighbouring one. Moving an event can push the end-of-track event and the song
 * length outwards. Overlap handling trims, splits or removes notes of the same pitch and channel
 * around one note that keeps its extent.
 */
#include "midi/model/midi_track.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/note_event.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace {

int32_t OrderTime(const CMidiEvent* e) { return e->GetOwnTime(); }

uint8_t PortKeyIndex(uint16_t key) { return static_cast<uint8_t>(key & 0x1FF); }

// Channel 10 of a port holds the drums of General MIDI songs.
constexpr int kDrumChannel = 9;
// The low four bits of a key are the channel and the bits above them the port, so keys 9, 25 and
// 41 are the drum keys of ports 0, 1 and 2.
bool IsDrumKey(int key) { return (key & 15) == kDrumChannel; }

}  // namespace

// Each slot starts on port 0 with its own channel number: slot 5 maps to key 5. AssignFreeChannel
// moves a slot off this default when its key is already taken.
CMidiTrack::CMidiTrack() {
  for (int c = 0; c < 16; ++c) channelMap_[c] = static_cast<uint16_t>(c);
}

// Frees the events from the tail forward, detaching the trackers of each before it goes. The views
// hear of the removal last, when the list is already empty, so a handler can rely on the track
// number but not on finding events.
CMidiTrack::~CMidiTrack() {
  events_.Lock();
  while (auto* e = static_cast<CMidiEvent*>(events_.RemoveTail())) {
    e->CMidiObject::DetachTrackers();
    e->Free();
  }
  if (MidiDocumentCore* doc = CurrentMidDoc()) {
    CMidiUpdateHint hint;
    hint.track = number_;
    doc->NotifyViews(nullptr, kUpdateTrackRemoving, &hint);
  }
}

// An empty track yields INT_MAX, not 0, so callers must not add to the result without checking for
// it.
int32_t CMidiTrack::GetEndTime() const {
  CMidiEvent* tail = GetTailEvent();
  return tail ? tail->GetTime() : INT_MAX;
}

// Joins the number and the name text with " : " when both are asked for and present. Without a
// track name event, only the number part is returned, or an empty string.
std::string CMidiTrack::GetName(int flags) const {
  std::string out;
  if (flags & kNameNumber) {
    const std::string format = (flags & kNameTrackWord) ? LoadResString8(24709) : std::string("%2u");
    out = FormatPattern(format, {static_cast<unsigned>(displayNumber_)});
  }
  if (flags & kNameText) {
    CMidiEvent* first = GetHeadEvent();
    if (first) {
      const int32_t t = first->GetTime();
      for (ListPos p = events_.GetHeadPosition(); p; p = events_.NextIndex(p)) {
        CMidiEvent* e = GetEventAt(p);
        // Only events sharing the first event's time are searched, so a track name event further
        // into the song is not taken for the name.
        if (!e || e->GetTime() != t) break;
        if (e->IsMetaType(kMetaTrackName)) {
          // The text is built from pointer and length because event data carries its size
          // separately and need not end in a zero byte.
          std::string text(reinterpret_cast<const char*>(e->GetDataPointer()), e->GetDataLength());
          if (!out.empty()) out += " : ";
          out += text;
          break;
        }
      }
    }
  }
  return out;
}

static void NotifyTrack(int code, int track) {
  if (MidiDocumentCore* doc = CurrentMidDoc()) {
    CMidiUpdateHint hint;
    hint.track = track;
    doc->NotifyViews(nullptr, code, &hint);
  }
}

// Merges a track name event with replace set, so a rename takes the place of the old name. The
// undo group is closed before views, console rows and the score observer hear of it, so they see
// the finished edit.
void CMidiTrack::SetName(const std::string& text, bool notify) {
  BeginMidiUndoGroup(nullptr, 0);
  CMetaEvent name(kMetaTrackName, static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
  MidiMergeRecord m;
  m.track = this;
  m.forward = true;
  m.replace = true;
  name.MergeIntoTrack(m);
  EndMidiUndoGroup(nullptr, 0);
  MidiDocumentCore* doc = CurrentMidDoc();
  if (notify && doc) {
    NotifyTrack(kUpdateTrackChanged, number_);
    doc->RefreshConsoleRows(kConsoleTrackName, number_, 255);
    if (doc->linkedToScore && doc->observer()) doc->observer()->OnLinkedTrackName(number_);
  }
}

// Builds the run channel prefix, instrument name, program change, working backwards from the
// program change at time 0. GetProgramAt recognises a name only in this arrangement. Returns 0 if
// the program change could not be placed, else 1; an empty text changes the program and leaves the
// name events alone.
int CMidiTrack::SetInstrumentName(int channel, const std::string& text, int program, bool notify) {
  BeginMidiUndoGroup(nullptr, 0);
  const ListPos pcPos = InsertProgramChange(channel, 0, program);
  if (!pcPos) {
    // The group opened above must be closed on this early exit too, or later edits would fall into
    // it.
    EndMidiUndoGroup(nullptr, 0);
    return 0;
  }
  if (!text.empty()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<uint32_t>(text.size());
    ListPos namePos = events_.PrevIndex(pcPos);
    CMidiEvent* before = GetEventAt(namePos);
    if (before && before->IsMetaType(kMetaInstrumentName)) {
      // Recorded before SetData, while the event still holds the old text that undo has to bring
      // back.
      before->RecordUndoChange(nullptr);
      static_cast<CMetaEvent*>(before)->SetData(bytes, length);
    } else {
      CMetaEvent name(kMetaInstrumentName, length, bytes);
      namePos = name.InsertCopyIntoTrack(this, false, pcPos);
      if (CMidiEvent* e = GetEventAt(namePos)) e->RecordUndoInsert(nullptr);
    }
    if (namePos) {
      CMidiEvent* prefix = GetEventAt(events_.PrevIndex(namePos));
      const bool named = prefix && prefix->IsMetaType(kMetaChannelPrefix) && prefix->GetDataLength() == 1 &&
                         prefix->GetDataPointer()[0] == channel;
      // A name without a one-byte prefix for this very channel directly before it gets a new
      // prefix. Otherwise GetProgramAt would not match the name to the channel.
      if (!named) {
        const uint8_t ch = static_cast<uint8_t>(channel);
        CMetaEvent p(kMetaChannelPrefix, 1, &ch);
        if (CMidiEvent* e = GetEventAt(p.InsertCopyIntoTrack(this, false, namePos))) e->RecordUndoInsert(nullptr);
      }
    }
  }
  EndMidiUndoGroup(nullptr, 0);
  if (notify) {
    NotifyTrack(kUpdateInstrument, number_);
    if (MidiDocumentCore* doc = CurrentMidDoc()) doc->RefreshConsoleRows(kUpdateInstrument, number_, 255);
  }
  if (MidiDocumentCore* doc = CurrentMidDoc()) doc->SetModifiedFlag(true);
  return 1;
}

// A result of 0 means either program 0 or no program change; only FindProgramChange, through its
// position, tells the two apart. The name stays empty unless both the name event and a prefix for
// this channel stand directly before the program change.
int CMidiTrack::GetProgramAt(int channel, std::string* name) const {
  ListPos pos = 0;
  const int program = FindProgramChange(channel, 0, &pos);
  if (name) name->clear();
  if (!pos) return 0;
  const ListPos namePos = events_.PrevIndex(pos);
  CMidiEvent* n = GetEventAt(namePos);
  CMidiEvent* prefix = GetEventAt(events_.PrevIndex(namePos));
  if (name && n && n->IsMetaType(kMetaInstrumentName) && prefix && prefix->IsMetaType(kMetaChannelPrefix) &&
      prefix->GetDataLength() == 1 && prefix->GetDataPointer()[0] == channel)
    name->assign(reinterpret_cast<const char*>(n->GetDataPointer()), n->GetDataLength());
  return program;
}

void CMidiTrack::SetKeySignature(int sharpsOrFlats, bool minor, int32_t time) {
  // Flats are negative and are stored as a two's complement byte: three flats, -3, become 0xFD.
  // GetKeySignatureAt casts the byte back to int8_t to get -3 again.
  const uint8_t data[2] = {static_cast<uint8_t>(static_cast<int8_t>(sharpsOrFlats)), static_cast<uint8_t>(minor ? 1 : 0)};
  CMetaEvent key(kMetaKeySignature, 2, data);
  key.set_delta(std::max(0, time));
  BeginMidiUndoGroup(nullptr, 0);
  MidiMergeRecord m;
  m.track = this;
  m.replace = true;
  key.MergeIntoTrack(m);
  EndMidiUndoGroup(nullptr, 0);
}

// Gives 0 and major when no key signature is found or its data is not exactly two bytes long.
// Either output pointer may be null.
void CMidiTrack::GetKeySignatureAt(int* sharpsOrFlats, bool* minor, int32_t time) const {
  CMetaEvent pattern(kMetaKeySignature, 0, nullptr);
  MidiSearchRecord s;
  s.track = const_cast<CMidiTrack*>(this);
  s.time = time;
  CMidiEvent* e = GetEventAt(pattern.FindPosition(s));
  const bool ok = e && e->GetDataLength() == 2;
  if (sharpsOrFlats) *sharpsOrFlats = ok ? static_cast<int8_t>(e->GetDataPointer()[0]) : 0;
  if (minor) *minor = ok && e->GetDataPointer()[1] != 0;
}

int CMidiTrack::FindProgramChange(int channel, int32_t time, ListPos* position) const {
  if (position) *position = 0;
  // A channel with no counted uses is answered without a search, so a program change standing on
  // such a channel is not reported. FindControlChange does the same.
  if (useCount_[channel & 15] == 0) return 0;
  CProgramChangeEvent pattern(channel);
  MidiSearchRecord s;
  s.track = const_cast<CMidiTrack*>(this);
  s.forward = false;
  s.time = time;
  const ListPos pos = pattern.FindPosition(s);
  auto* e = static_cast<CChannelEvent*>(GetEventAt(pos));
  if (!e) return 0;
  if (position) *position = pos;
  return e->data1();
}

// Returns the controller's value, the second data byte. Since 0 is also a valid value, pass a
// position to learn whether an event was found: it stays 0 if not.
int CMidiTrack::FindControlChange(int channel, int controller, int32_t time, ListPos* position) const {
  if (position) *position = 0;
  if (useCount_[channel & 15] == 0) return 0;
  CControlChangeEvent pattern(channel, controller);
  MidiSearchRecord s;
  s.track = const_cast<CMidiTrack*>(this);
  s.forward = true;
  s.time = time;
  const ListPos pos = pattern.FindPosition(s);
  auto* e = static_cast<CChannelEvent*>(GetEventAt(pos));
  if (!e) return 0;
  if (position) *position = pos;
  return e->data2();
}

// Merges a channel event in at its time, replacing an equal one; searches from the nearer end.
static ListPos MergeChannelEvent(CMidiTrack* track, CMidiEvent& e, int32_t time) {
  MidiDocumentCore* doc = CurrentMidDoc();
  time = std::max(0, time);
  e.set_delta(time);
  const int32_t length = doc ? doc->songLength : 0;
  MidiMergeRecord m;
  m.track = track;
  m.replace = true;
  // With a song length of 1000, time 300 is searched from the front and time 700 from the back.
  // Without a document the length counts as 0 and the search runs from the back.
  m.forward = time < length / 2;
  const ListPos pos = e.MergeIntoTrack(m);
  if (pos && doc && time > length) {
    // Puts back the length read before the merge, so that SetSongLength starts from the old value
    // even if the merge has already changed it.
    doc->songLength = length;
    doc->SetSongLength(time, true);
  }
  return pos;
}

ListPos CMidiTrack::InsertProgramChange(int channel, int32_t time, int program) {
  CProgramChangeEvent e(channel, program);
  const ListPos pos = MergeChannelEvent(this, e, time);
  if (CMidiEvent* live = GetEventAt(pos)) live->NotifyViews(kUpdateEventsChanged, nullptr);
  return pos;
}

ListPos CMidiTrack::InsertControlChange(int channel, int32_t time, int controller, int value) {
  CControlChangeEvent e(channel, controller, value);
  return MergeChannelEvent(this, e, time);
}

bool CMidiTrack::HasLyrics() const {
  for (ListPos p = events_.GetHeadPosition(); p; p = events_.NextIndex(p))
    if (CMidiEvent* e = GetEventAt(p); e && e->IsMetaType(kMetaLyric)) return true;
  return false;
}

// Counts one event of the channel for the track and for the whole song. Each call needs a matching
// RemoveChannelUse with the same marked value, or both sets of counters drift.
void CMidiTrack::AddChannelUse(int channel, bool marked) {
  const int c = channel & 15;
  MidiDocumentCore* doc = CurrentMidDoc();
  useMask_ |= 1u << c;
  // The counter is already 1 when the block runs, so the slot counts as used while
  // AssignFreeChannel looks for a key. The console message packs track and channel: track 3,
  // channel 5 gives 0x30005.
  if (useCount_[c]++ == 0) {
    AssignFreeChannel(c);
    if (doc && !doc->consoleQuiet) doc->NotifyConsoles(kConsoleVoiceOn, (uint32_t(uint8_t(number_)) << 16) | c);
  }
  if (marked) ++markedCount_[c];
  if (doc) {
    CMidiSequence& s = doc->sequence;
    ++s.useCount[c];
    s.useMask |= 1u << c;
    if (marked) ++s.markedCount[c];
  }
}

// Undoes one AddChannelUse. Counters stop at zero, and a mask bit is cleared only when its count
// gets there. The slot keeps its mapped key, so a channel that is used again starts from that key.
void CMidiTrack::RemoveChannelUse(int channel, bool marked) {
  const int c = channel & 15;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (useCount_[c] > 0 && --useCount_[c] == 0) {
    useMask_ &= ~(1u << c);
    if (doc && !doc->consoleQuiet) doc->NotifyConsoles(kConsoleVoiceOff, (uint32_t(uint8_t(number_)) << 16) | c);
  }
  if (marked && markedCount_[c] > 0) --markedCount_[c];
  if (doc) {
    CMidiSequence& s = doc->sequence;
    if (s.useCount[c] > 0 && --s.useCount[c] == 0) s.useMask &= ~(1u << c);
    if (marked && s.markedCount[c] > 0) --s.markedCount[c];
  }
}

// A channel above 15 means the sum over all sixteen. Marked uses are part of the use count, so
// leaving them out is a subtraction: 10 uses with 3 marked give 7.
int CMidiTrack::CountChannelNotes(int channel, bool includeMarked) const {
  int sum = 0;
  for (int c = 0; c < 16; ++c) {
    if (channel <= 15 && c != channel) continue;
    sum += useCount_[c] - (includeMarked ? 0 : markedCount_[c]);
  }
  return sum;
}

bool CMidiTrack::KeyCollides(int channel, uint16_t key) const {
  for (int s = 0; s < 16; ++s)
    if (s != channel && useCount_[s] > 0 && channelMap_[s] == key) return true;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return false;
  for (int n = 0; n < doc->sequence.GetTrackCount(); ++n) {
    const CMidiTrack* t = doc->sequence.GetTrack(n);
    // Tracks with the same display number may share a key with this one, so they are not compared.
    if (!t || t == this || t->displayNumber_ == displayNumber_) continue;
    // A score staff track holds the keys of all its slots, even of those without uses.
    for (int s = 0; s < 16; ++s)
      if ((t->useCount_[s] > 0 || (t->flags_ & kScoreStaff)) && t->channelMap_[s] == key) return true;
  }
  return false;
}

// Drum tracks share the drum channel: it is never moved away, never taken by another slot, and
// programs are not copied between it and the melodic channels.
void CMidiTrack::AssignFreeChannel(int channel) {
  const int c = channel & 15;
  uint16_t key = channelMap_[c];
  if (IsDrumKey(key)) return;
  // Moves up within the port only. Key 8, if taken, becomes 9, which is the drum key, and so 10.
  // The search ends at channel 15 and keeps that key even if it collides, as going further would
  // spill into the next port.
  while (KeyCollides(c, key) && (key & 15) < 15) {
    ++key;
    if (IsDrumKey(key)) ++key;
  }
  channelMap_[c] = key;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  ChannelState& state = doc->channels[PortKeyIndex(key)];
  // 255 marks a key that has no program yet. A key that has one keeps its settings, so nothing is
  // copied or sent.
  if (state.program != 255) return;
  int sourceKey = -1;
  // The nearest used melodic slot below this one supplies the settings; failing that, the highest
  // used melodic slot of the preceding track does.
  for (int s = c - 1; s >= 0 && sourceKey < 0; --s)
    if (useCount_[s] > 0 && !IsDrumKey(channelMap_[s])) sourceKey = channelMap_[s];
  if (sourceKey < 0 && number_ > 0) {
    if (const CMidiTrack* before = doc->sequence.GetTrack(number_ - 1)) {
      for (int s = 15; s >= 0 && sourceKey < 0; --s)
        if (before->useCount_[s] > 0 && !IsDrumKey(before->channelMap_[s])) sourceKey = before->channelMap_[s];
    }
  }
  if (sourceKey < 0) return;
  const ChannelState& source = doc->channels[PortKeyIndex(static_cast<uint16_t>(sourceKey))];
  if (source.program == 255) return;
  // Messages hold the port in the top byte, then the second data byte, the first data byte and the
  // status. Program 5 on port 1, channel 2 is 0x010005C2. The 7-bit mask keeps bit 31 clear, which
  // the closing message below sets.
  const uint32_t port = uint32_t((key >> 4) & 0x7F) << 24;
  const uint32_t ch = key & 15;
  auto send = [&](uint32_t m) {
    if (doc->observer()) doc->observer()->OnShortMessage(m);
  };
  state.program = source.program;
  state.flags |= 0x1;
  send(port | (uint32_t{state.program} << 8) | 0xC0 | ch);
  if (source.volume != state.volume) {
    state.volume = source.volume;
    state.flags |= 0x2;
    // Controller 7 is volume and controller 10, below, is pan. Volume 100 on port 0, channel 2 is
    // sent as 0x006407B2.
    send(port | (uint32_t{state.volume} << 16) | (7u << 8) | 0xB0 | ch);
  }
  if (source.pan != state.pan) {
    state.pan = source.pan;
    state.flags |= 0x4;
    send(port | (uint32_t{state.pan} << 16) | (10u << 8) | 0xB0 | ch);
  }
  // Sent last because it carries state.flags, which the steps above add to.
  send(0x81000000u | (uint32_t(key & 0x7FF) << 12) | state.flags);
}

void CMidiTrack::AssignFreeChannels() {
  for (int c = 0; c < 16; ++c)
    if (useCount_[c] != 0) AssignFreeChannel(c);
}

// The result counts from 1, so that 0 can mean that no channel is used. It is the track's own
// slot, not the output channel it maps to.
int CMidiTrack::GetFirstChannel() const {
  for (int c = 0; c < 16; ++c)
    if (useCount_[c] > 0) return c + 1;
  return 0;
}

bool CMidiTrack::SetSelected(bool on) {
  const bool old = flags_ & kSelected;
  if (on) flags_ |= kSelected; else flags_ &= ~kSelected;
  MidiDocumentCore* doc = CurrentMidDoc();
  // Views are told only if the state really changed and a time range is selected, as the notice
  // covers just that range. The previous state is returned in either case.
  if (old != on && doc && doc->selStart < doc->selEnd) {
    CMidiUpdateHint hint;
    hint.track = number_;
    RECT range{doc->selStart, 0, doc->selEnd, 0};
    hint.extents.push_back(range);
    doc->NotifyViews(nullptr, kUpdateTrackRange, &hint);
  }
  return old;
}

// Puts one event back in its place after its time has changed, and returns 1 if it moved in the
// list. The other events must already be in order, because each scan stops at the first event that
// fits.
int CMidiTrack::ReorderEvent(ListPos position) {
  CMidiEvent* ev = GetEventAt(position);
  if (!ev) return 0;
  // Cancels the base time, so an event that would start before the song lands at time 0.
  if (ev->GetOwnTime() < 0) ev->set_delta(-ev->GetBaseTime());
  const int32_t t = OrderTime(ev);
  MidiDocumentCore* doc = CurrentMidDoc();

  // Looks from the tail for the last end-of-track event and, if it lies before the new time, moves
  // it there first. The scans below treat that event as a barrier, so it has to be in place before
  // they run.
  for (ListPos p = events_.GetTailPosition(); p; p = events_.PrevIndex(p)) {
    CMidiEvent* e = GetEventAt(p);
    if (!e->IsEndOfTrack()) continue;
    if (e != ev && e->GetTime() < t) {
      e->RecordUndoChange(nullptr);
      e->SetTime(t);
      if (p == events_.GetTailPosition()) {
        e->NotifyViews(kUpdateEventsChanged, nullptr);
      } else {
        // Position 0 asks for the end of the list, where the end-of-track event belongs.
        events_.MoveBefore(0, p);
        e->NotifyViews(kUpdateEventsMoved, nullptr);
      }
    }
    break;
  }
  if (doc && doc->songLength < t) doc->SetSongLength(t, true);
  if (endTime_ < t) endTime_ = t;

  ListPos n = events_.NextIndex(position);
  if (CMidiEvent* e = GetEventAt(n); e && !e->IsEndOfTrack() && OrderTime(e) < t) {
    while (n) {
      CMidiEvent* f = GetEventAt(n);
      // Stops at the first event that is not earlier, so an event moved later goes ahead of those
      // at its new time. With t = 480 and events at 240, 360 and 480 after it, it lands between
      // 360 and 480.
      if (f->IsEndOfTrack() || OrderTime(f) >= t) break;
      n = events_.NextIndex(n);
    }
    ev->RecordUndoChange(nullptr);
    events_.MoveBefore(n, position);
    return 1;
  }
  ListPos p = events_.PrevIndex(position);
  if (CMidiEvent* e = GetEventAt(p); e && (OrderTime(e) > t || e->IsEndOfTrack())) {
    while (p) {
      CMidiEvent* f = GetEventAt(p);
      // An event moved earlier goes behind those at its new time, since only strictly later events
      // and end-of-track events are passed.
      if (!(OrderTime(f) > t || f->IsEndOfTrack())) break;
      p = events_.PrevIndex(p);
    }
    ev->RecordUndoChange(nullptr);
    events_.MoveAfter(p, position);
    return 1;
  }
  return 0;
}

// Tracks sounding notes as one 16-bit channel mask per pitch, so pitch 60 on channels 0 and 1 is
// no overlap. A second note-on before the note-off counts as one, and so does a note-off with
// nothing sounding. Where the document does not allow overlaps, the answer is 0 without a scan.
int CMidiTrack::HasOverlappingNotes() const {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (doc && !doc->allowOverlap) return 0;
  std::array<uint16_t, 128> sounding{};
  for (ListPos p = events_.GetHeadPosition(); p; p = events_.NextIndex(p)) {
    CNoteEvent* n = AsNoteEvent(GetEventAt(p));
    if (!n) continue;
    const uint16_t bit = uint16_t(1u << n->GetChannel());
    uint16_t& s = sounding[n->GetPitch() & 127];
    if (n->IsNoteOn()) {
      if (s & bit) return 1;
      s |= bit;
    } else {
      if (!(s & bit)) return 1;
      s &= ~bit;
    }
  }
  return 0;
}

// Resolves the note starting at xOn against the note y, which keeps its extent.
void CMidiTrack::ResolveAgainst(ListPos xOnPos, CNoteEvent* y, bool* changed) {
  CNoteEvent* xOn = AsNoteEvent(GetEventAt(xOnPos));
  if (!xOn || !xOn->GetPartner()) return;
  auto* xOff = static_cast<CNoteEvent*>(xOn->GetPartner());
  // Used without a check: the caller must pass a note-on that has a partner, as
  // MergeOverlappingNotes makes sure of.
  auto* yOff = static_cast<CNoteEvent*>(y->GetPartner());
  const int32_t ys = y->OwnTime(), ye = yOff->OwnTime();
  const int32_t xs = xOn->OwnTime(), xe = xOff->OwnTime();
  MidiDocumentCore* doc = CurrentMidDoc();
  // With Y at 100 to 200, X at 50 to 300 becomes 50 to 100 and 200 to 300, X at 50 to 150 becomes
  // 50 to 100, X at 150 to 300 becomes 200 to 300, and X at 120 to 180 is removed. Notes that only
  // touch Y stay as they are.
  if (xs < ys) {
    if (ys >= xe) return;
    if (ye < xe) {
      // Split X around Y.
      CNoteEvent newOff(*xOff), newOn(*xOn);
      // Detached copies have no base time to count from, so the deltas set below are whole times.
      // The attached events further down need their base time subtracted.
      newOff.Detach();
      newOn.Detach();
      newOff.set_delta(ys);
      newOn.set_delta(ye);
      // The new note-off goes directly before Y's note-on, and the new note-on directly after Y's
      // note-off. At equal times only list order keeps the notes apart, and HasOverlappingNotes
      // reads it that way.
      const ListPos offPos = newOff.CMidiEvent::InsertCopyIntoTrack(this, false, y->list_position());
      const ListPos onPos = newOn.CMidiEvent::InsertCopyIntoTrack(this, true, yOff->list_position());
      auto* liveOff = AsNoteEvent(GetEventAt(offPos));
      auto* liveOn = AsNoteEvent(GetEventAt(onPos));
      // The split needs both events. If one is missing, the other is taken out again, and X is
      // still untouched because its undo records and partner links come later.
      if (!liveOff || !liveOn) {
        if (liveOff) liveOff->CMidiEvent::RemoveFromTrack(this, false, nullptr);
        if (liveOn) liveOn->CMidiEvent::RemoveFromTrack(this, false, nullptr);
        return;
      }
      xOn->RecordUndoChange(nullptr);
      xOff->RecordUndoChange(nullptr);
      liveOff->RecordUndoInsert(nullptr);
      liveOn->RecordUndoInsert(nullptr);
      // X's note-on now ends at the new note-off, and X's old note-off closes the new note-on. All
      // four links must change together, or a note would point at the wrong end.
      xOn->SetPartner(liveOff);
      liveOff->SetPartner(xOn);
      liveOn->SetPartner(xOff);
      xOff->SetPartner(liveOn);
      if (doc) {
        CMidiUpdateHint hint;
        hint.track = number_;
        hint.objects = {liveOff, liveOn};
        doc->NotifyViews(nullptr, kUpdateEventsInserted, &hint);
      }
    } else {
      xOff->RecordUndoChange(nullptr);
      xOff->set_delta(ys - xOff->GetBaseTime());
      events_.MoveBefore(y->list_position(), xOff->list_position());
      xOff->NotifyViews(kUpdateEventsMoved, nullptr);
    }
  } else {
    if (xs >= ye) return;
    if (xe > ye) {
      xOn->RecordUndoChange(nullptr);
      xOn->set_delta(ye - xOn->GetBaseTime());
      events_.MoveAfter(yOff->list_position(), xOnPos);
      xOn->NotifyViews(kUpdateEventsMoved, nullptr);
    } else {
      xOn->RemoveFromTrack(this, true, nullptr);
    }
  }
  if (doc) doc->SetModifiedFlag(true);
  *changed = true;
}

// Makes room for the note-on at the position by cutting back other notes of the same pitch and
// channel. A note-on without a partner or with zero length is removed instead. Returns the update
// code for what happened, or 0 if nothing changed.
int CMidiTrack::MergeOverlappingNotes(ListPos position, void* /*view*/) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || doc->allowOverlap) return 0;
  CNoteEvent* y = AsNoteEvent(GetEventAt(position));
  if (!y || !y->IsNoteOn()) return 0;
  auto* yOff = static_cast<CNoteEvent*>(y->GetPartner());
  if (!yOff) {
    y->CMidiObject::DetachTrackers();
    y->CMidiEvent::RemoveFromTrack(this, true, nullptr);
    return kUpdateEventsRemoved;
  }
  if (yOff->OwnTime() == y->OwnTime()) {
    y->RemoveFromTrack(this, true, nullptr);
    return kUpdateEventsRemoved;
  }
  const int32_t ys = y->OwnTime(), ye = yOff->OwnTime();
  // Start at the earliest same note listed before Y at Y's own time.
  ListPos start = position;
  for (ListPos p = events_.PrevIndex(position); p; p = events_.PrevIndex(p)) {
    CNoteEvent* n = AsNoteEvent(GetEventAt(p));
    const int32_t t = GetEventAt(p)->GetOwnTime();
    if (t != ys) break;
    if (n && n->IsNoteOn() && n->GetPitch() == y->GetPitch() && n->GetChannel() == y->GetChannel()) start = p;
  }
  // Notes are collected first and resolved afterwards, because ResolveAgainst moves, inserts and
  // removes events and would disturb this walk.
  std::vector<CNoteEvent*> others;
  for (ListPos p = start; p; p = events_.NextIndex(p)) {
    CNoteEvent* n = AsNoteEvent(GetEventAt(p));
    if (!n || n == y || n == yOff || n->GetPitch() != y->GetPitch() || n->GetChannel() != y->GetChannel()) continue;
    // A note that began before Y is reached through its note-off: X at 50 to 300 against Y at 100
    // to 200 turns up at 300. That is why only a note-on at or after Y's end stops the walk.
    CNoteEvent* on = n->IsNoteOn() ? n : static_cast<CNoteEvent*>(n->GetPartner());
    if (!on || !on->GetPartner()) continue;
    if (n->IsNoteOn() && n->OwnTime() >= ye) break;
    // A note can be met at both its note-on and its note-off, but must be resolved once.
    if (std::find(others.begin(), others.end(), on) == others.end()) others.push_back(on);
  }
  bool changed = false;
  for (CNoteEvent* x : others) ResolveAgainst(x->list_position(), y, &changed);
  (void)ys;
  return changed ? kUpdateEventsChanged : 0;
}

// Works in list order, so the earlier note keeps its extent: with notes at 0 to 100 and 50 to 150,
// the second becomes 100 to 150.
void CMidiTrack::MergeAllOverlappingNotes(void* view) {
  for (ListPos p = events_.GetHeadPosition(); p;) {
    const ListPos next = events_.NextIndex(p);
    MergeOverlappingNotes(p, view);
    p = next;
  }
}

// Appends copies of the other track's events; events already in this list stay ahead of them. The
// document's time selection and track selection are cleared first.
void CMidiTrack::CopyFrom(const CMidiTrack& other) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (doc) {
    doc->selEnd = doc->selStart;
    doc->sequence.DeselectAll();
  }
  chunk_ = other.chunk_;
  name_event_position = other.name_event_position;
  instrument_name_event_position = other.instrument_name_event_position;
  flags_ = other.flags_;
  endTime_ = other.endTime_;
  useMask_ = other.useMask_;
  // The use counters are not copied along with the map. Each event copy registers its own use
  // below, which needs the map in place by then.
  channelMap_ = other.channelMap_;
  // Links each source event to its copy, since a partner may stand later in the list and have no
  // copy yet when the first of the pair is cloned.
  std::unordered_map<const CMidiEvent*, CMidiEvent*> copies;
  for (ListPos p = other.events_.GetHeadPosition(); p; p = other.events_.NextIndex(p)) {
    const CMidiEvent* src = other.GetEventAt(p);
    auto* copy = static_cast<CMidiEvent*>(src->Clone());
    if (!copy) break;
    copy->Detach();
    // After Detach the copy has no base time, so it takes the source's whole own time as its
    // delta.
    copy->set_delta(src->GetOwnTime());
    const ListPos pos = events_.AddTail(copy);
    if (!pos) {
      copy->Free();
      break;
    }
    copy->set_list_position(pos);
    copy->set_track(static_cast<uint8_t>(number_));
    copy->AddChannelUse(this);
    copy->RecordUndoInsert(nullptr);
    copies[src] = copy;
  }
  for (auto& [src, copy] : copies) {
    if (CMidiEvent* partner = src->GetPartner()) {
      auto it = copies.find(partner);
      // A partner left uncopied because the loop above stopped early becomes null, so a copy never
      // points into the other track.
      copy->SetPartner(it != copies.end() ? it->second : nullptr);
    }
  }
}
