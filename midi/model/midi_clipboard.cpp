// Selected events on the clipboard in the "MIDI_EDIT" format, and pasting them back into a song.
//
// The block, all numbers little-endian:
//   0  int32  number of event records n
//   4  int32  anchor time (the time that the paste time replaces)
//   8  int32  first time, snapped       12 int32  last time, snapped
//   16 int8   lowest track (127: none)  17 int8   highest track (0: none)
//   18 n records: int32 image size s, the s-byte image, then the event's d data bytes.
// The image (s is the kind's record size, GetSize): byte 0 kind id (1 note, 2 channel message,
// 3 system message, 4 system exclusive, 5 meta), 1 status, 2-5 absolute time, 6 track, then the
// kind's fields from byte 7:
//   note      channel, pitch, velocity, base velocity, flags, voice, velocity scale
//   channel   channel, first data byte, second data byte
//   system    first data byte, second data byte
//   sysex     (nothing)
//   meta      type, tempo percent code
// and, for system exclusive and meta, the data length d in the image's last four bytes. A note-on
// is followed by its note-off. Only the running program reads the block.
#include <QByteArray>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "midi/model/midi_clipboard_header.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/bytes.h"
#include "platform/clipboard.h"

namespace {

constexpr char kFormat[] = "MIDI_EDIT";
constexpr int kHeaderSize = 18;
constexpr int kFieldsAt = 7;
enum ImageKind : uint8_t { kImageNote = 1, kImageChannel = 2, kImageSystem = 3, kImageSysEx = 4, kImageMeta = 5 };

// Sorts a status byte into an image kind; 0 means the event is not copied. The mask 0xE0 catches
// 0x80 to 0x9F, so both note-offs and note-ons are notes, and that test has to come before the
// wider one below 0xF0.
uint8_t ImageKindOf(const CMidiEvent& e) {
  const uint8_t s = e.status();
  if (!(s & 0x80)) return 0;  // score kinds stay with their score
  if ((s & 0xE0) == 0x80) return kImageNote;
  if (s < 0xF0) return kImageChannel;
  if (s == 0xF0 || s == 0xF7) return kImageSysEx;
  if (s == 0xFF) return kImageMeta;
  return kImageSystem;
}

// Builds the fixed-size part of a record. The buffer starts zero-filled, so bytes a kind does not
// use are 0, and EventOfImage has to read the fields at the same offsets as they are written here.
QByteArray ImageOf(const CMidiEvent& e) {
  const int size = e.GetSize();
  QByteArray b(size, '\0');
  b[0] = static_cast<char>(ImageKindOf(e));
  b[1] = static_cast<char>(e.status());
  PutLE32(b.data(), 2, static_cast<uint32_t>(e.GetTime()));
  b[6] = static_cast<char>(e.track());
  auto at = [&](int i, int v) { b[kFieldsAt + i] = static_cast<char>(v); };
  switch (ImageKindOf(e)) {
    case kImageNote: {
      const auto& n = static_cast<const CNoteEvent&>(e);
      at(0, n.GetChannel());
      at(1, n.GetPitch());
      at(2, n.GetVelocity());
      at(3, n.GetBaseVelocity());
      at(4, n.flags());
      at(5, n.GetVoice());
      at(6, n.velocity_scale());
      break;
    }
    case kImageChannel: {
      const auto& c = static_cast<const CChannelEvent&>(e);
      at(0, c.GetChannel());
      at(1, c.data1());
      at(2, c.data2());
      break;
    }
    case kImageSystem: {
      const auto& s = static_cast<const CSystemEvent&>(e);
      at(0, s.data1());
      at(1, s.data2());
      break;
    }
    case kImageMeta: {
      const auto& m = static_cast<const CMetaEvent&>(e);
      at(0, m.type());
      at(1, m.percent);
      break;
    }
    default: break;
  }
  // Only the length goes into the image; CopySelection appends the data bytes themselves right
  // after it.
  if (ImageKindOf(e) == kImageSysEx || ImageKindOf(e) == kImageMeta) PutLE32(b.data(), static_cast<size_t>(size - 4), e.GetDataLength());
  return b;
}

// The event of an image, detached, with its data; null when the image does not describe one.
CMidiEvent* EventOfImage(const uint8_t* image, int size, const uint8_t* data, uint32_t dataLength,
                         uint32_t* dataUsed) {
  *dataUsed = 0;
  // Seven common bytes and seven field bytes make 14, so f[0] to f[6] can be read below without
  // another size test.
  if (size < kFieldsAt + 7) return nullptr;
  const uint8_t kind = image[0], status = image[1];
  const auto time = static_cast<int32_t>(GetLE32(image + 2));
  if (time < 0 || time > kLatestEventTime) return nullptr;
  const uint8_t* f = image + kFieldsAt;
  std::unique_ptr<CMidiEvent> e;
  switch (kind) {
    case kImageNote: {
      if ((status & 0xE0) != 0x80 || f[0] > 15 || f[1] > 127 || f[2] > 127 || f[3] > 127) return nullptr;
      // On or off comes from the flag byte; the status only has to lie in the note range.
      const bool on = f[4] & CNoteEvent::kOn;
      auto n = std::make_unique<CNoteEvent>(on, f[5]);
      n->SetChannel(f[0]);
      n->SetPitch(f[1]);
      n->set_velocity_raw(f[2]);
      n->SetBaseVelocity(f[3]);
      n->SetFlagBit1(f[4] & CNoteEvent::kTieLink);
      if (f[4] & CNoteEvent::kScaled) n->SetVelocityPercent(true, f[6]);
      if (f[4] & CNoteEvent::kAccent) n->SetAccent(true);
      e = std::move(n);
      break;
    }
    case kImageChannel: {
      // The channel has its own field, so the low half of the status must be 0: 0xB0 passes, 0xB3
      // is refused. 0x80 to 0x9F are refused because they belong to the note kind.
      if (status < 0xA0 || status >= 0xF0 || (status & 0x0F) || f[0] > 15 || f[1] > 127 || f[2] > 127) return nullptr;
      e.reset(CreateEventForStatus(status));
      auto* c = static_cast<CChannelEvent*>(e.get());
      if (!c) return nullptr;
      c->SetChannel(f[0]);
      c->set_data1(f[1]);
      c->set_data2(f[2]);
      break;
    }
    case kImageSystem:
      if (status == 0xF1) e = std::make_unique<CTimeCodeEvent>(f[0], f[1]);
      else if (status == 0xF2) e = std::make_unique<CSongPositionEvent>(f[0], f[1]);
      else if (status == 0xF3) e = std::make_unique<CSongSelectEvent>(f[0]);
      else if (status > 0xF3 && status < 0xFF && status != 0xF7) e = std::make_unique<CSimpleEvent>(status);
      else return nullptr;
      break;
    case kImageSysEx:
    case kImageMeta: {
      if (kind == kImageSysEx && status != 0xF0 && status != 0xF7) return nullptr;
      if (kind == kImageMeta && status != 0xFF) return nullptr;
      const uint32_t length = GetLE32(image + size - 4);
      // The length is compared with the bytes left in the block before SetData reads that many
      // from it.
      if (length > dataLength) return nullptr;
      auto d = kind == kImageSysEx ? std::unique_ptr<CDataEvent>(std::make_unique<CSysExEvent>(status))
                                   : std::unique_ptr<CDataEvent>(std::make_unique<CMetaEvent>());
      if (kind == kImageMeta) {
        auto* m = static_cast<CMetaEvent*>(d.get());
        m->set_type(f[0]);
        m->percent = f[1];
      }
      if (length) {
        d->SetData(data, length);
        // An event that did not take all its data is refused, because dataUsed must match what the
        // block holds for the next record to be found.
        if (d->GetDataLength() != length) return nullptr;
      }
      *dataUsed = length;
      e = std::move(d);
      break;
    }
    default: return nullptr;
  }
  // The rebuilt event must have the record size the image was written with; a mismatch means that
  // the kind and the image do not belong together.
  if (!e || e->GetSize() != size) return nullptr;
  // Outside a track the delta field carries the absolute time; PasteEvents reads it through
  // GetTime and shifts it before the event enters a track.
  e->set_delta(time);
  e->set_track(image[6]);
  return e.release();
}

// The decoded header. The default track range, 127 down to 0, is also what CopySelection writes
// when no copied event has a track.
struct BlockHeader {
  int32_t count = 0;
  int32_t anchor = 0;
  int32_t first = 0;
  int32_t last = 0;
  int8_t lowest = 127;
  int8_t highest = 0;
};

// Frees the events still held when a paste stops early.
struct ParsedEvents {
  // Owned here until PasteEvents sets an entry to null, which marks an event that a track has
  // taken over.
  std::vector<CMidiEvent*> events;
  ~ParsedEvents() {
    for (CMidiEvent* e : events)
      if (e) e->Free();
  }
};

// Reads the whole block into detached events; false (nothing kept) when any part is damaged.
bool ParseBlock(const QByteArray& block, BlockHeader* header, ParsedEvents* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(block.constData());
  const int64_t size = block.size();
  if (size < kHeaderSize) return false;
  header->count = static_cast<int32_t>(GetLE32(p));
  header->anchor = static_cast<int32_t>(GetLE32(p + 4));
  header->first = static_cast<int32_t>(GetLE32(p + 8));
  header->last = static_cast<int32_t>(GetLE32(p + 12));
  header->lowest = static_cast<int8_t>(p[16]);
  header->highest = static_cast<int8_t>(p[17]);
  // Every record takes at least its size field and a note's image.
  if (header->count < 0 || header->count > (size - kHeaderSize) / 4) return false;
  int64_t at = kHeaderSize;
  // The count was checked against the block size first, so a damaged count cannot ask for a huge
  // array: a block of 418 bytes allows at most (418 - 18) / 4 = 100 records.
  out->events.reserve(static_cast<size_t>(header->count));
  for (int32_t i = 0; i < header->count; ++i) {
    if (size - at < 4) return false;
    // Widened from an unsigned value, so a size with its top bit set stays a large positive number
    // and fails the limit of 256 instead of turning negative.
    const auto s = static_cast<int64_t>(GetLE32(p + at));
    at += 4;
    if (s < kFieldsAt + 7 || s > 256 || size - at < s) return false;
    uint32_t used = 0;
    CMidiEvent* e = EventOfImage(p + at, static_cast<int>(s), p + at + s, static_cast<uint32_t>(size - at - s), &used);
    if (!e) return false;
    out->events.push_back(e);
    // Steps over the image and its data, which leaves the position at the next record's size
    // field.
    at += s + used;
  }
  // Bytes left over after the last record also count as damage.
  return at == size;
}

}  // namespace

bool ReadMidiClipboardHeader(MidiClipboardHeader* out) {
  const std::optional<QByteArray> block = ClipboardBlock(kFormat);
  if (!block || !out) return false;
  BlockHeader header;
  ParsedEvents parsed;
  // The records are parsed as well, so a header is reported only for a block that PasteEvents
  // could read; the events built on the way are freed when parsed goes out of scope.
  if (!ParseBlock(*block, &header, &parsed)) return false;
  *out = MidiClipboardHeader{header.count, header.anchor, header.first, header.last, header.lowest, header.highest};
  return true;
}

// Returns the number of selected tracks and the first and last of their indexes. With none
// selected the two outputs keep their old values, so callers should preset them.
int CMidiSequence::GetSelectedTrackRange(int* lowest, int* highest) const {
  int count = 0, lo = 0, hi = 0;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    if (!tracks_[i] || !(tracks_[i]->flags() & CMidiTrack::kSelected)) continue;
    if (count++ == 0) lo = static_cast<int>(i);
    hi = static_cast<int>(i);
  }
  if (count) {
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
  }
  return count;
}

// Works in three steps: collect the events from the selection list, measure them for size, time
// and track range, then write header and records. An anchorTime of kNoTime makes the snapped first
// time the anchor.
int CMidiSequence::CopySelection(int32_t anchorTime) {
  MidiDocumentCore* doc = CurrentMidDoc();
  std::vector<CMidiEvent*> taken;
  for (ListPos p = selection_.GetHeadPosition(); p;) {
    auto* e = static_cast<CMidiEvent*>(selection_.GetNext(p, 1));
    if (!e || !ImageKindOf(*e)) continue;
    CMidiEvent* partner = e->IsNote() ? e->GetPartner() : nullptr;
    if (partner && e->IsNoteOff()) continue;  // it comes with its note-on
    // The note-on goes in directly before its partner, and a paste inserts in that same order.
    taken.push_back(e);
    if (partner) taken.push_back(partner);
  }
  int lowest = 127, highest = 0;
  int32_t earliest = INT_MAX, latest = INT_MIN;
  int64_t size = kHeaderSize;
  for (CMidiEvent* e : taken) {
    const int track = static_cast<int8_t>(e->track());
    if (track != kNoTrack) {
      lowest = std::min(lowest, track);
      highest = std::max(highest, track);
    }
    // The 4 is the size field before each image; the sum matches what the last loop appends, so
    // the reserve fits the whole block.
    size += 4 + e->GetSize() + e->GetDataLength();
    earliest = std::min(earliest, e->GetTime());
    latest = std::max(latest, e->GetTime());
  }
  if (size > INT_MAX / 2) return 0;
  auto snap = [&](int32_t t) { return doc ? doc->SnapToGrid(t) : t; };
  // Replaces the search limits INT_MAX and INT_MIN before they reach the snapping. An empty
  // selection still puts a header with count 0 on the clipboard.
  if (taken.empty()) earliest = latest = 0;
  const int32_t first = snap(earliest), last = snap(latest);
  QByteArray block;
  block.reserve(static_cast<qsizetype>(size));
  block.resize(kHeaderSize);
  PutLE32(block.data(), 0, static_cast<uint32_t>(taken.size()));
  PutLE32(block.data(), 4, static_cast<uint32_t>(anchorTime == kNoTime ? first : anchorTime));
  PutLE32(block.data(), 8, static_cast<uint32_t>(first));
  PutLE32(block.data(), 12, static_cast<uint32_t>(last));
  block[16] = static_cast<char>(lowest);
  block[17] = static_cast<char>(highest);
  QByteArray sizeField(4, '\0');
  for (CMidiEvent* e : taken) {
    const QByteArray image = ImageOf(*e);
    PutLE32(sizeField.data(), 0, static_cast<uint32_t>(image.size()));
    block += sizeField;
    block += image;
    if (const uint32_t d = e->GetDataLength()) block.append(reinterpret_cast<const char*>(e->GetDataPointer()), d);
  }
  return SetClipboardBlock(kFormat, block) ? 1 : 0;
}

// Parses the block and checks every destination before touching the song, then inserts the events,
// settles their order, merges overlapping notes, selects what is left and tells the views. A
// return of 0 means nothing was changed.
int CMidiSequence::PasteEvents(int targetTrack, int32_t time, bool, int trackOffset) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return 0;
  const std::optional<QByteArray> block = ClipboardBlock(kFormat);
  if (!block) return 0;
  BlockHeader header;
  ParsedEvents parsed;
  if (!ParseBlock(*block, &header, &parsed)) return 0;
  int32_t pasteTime = doc->SnapToGrid(time == kNoTime ? doc->selStart : time);

  int lowSel = 0, highSel = 0;
  const int selectedTracks = GetSelectedTrackRange(&lowSel, &highSel);
  const bool toTarget = targetTrack != kNoTrack;
  if (toTarget && (targetTrack < 0 || targetTrack > 126)) return 0;
  int offset = 0;
  // The caller's offset counts when it puts the lowest copied track at 1 or above. Otherwise,
  // without a target track, the lowest copied track goes to the first selected one: lowest 3,
  // trackOffset -3 and first selected track 5 give offset 2, so track 4 lands on 6.
  if (trackOffset + header.lowest >= 1) offset = trackOffset;
  else if (selectedTracks && !toTarget) offset = lowSel - header.lowest;
  // Every destination must be a track of the song's array (0-126): refuse before any change.
  for (CMidiEvent* e : parsed.events) {
    const int recorded = static_cast<int8_t>(e->track());
    const int dest = (toTarget ? targetTrack : recorded) + offset;
    if (dest < 0 || dest > 126) return 0;
  }

  BeginMidiUndoGroup(nullptr, 0);
  ResetSelection(false, nullptr);
  const int32_t quietBefore = doc->consoleQuiet;
  // Held until the edits are done. The undo group is open over the same stretch, so an early
  // return added there would leave both unbalanced.
  doc->consoleQuiet = 1;
  // Anchor 960 and paste time 1920 shift each event by 960, so one at 1000 moves to 1960. The
  // 64-bit sum cannot overflow before the clamp below.
  const int64_t shift = int64_t{pasteTime} - header.anchor;
  const int32_t lengthBefore = doc->songLength;
  bool tracksCreated = false, mapChanged = false;
  struct Pasted {
    int track;
    ListPos pos;
    CMidiEvent* event;
  };
  std::vector<Pasted> pasted;
  pasted.reserve(parsed.events.size());
  for (CMidiEvent*& slot : parsed.events) {
    CMidiEvent* e = slot;
    const int recorded = static_cast<int8_t>(e->track());
    const int dest = (toTarget ? targetTrack : recorded) + offset;
    // Events skipped in this loop stay in parsed.events and are freed with it.
    if (e->IsEndOfTrack()) continue;
    // Tempo and time signature events are accepted on track 0 only.
    if (e->IsTempoOrTimeSignature() && dest != 0) continue;
    // An event earlier than the anchor can fall below zero: with anchor 960 and paste time 0, one
    // at 500 gives -460 and is placed at 0.
    const int64_t t = std::clamp<int64_t>(int64_t{e->GetTime()} + shift, 0, kLatestEventTime);
    e->set_delta(static_cast<int32_t>(t));
    if (t > doc->songLength) doc->SetSongLength(static_cast<int32_t>(t), false);
    if (!GetTrack(dest)) {
      // Also fills the gap before the destination: with an array of 3 tracks and destination 5,
      // tracks 3, 4 and 5 are created. A destination inside the array creates just itself.
      for (int n = std::min(TrackArraySize(), dest); n <= dest; ++n) {
        if (GetTrack(n)) continue;
        if (EnsureTrack(true, n, true, true) == kNoTrack) break;
        tracksCreated = true;
      }
    }
    CMidiTrack* track = GetTrack(dest);
    if (!track) continue;
    const int channel = e->GetChannel();
    // A destination without notes on this channel takes over the source track's channel mapping.
    // This runs before the event is adopted, so that its own note is not counted.
    if (dest != recorded && channel < 16 && track->CountChannelNotes(channel, true) == 0) {
      if (CMidiTrack* from = recorded >= 0 ? GetTrack(recorded) : nullptr) {
        if (track->channel_map(channel) != from->channel_map(channel)) {
          track->set_channel_map(channel, from->channel_map(channel));
          mapChanged = true;
        }
      }
    }
    // The parsed event itself goes in: the track owns it from here.
    const ListPos pos = e->AdoptIntoTrack(track, false, 0);
    if (!pos) continue;  // a note-off without a note while overlaps are off: freed with the rest
    // Gives up ownership, otherwise the destructor of parsed would free an event that the track
    // now holds.
    slot = nullptr;
    e->RecordUndoInsert(nullptr);
    pasted.push_back({dest, pos, e});
  }
  // Reordering and merging can remove events pasted earlier. The test compares what the slot holds
  // with the remembered pointer and does not follow that pointer, which may be stale.
  auto live = [&](const Pasted& p) {
    CMidiTrack* t = GetTrack(p.track);
    return t && t->GetEventAt(p.pos) == p.event;
  };
  // Moving one event can put another out of place, so passes repeat until one moves nothing.
  // ReorderEvent stands left of the ||, so it still runs for the remaining events once moved is
  // true.
  for (bool moved = true; moved;) {
    moved = false;
    for (const Pasted& p : pasted)
      if (live(p)) moved = GetTrack(p.track)->ReorderEvent(p.pos) != 0 || moved;
  }
  // Needs the settled order from the loop above. A merge may remove other pasted notes, hence the
  // live test for each entry here and again below.
  for (const Pasted& p : pasted) {
    if (!live(p) || !p.event->IsNote() || !p.event->IsNoteOn()) continue;
    GetTrack(p.track)->MergeOverlappingNotes(p.pos, nullptr);
  }
  std::vector<CMidiEvent*> kept;
  for (const Pasted& p : pasted) {
    if (!live(p)) continue;
    kept.push_back(p.event);
    // Note-offs are left unselected; CopySelection reaches them through their note-on.
    if (!(p.event->IsNote() && p.event->IsNoteOff())) p.event->SetSelected(true, false, nullptr);
  }
  EndMidiUndoGroup(nullptr, 0);
  // Restored before the notices, because the console notice below tests the caller's setting.
  doc->consoleQuiet = quietBefore;
  // A changed length, a new track or 100 and more events get one general update; a smaller paste
  // lists its events so that views can handle just those.
  if (doc->songLength != lengthBefore || kept.size() >= 100 || tracksCreated) {
    CMidiUpdateHint hint;
    hint.track = kNoTrack;
    doc->NotifyViews(nullptr, kUpdateSongLength, &hint);
  } else {
    CMidiUpdateHint hint;
    hint.track = toTarget ? targetTrack : kNoTrack;
    hint.objects.assign(kept.begin(), kept.end());
    doc->NotifyViews(nullptr, kUpdateEventsInserted, &hint);
  }
  if ((tracksCreated || mapChanged) && !doc->consoleQuiet) doc->NotifyConsoles(kConsoleRebuildRows, 0);
  doc->SetModifiedFlag(true);
  return 1;
}
