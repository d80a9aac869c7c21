// Song-wide channel operations: controller and program lookups over all tracks, pitch range, free
// output channels, the channel of a recording, and the auxiliary tracks of the score renderer.
#include <algorithm>
#include <climits>

#include "midi/model/device_masks.h"
#include "midi/model/event_range_iterator.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"

namespace {
// The 16 colours of the channel slots (0x00BBGGRR).
constexpr uint32_t kVoiceColors[16] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x0080FF,
                                       0x808080, 0x000080, 0x008000, 0x800000, 0x808000, 0x800080, 0x008080, 0xC0C0C0};

// A key is port * 16 + channel, and nine bits of it index the channel table: key 0x25 reads
// channels[37] and asks port 2. Without a document the instrument set counts as 0.
const MidiInstrumentSet& ChoiceOfKey(uint16_t key) {
  const MidiDocumentCore* doc = CurrentMidDoc();
  const int index = key & 511;
  return ChannelInstrumentChoice(index >> 4, doc ? doc->channels[index].instrumentSet : 0);
}
}  // namespace

int CMidiTrack::GetInstrumentNameSet(int channel) const {
  const uint16_t key = channel_map(channel);
  const MidiInstrumentSet& choice = ChoiceOfKey(key);
  return static_cast<int>(choice.drumChannelMask >> (key & 15) & 1 ? choice.drumNameSet : choice.melodicNameSet);
}

int CMidiTrack::GetInstrumentNameBase(int channel) const {
  // Sets 0-3 and 6-10 name their programs from the string table; the numeric and custom sets count from 0.
  const int set = GetInstrumentNameSet(channel);
  return set == 4 || set == 5 || set == 11 ? 0 : -set;
}

// Negative voices take the first colour and the rest wrap at 16, so voice 17 gets colour 1.
uint32_t CMidiTrack::GetVoiceColor(int voice) const {
  const MidiDocumentCore* doc = CurrentMidDoc();
  const int index = voice < 0 ? 0 : voice % 16;
  if (doc && doc->linkedToScore && (doc->colorMode == 0 || doc->colorMode == 4 || doc->colorMode == 5))
    return kVoiceColors[0];
  return kVoiceColors[index];
}

int CMidiTrack::GetVoiceSlotCount() const {
  MidiDocumentCore* doc = CurrentMidDoc();
  const int docSlots = doc ? doc->GetVoiceSlotCount() : 16;
  if (!doc || !doc->linkedToScore) return docSlots;
  // A voice_count of 0 stands for four voices. Modes 1 and 2 are capped by the document's count,
  // modes 4 and 5 are not.
  switch (doc->colorMode) {
    case 2: return std::min(voice_count ? int{voice_count} : 4, docSlots);
    case 1: return std::min(4, docSlots);
    case 5: return voice_count ? voice_count : 4;
    case 4: return 4;
    default: return docSlots;
  }
}

namespace {

// Calls fn(track, channel) for every used channel of every track that maps to the key.
template <typename Fn>
void ForEachMappedChannel(const CMidiSequence& s, uint16_t key, Fn fn) {
  // Two channels of one track can map to the same key, so fn may run several times for a track. A
  // channel outside the use mask is passed over even when its map matches.
  for (int n = s.GetFirstTrackIndex(); n != kNoTrack; n = s.GetNextTrackIndex(n)) {
    CMidiTrack* t = s.GetTrack(n);
    for (int c = 0; c < 16; ++c)
      if ((t->channel_use_mask() >> c & 1) && t->channel_map(c) == key) fn(t, c);
  }
}

}  // namespace

// Takes one candidate from each matching channel and keeps the latest. Only a strictly later time
// replaces the best, so on a tie the first one visited wins. nullptr means no channel had one.
CControlChangeEvent* CMidiSequence::FindControlChange(int controller, uint16_t key, int32_t time) const {
  CControlChangeEvent* best = nullptr;
  ForEachMappedChannel(*this, key, [&](CMidiTrack* t, int c) {
    ListPos pos = 0;
    t->FindControlChange(c, controller, time, &pos);
    auto* e = AsControlChange(t->GetEventAt(pos));
    if (e && (!best || e->GetTime() > best->GetTime())) best = e;
  });
  return best;
}

CProgramChangeEvent* CMidiSequence::FindProgramChange(uint16_t key, int32_t time) const {
  CProgramChangeEvent* best = nullptr;
  ForEachMappedChannel(*this, key, [&](CMidiTrack* t, int c) {
    ListPos pos = 0;
    t->FindProgramChange(c, time, &pos);
    auto* e = AsProgramChange(t->GetEventAt(pos));
    if (e && (!best || e->GetTime() > best->GetTime())) best = e;
  });
  return best;
}

// Only channels that hold notes get the controller, whereas InsertProgramChangeAll writes to every
// matching channel in use.
void CMidiSequence::InsertControlChangeAll(uint16_t key, int32_t time, int controller, int value) {
  ForEachMappedChannel(*this, key, [&](CMidiTrack* t, int c) {
    if (t->CountChannelNotes(c, true) > 0) t->InsertControlChange(c, time, controller, value);
  });
}

void CMidiSequence::InsertProgramChangeAll(uint16_t key, int32_t time, int program) {
  ForEachMappedChannel(*this, key, [&](CMidiTrack* t, int c) { t->InsertProgramChange(c, time, program); });
}

// With no pitched event in the range, lowest comes back as 0x7FFF and highest as 0, so lowest >
// highest tells an empty result. Either pointer may be null.
void CMidiSequence::GetPitchRange(int* lowest, int* highest, int32_t start, int32_t end, int track) const {
  int low = 0x7FFF, high = 0;
  int first = track, last = track;
  if (track == kNoTrack) {
    first = GetFirstTrackIndex();
    last = GetLastTrackIndex();
  }
  if (first != kNoTrack && GetTrack(first)) {
    auto& self = const_cast<CMidiSequence&>(*this);
    // The order of the events does not matter here: a walk per track spares the merge of all.
    for (int n = first; n <= last && n != kNoTrack; ++n) {
      if (!GetTrack(n)) continue;
      CEventRangeIterator it(self, n, n, 0x1FFFF, start, start, end);
      for (bool more = true; more; more = it.Next() != 0) {
        const CMidiEvent* e = it.GetCurrent();
        if (!e) continue;
        const int pitch = e->GetPitch();
        // Pitch 0 counts as no pitch and must not pull the minimum down to 0.
        if (pitch != 0) low = std::min(low, pitch);
        high = std::max(high, pitch);
      }
    }
  }
  if (lowest) *lowest = low;
  if (highest) *highest = high;
}

// Builds a 16-bit mask of taken channels per port, then hands out the gaps in ascending key order.
// keys needs room for `wanted` entries; the return value may be smaller.
int CMidiSequence::FindFreeChannels(uint16_t* keys, int wanted) const {
  std::array<uint16_t, 32> used;
  used.fill(1u << 9);  // channel 10 is kept for drums
  for (CMidiTrack* t : tracks_) {
    if (!t) continue;
    const bool staff = t->flags() & CMidiTrack::kScoreStaff;
    for (int j = 0; j < std::min(16, t->GetVoiceSlotCount()); ++j) {
      // A score staff claims its channels even while empty; another track claims only those with
      // notes.
      if (!staff && t->CountChannelNotes(j, false) == 0) continue;
      const uint16_t key = t->channel_map(j);
      if ((key >> 4) < 32) used[key >> 4] |= static_cast<uint16_t>(1u << (key & 15));
    }
  }
  const uint8_t ports = CurrentDeviceMasks().output;
  int found = 0;
  for (int port = 0; port < 8 && found < wanted; ++port) {
    if (!(ports >> port & 1)) continue;
    for (int c = 0; c < 16 && found < wanted; ++c)
      if (!(used[port] >> c & 1)) keys[found++] = static_cast<uint16_t>(port * 16 + c);
  }
  return found;
}

// Returns a slot counted from 1. In modes 1, 2, 4 and 5 with assign set, it is the track's first
// slot without notes; otherwise the first one, channel 10 aside, whose useCount equals its
// markedCount. If none fits, the first slot is used.
int CMidiSequence::SelectRecordChannel(int number, bool assign) {
  MidiDocumentCore* doc = CurrentMidDoc();
  const int b = std::min(16, doc ? doc->GetVoiceSlotCount() : 16);
  CMidiTrack* t = number == kNoTrack ? nullptr : GetTrack(number);
  const int mode = doc ? doc->colorMode : 0;
  int slot = 0;
  if (t && assign && (mode == 1 || mode == 2 || mode == 4 || mode == 5)) {
    const int n = std::min(b, t->GetVoiceSlotCount());
    for (int j = 0; j < n; ++j)
      if (t->CountChannelNotes(j, false) == 0) {
        slot = j;
        break;
      }
  } else {
    for (int c = 0; c < b; ++c)
      if (c != 9 && useCount[c] == markedCount[c]) {
        slot = c;
        break;
      }
  }
  if (!t) return slot + 1;
  // The song-wide search can pick a slot the track does not offer: slot 6 on a track with 4 slots
  // becomes 2.
  slot %= std::max(1, t->GetVoiceSlotCount());
  uint16_t key = 0;
  // The slot gets a new key only while it has no notes, so notes already there are not rerouted
  // here.
  if (assign && !(t->flags() & CMidiTrack::kScoreStaff) && t->CountChannelNotes(slot, false) == 0 &&
      FindFreeChannels(&key, 1) == 1) {
    t->set_channel_map(slot, key);
    t->AssignFreeChannels();
    if (doc && doc->observer()) doc->observer()->OnSyncConsoleRowChannel(number, slot);
  }
  return slot + 1;
}

// n 0 is the conductor track; 1 to 128 are auxiliary tracks numbered 256 - n, so n 1 is track 255.
// An existing track is left as it is. kNoTrack reports a bad n or a failed allocation.
int CMidiSequence::EnsureAuxTrack(bool withEvents, int n) {
  if (n < 0 || n > 128) return kNoTrack;
  const int number = n == 0 ? 0 : 256 - n;
  if (GetTrack(number)) return n;
  auto* t = new (std::nothrow) CMidiTrack();
  if (!t) return kNoTrack;
  if (n == 0) {
    SetTrack(0, t);
  } else {
    if (aux_.size() < static_cast<size_t>(n)) aux_.resize(n, nullptr);
    aux_[n - 1] = t;
    t->set_number(static_cast<int8_t>(number));
  }
  t->set_display_number(0);
  if (withEvents) {
    const uint8_t cMajor[2] = {0, 0};
    CMetaEvent key(kMetaKeySignature, 2, cMajor);
    key.InsertCopyIntoTrack(t, false, 0);
    CMetaEvent end(kMetaEndOfTrack, 0, nullptr);
    end.InsertCopyIntoTrack(t, false, 0);
  }
  return n;
}

int CMidiSequence::RemoveAuxTrack(int n) {
  // The score renderer rebuilds the song from scratch: nothing to tell and nothing to undo.
  if (n == 0) return DeleteTrack(0, false, false);
  if (n < 1 || n > static_cast<int>(aux_.size()) || !aux_[n - 1]) return kNoTrack;
  CMidiTrack* t = aux_[n - 1];
  t->DetachTrackers();
  // Emptying the slot instead of erasing it keeps the index, and so the number, of the other
  // auxiliary tracks; only empty slots at the back are dropped.
  aux_[n - 1] = nullptr;
  delete t;
  while (!aux_.empty() && !aux_.back()) aux_.pop_back();
  return n;
}
