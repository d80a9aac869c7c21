/*
 * Moves edits from a MIDI document into the linked score and reads score facts back for it. The
 * functions working on a linked document first check the link and the header; those that touch
 * staff records then place the write-back cursor row on a part or staff, since the record helpers
 * work from that row. Setting changes also flag the open score document as modified.
 * ScorePositionLatch serves a walk in time order, with TakeScoreNote supplying positions and
 * FindScoreNote using them. The tempo graph is built in a buffer and stored at the end.
 */
#include "playback/links/score_write_back.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/score_event_kinds.h"
#include "playback/midi_doc_base.h"
#include "playback/row_scope.h"
#include "playback/score_rendering.h"
#include "playback/tempo_buffer.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/port_settings.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/voice_channels.h"
#include "score/model/voice_solo.h"

namespace {

constexpr int kUnchangedByte = 255;
constexpr int kUnchangedPanOrOption = 127;
// An exclusive limit: staff 35 is the last one accepted.
constexpr int kMaxStaffIndex = 36;

// Only the low byte counts, so -1 matches 255 (0xFFFFFFFF & 0xFF) but does not match 127.
bool Unchanged(int32_t field, int unchanged) { return (field & 0xFF) == unchanged; }

// The note record at a score position of the staff the row stands on, only when the position lies
// inside the staff's records and the record there is a whole note record.
uint8_t* NoteRecordAt(ScoreHeader* header, int row, int at) {
  uint8_t* stream = CursorStream(header, row);
  if (!stream || at < 0) return nullptr;
  const int end = GetU16(stream, stream::kRecordsEnd);
  // The whole record must fit before its length byte is read; one that finishes exactly at the end
  // is accepted.
  if (at + static_cast<int>(note::kSize) > end) return nullptr;
  uint8_t* rec = StreamRecordAt(stream, at);
  if (rec[record::kLength] != note::kSize || RecordGetKind(rec) != kKindNote) return nullptr;
  return rec;
}

// Clamping comes before the narrowing: 130 becomes 127 and -5 becomes 0, where a bare cast would
// turn -5 into 251.
void StoreVelocity(uint8_t* rec, int velocity) {
  const uint8_t v = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
  rec[note::kByte13] = v;
  rec[note::kVelocity] = v;
}

// Gives null for a missing table or a part outside 0 to Count - 1, so callers must test the
// result.
uint8_t* InstrumentEntryOfPart(ScoreHeader* header, int part) {
  uint8_t* table = ScoreGetInstrumentTable(header);
  if (!table || part < 0 || part >= instrument_table::Count(table)) return nullptr;
  return instrument_table::Entry(table, part);
}

}  // namespace

CEMFDoc* FindLinkedScoreDoc(const MidiDocBase& doc) {
  if (!doc.scoreLink.store) return nullptr;
  for (CEMFDoc* score : OpenScoreDocuments())
    if (score->GetStore() == doc.scoreLink.store) return score;
  return nullptr;
}

int ApplyTrackSettingsToScore(MidiDocBase& doc, const TrackSettingsRecord& s) {
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header) return 0;
  // An invalid index gives 0: 255 would read as "assignment changed".
  if (s.partColorIndex < 0 || s.partColorIndex == 255) return 0;
  if (s.part < 0 || s.part == 255 || s.staff < 0 || s.staff == 255 || s.staff >= kMaxStaffIndex) return 0;
  // This must precede the voice calls below: they receive a row and a staff but no part, so the
  // row's position supplies it. The row is not moved back afterwards.
  if (CursorEnterPart(header, kWriteBackRow, s.part) <= 0) return 0;
  const int row = kWriteBackRow, staff = s.staff, voice = s.voice;
  bool changed = false;
  if (s.color != -1) {
    if (uint8_t* entry = InstrumentEntryOfPart(header, s.part)) {
      const int32_t color = s.color;
      // The bytes are compared first, so that sending the colour already stored does not count as
      // a change.
      if (std::memcmp(entry + instrument_table::kColour, &color, 4) != 0) {
        std::memcpy(entry + instrument_table::kColour, &color, 4);
        changed = true;
      }
    }
  }
  // Names are not compared with the stored ones; supplying them always counts as a change.
  if (s.names) {
    StaffSetOwnNames(header, row, staff, s.names, nullptr);
    changed = true;
  }
  int port = 0, channel = 0;
  VoiceGetChannel(header, row, staff, voice, &port, &channel);
  // Bit 7 means "keep": the default 255 yields the current port, while 5 yields port 5. The
  // channel follows the same rule.
  const int newPort = (s.port & 0x80) ? port : (s.port & 0xFF);
  const int newChannel = (s.channel & 0x80) ? channel : (s.channel & 0xFF);
  bool assignment = false;
  if ((newPort != port || newChannel != channel) &&
      VoiceAssignChannel(header, row, staff, voice, newPort, newChannel, false))
    assignment = changed = true;
  // With |= each setter runs even when changed is already true; a short-circuiting || would skip
  // the later settings.
  if (!Unchanged(s.program, kUnchangedByte)) changed |= VoiceSetProgram(header, row, staff, voice, s.program & 0xFF) != 0;
  if (!Unchanged(s.mute, kUnchangedByte)) changed |= VoiceSetMuteFlag(header, row, staff, voice, s.mute != 0) != 0;
  if (!Unchanged(s.solo, kUnchangedByte)) changed |= VoiceSetSolo(header, row, staff, voice, s.solo) != 0;
  if (!Unchanged(s.volume, kUnchangedByte)) changed |= VoiceSetVolume(header, row, staff, voice, s.volume & 0xFF) != 0;
  if (!Unchanged(s.pan, kUnchangedPanOrOption)) changed |= VoiceSetPan(header, row, staff, voice, s.pan & 0xFF) != 0;
  if (!Unchanged(s.optionValue, kUnchangedPanOrOption))
    changed |= VoiceSetOptionValue(header, row, staff, voice, static_cast<int8_t>(s.optionValue & 0xFF)) != 0;
  // The result is not added to changed, so a record that alters only this setting does not mark
  // the score modified.
  if (!Unchanged(s.active, kUnchangedByte)) VoiceSetActive(header, row, staff, voice, s.active != 0);
  if (s.markModified && changed)
    if (CEMFDoc* score = FindLinkedScoreDoc(doc)) score->SetModifiedFlag(true);
  if (assignment && changed) {
    doc.RefreshConsoleRows(MidiDocumentCore::kNoChannel, 2, 14);
    return 1;
  }
  return assignment ? 1 : 0;
}

void SyncPortSettingsToScore(MidiDocBase& doc) {
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header) return;
  const MidiDeviceTables& tables = TheMidiDeviceTables();
  const uint32_t enabled = CurrentDeviceMasks().output;
  bool changed = false;
  // Bounded by both tables, so neither the device list nor the score's port slots are overrun.
  for (int port = 0; port < std::min(tables.outputCount, kScorePortSlots); ++port) {
    // A port outside the enabled output mask keeps the setting stored in the score.
    if (!(enabled >> port & 1)) continue;
    // The larger of the two settings is stored: 3 and 7 give 7.
    const int value = std::max(tables.outputs[port].settings[0], tables.outputs[port].settings[1]);
    if (value != ScoreGetPortSetting(header, port)) {
      ScoreSetPortSetting(header, port, value);
      changed = true;
    }
  }
  if (doc.masterSetting != ScoreGetMasterSetting(header)) {
    ScoreSetMasterSetting(header, doc.masterSetting);
    changed = true;
  }
  if (changed)
    if (CEMFDoc* score = FindLinkedScoreDoc(doc)) score->SetModifiedFlag(true);
}

int GetTrackVoiceLayout(MidiDocBase& doc, int track, int* voice) {
  // Set first, so that each early return leaves 255 in the caller's variable.
  if (voice) *voice = 255;
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header) return 0;
  int part = 0, staff = 0;
  doc.StaffVoiceOfTrack(track, &part, &staff);
  if (CursorGetPartIndex(header, kWriteBackRow) != part && CursorEnterPart(header, kWriteBackRow, part) <= 0) return 0;
  if (staff < 0 || staff >= kMaxStaffIndex) return 0;
  int found = 255, count = 0;
  for (int v = 0; v < 4; ++v) {
    const uint8_t* rec = GetVoiceRecord(header, kWriteBackRow, staff, v);
    // A voice whose output and channel are both 0 counts as unassigned.
    if (rec && (rec[voice_record::kOutput] || rec[voice_record::kChannel])) {
      found = v;
      ++count;
    }
  }
  // Voice 2 alone gives voice 2 and returns 0; voices 0 and 2 together give 255 and return 1; no
  // voice gives 255 and 0. The return value thus separates "several" from "none".
  if (voice) *voice = count == 1 ? found : 255;
  return count > 1 ? 1 : 0;
}

void WriteNoteVelocityToScore(MidiDocBase& doc, CMidiEvent& event) {
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header) return;
  CMidiEvent* note = &event;
  // An event that has a start event is replaced by it, so position and velocity both come from the
  // start of the note.
  if (CMidiEvent* on = event.GetStartEvent()) note = on;
  // The score position comes from the event directly before the note; if that is not a score-note
  // event, nothing is written.
  const CScoreNoteEvent* anchor = AsScoreNoteEvent(note->prev_event());
  if (!anchor) return;
  int part = 0, staff = 0;
  doc.StaffVoiceOfTrack(note->GetTrackNumber(), &part, &staff);
  RowScope keep(header, kWriteBackRow);
  // The key bytes go in as 2, 3, 1, the same order TakeScoreNote uses for page, system and staff.
  if (!CursorSeekStaff(header, kWriteBackRow, part, anchor->GetScoreKeyByte2(), anchor->GetScoreKeyByte3(),
                       anchor->GetScoreKeyByte1(), 0, false))
    return;
  if (uint8_t* rec = NoteRecordAt(header, kWriteBackRow, note->GetScorePosition()))
    StoreVelocity(rec, note->GetVelocity());
}

void WriteTrackNameToScore(MidiDocBase& doc, int track) {
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header) return;
  const CMidiTrack* t = doc.sequence.GetTrack(track);
  if (!t) return;
  std::string name = t->GetName(4);
  // An unnamed track leaves the staff name in the score alone; longer names are cut to 40 bytes.
  if (name.empty()) return;
  if (name.size() > 40) name.resize(40);
  int part = 0, staff = 0;
  doc.StaffVoiceOfTrack(track, &part, &staff);
  SetStaffNameFromTrack(header, kWriteBackRow, part, staff, name);
}

void SetScoreTempo(MidiDocBase& doc, int tempo) {
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header) return;
  // The sign of the request is dropped and the stored sign kept: 90 over a stored -120 gives -90.
  // A request of 0 becomes 1, and 40000 becomes 32767, which still fits the 16-bit field.
  const int magnitude = std::clamp(std::abs(tempo), 1, 0x7FFF);
  header->tempo = static_cast<int16_t>(header->tempo < 0 ? -magnitude : magnitude);
  if (CEMFDoc* score = FindLinkedScoreDoc(doc)) score->SetModifiedFlag(true);
  // Comes after the store, so that the rendering sees the new tempo.
  RefreshScorePlayback(doc.scoreLink.store, header);
}

int32_t GetPartColor(const MidiDocBase& doc, int index) {
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header) return -1;
  const int parts = ScoreGetPartCount(header);
  if (parts <= 0) return -1;
  // Wraps any index into the part range, negative ones included: with 5 parts, 7 gives 2 and -1
  // gives 4. The added parts are needed because % keeps the sign of a negative index.
  const uint8_t* entry = InstrumentEntryOfPart(header, ((index % parts) + parts) % parts);
  if (!entry) return -1;
  int32_t color = 0;
  std::memcpy(&color, entry + instrument_table::kColour, 4);
  return color;
}

int HasDrumNotes(MidiDocBase& doc) {
  doc.measureMap.Lock();
  int found = 0;
  // Index 127 ends the track chain. Finding a note stops both loops through found instead of
  // returning, so the Unlock below is always reached.
  for (int n = doc.sequence.GetFirstTrackIndex(); n != 127 && !found; n = doc.sequence.GetNextTrackIndex(n)) {
    CMidiTrack* track = doc.sequence.GetTrack(n);
    if (!track) continue;
    const CGlobalList& list = track->events();
    for (ListPos p = list.GetHeadPosition(); p && !found;) {
      auto* e = static_cast<CMidiEvent*>(list.GetNext(p, 1));
      // The test uses the mapped channel, not the event's own. Its low four bits must be 9, the
      // General MIDI percussion channel counted from 0, so a mapped value of 25 matches too.
      if (e && e->IsNote() && (track->channel_map(e->GetChannel()) & 15) == 9) found = 1;
    }
  }
  doc.measureMap.Unlock();
  return found;
}

// ---- The latch ----

void ScorePositionLatch::Latch(int32_t tick) {
  // Before the threshold tick the position already latched stays in force.
  if (tick >= threshold) std::memcpy(latched, candidate, sizeof latched);
}

void ScorePositionLatch::TakeScoreNote(const CScoreNoteEvent& event, int part) {
  candidate[0] = static_cast<uint8_t>(part);
  candidate[1] = event.GetScoreKeyByte2();
  candidate[2] = event.GetScoreKeyByte3();
  candidate[3] = event.GetScoreKeyByte1();
  Latch(event.GetTime() - 1);
  // After an event at tick 480, a note at 480 or later takes this candidate in Latch.
  threshold = event.GetTime();
}

// Besides finding the note this overwrites its velocity. Latch must run before the seek, which
// reads the latched bytes; a null header returns before the latch changes.
int ScorePositionLatch::FindScoreNote(ScoreHeader* header, CMidiEvent& note) {
  if (!header) return 0;
  Latch(note.GetTime());
  RowScope keep(header, kWriteBackRow);
  if (!CursorSeekStaff(header, kWriteBackRow, latched[0], latched[1], latched[2], latched[3], 0, false)) return 0;
  uint8_t* rec = NoteRecordAt(header, kWriteBackRow, note.GetScorePosition());
  if (!rec) return 0;
  StoreVelocity(rec, note.GetVelocity());
  return 1;
}

void RefreshScoreGraphicalController(CEMFDoc* doc) {
  if (!doc || !doc->GetScore()) return;
  CEMFScore* score = doc->GetScore();
  score->RefreshControllers(true);
  score->NotifyControllerPanes(0);
  doc->UpdateAllViews(nullptr);
}

// Without a score object the events are still walked, but nothing is stored.
int BuildTempoGraphFromMidi(MidiDocBase& doc, ScoreHeader* header) {
  CEMFScore* score = GetScoreObjectOfHeader(header);
  CGrCtTempoBuffer buffer;
  if (score) buffer.AttachScore(score, 0);
  // Starts from an empty list, so the stored curve replaces the old one; a song without usable
  // tempo events stores an empty curve.
  buffer.ClearEntries();
  const int resolution = doc.wholeNoteTicks;
  // Offsets are scaled to 384 units per whole note: at 1920 ticks the factor is 0.2, so tick 480
  // becomes 96. A zero resolution leaves ticks unscaled.
  const double scale = resolution ? 384.0 / resolution : 1.0;
  CMidiTrack* first = doc.sequence.GetTrack(doc.sequence.GetFirstTrackIndex());
  const bool hasEvents = first && first->events().GetHeadPosition();
  if (first) {
    const int32_t songEnd = doc.sequence.GetEndTime();
    const int lastMeasure = std::max(0, doc.measureMap.FindByTick(songEnd, 0));
    // Only moves forward, which relies on events in time order. An event exactly on a measure's
    // end belongs to the next measure, except in the last one.
    int measure = 0;
    const CGlobalList& list = first->events();
    for (ListPos p = list.GetHeadPosition(); p;) {
      auto* e = static_cast<CMidiEvent*>(list.GetNext(p, 1));
      if (!e || !e->IsMetaType(kMetaTempo) || e->GetDataLength() < 3) continue;
      const int32_t tick = e->GetTime();
      while (measure < lastMeasure && doc.measureMap.GetEnd(measure) <= tick) ++measure;
      const uint8_t* d = e->GetDataPointer();
      // Microseconds per quarter note, high byte first: 07 A1 20 is 500000. Zero is skipped
      // because it is the divisor below.
      const uint32_t micros = uint32_t{d[0]} << 16 | uint32_t{d[1]} << 8 | d[2];
      if (!micros) continue;
      TempoEntry entry{};
      entry.nMeasure = static_cast<int16_t>(measure + 1);
      entry.dX = static_cast<uint32_t>(std::lround(std::max(0, tick - doc.measureMap.GetStart(measure)) * scale));
      // Adding half the divisor rounds to the nearest tempo: 500000 gives 120 and 700000 gives 86.
      // The clamp keeps very small divisors within 16 bits.
      entry.nValue = static_cast<int16_t>(std::clamp<uint32_t>((60000000u + micros / 2) / micros, 1, 0x7FFF));
      entry.bFlags = tempo_entry::kUser;
      buffer.InsertEntry(entry, false);
    }
  }
  if (score) buffer.StoreEntries();
  // Reports whether the first track holds events at all, so a track without tempo events still
  // gives 1.
  return hasEvents ? 1 : 0;
}
