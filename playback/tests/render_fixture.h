// A score with a MIDI partner through the real bridge, a builder that appends records to row 0's
// staff, and a dump of the notes rendered into the staff's track.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>
#include <vector>

#include "settings/settings_records.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/testing/scoped_service.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "playback/measure_rendering.h"
#include "playback/midi_pair_registry.h"
#include "playback/output_events.h"
#include "playback/playback_session.h"
#include "playback/score_bridge.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/tests/score_fixture.h"

// One rendered note: track, start tick, key, length, velocity, voice and its tie bits.
struct NoteRow {
  int track, tick, key, length, velocity, voice;
  bool tieEnd = false, tieStart = false;
  bool operator==(const NoteRow& o) const {
    return std::tie(track, tick, key, length, velocity, voice, tieEnd, tieStart) ==
           std::tie(o.track, o.tick, o.key, o.length, o.velocity, o.voice, o.tieEnd, o.tieStart);
  }
};
inline std::ostream& operator<<(std::ostream& os, const NoteRow& r) {
  return os << "{" << r.track << "," << r.tick << "," << r.key << "," << r.length << "," << r.velocity << ",v"
            << r.voice << (r.tieEnd ? ",<" : "") << (r.tieStart ? ",>" : "") << "}";
}

class RenderFixture : public ScoreFixture {
 protected:
  void SetUp() override {
    savedOptions_ = theScoreDocumentSettings.playbackOptions;
    theScoreDocumentSettings.playbackOptions = 0;
    ScoreFixture::SetUp();
    ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
  }
  void TearDown() override {
    EnableMidiBridge(1);
    while (ScoreMidiPairCount()) DestroyScoreMidDoc(ScoreMidiPairAt(0).store);
    TheMidiDocumentFactory().CloseUnlinkedDocuments();
    SetCurrentMidDoc(nullptr);
    DestroyPlaybackSession(store);
    ScoreFixture::TearDown();
    theScoreDocumentSettings.playbackOptions = savedOptions_;
  }
  MidiDocBase& doc() { return *LookupScoreMidDoc(store, header); }
  // The score's playback session, which the program's renders use.
  PlaybackSession& session() { return PlaybackSessionOf(store); }
  // A fresh score without a partner. The old score's partner goes first, as closing a document does:
  // the new store may take the old one's address and would find its stale partner.
  void Restart() {
    DestroyScoreMidDoc(store);
    DestroyPlaybackSession(store);
    ScoreFixture::Restart();
  }

  // Row 0 on the staff of a fresh score of `systems` systems.
  void BuildStaves(int systems = 1, int staves = 1) {
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, systems, staves));
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }
  bool OnStaff(int system, int staff = 0) { return CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false); }
  void Seek(int system, int staff = 0) { ASSERT_TRUE(OnStaff(system, staff)); }

  // Appends a record before the staff's end; its offset.
  int Append(int kind, int top = 0, int bottom = 40) {
    const int at = StreamSendOffset(S());
    StaffSlot* slot = CursorSlot(header, 0);
    slot->current = static_cast<int16_t>(at);
    uint8_t* rec = CursorInsertRecord(header, 0, RecordKindTable[kind].length, kind);
    EXPECT_NE(rec, nullptr);
    if (rec && !RecordIsContinuation(rec)) record::Extent(rec)->Assign(x_, static_cast<int16_t>(top), x_ + 8, static_cast<int16_t>(bottom));
    x_ += 10;
    return at;
  }
  uint8_t* At(int offset) { return StreamRecordAt(S(), offset); }
  int Column(bool grace = false) { return Append(grace ? kKindGrcn : kKindVrte); }
  // A stem of a value code with its notes (staff positions), up or down.
  int Stem(int value, std::vector<int> positions, bool up = true, int dots = 0, int voice = 0) {
    const int top = up ? 0 : 40, bottom = up ? 40 : 80;
    const int at = Append(kKindStem, top, bottom);
    uint8_t* s = At(at);
    s[stem::kDuration] = static_cast<uint8_t>(value);
    s[stem::kDots] = static_cast<uint8_t>(dots);
    s[stem::kVoice] = static_cast<uint8_t>(voice);
    s[stem::kFlags] = static_cast<uint8_t>((positions.size() << stem::kNoteCountShift) |
                                           (positions.empty() ? 0 : up ? stem::kUp : stem::kDown));
    for (int p : positions) Note(p);
    return at;
  }
  int Rest(int value) { return Stem(value, {}); }
  struct NoteSpec {
    int position, accidental = 0, tie = 0;
  };
  // A stem whose notes carry accidentals or ties.
  int StemOf(int value, std::vector<NoteSpec> notes, bool up = true) {
    const int at = Stem(value, {}, up);
    for (const NoteSpec& n : notes) Note(n.position, n.accidental, n.tie);
    At(at)[stem::kFlags] = static_cast<uint8_t>((notes.size() << stem::kNoteCountShift) | (up ? stem::kUp : stem::kDown));
    return at;
  }
  // Appends a record and sets one of its bytes.
  int Put(int kind, size_t field, int value) {
    const int at = Append(kind);
    At(at)[field] = static_cast<uint8_t>(value);
    return at;
  }
  int Note(int position, int accidental = 0, int tie = 0, int velocity = 90) {
    const int at = Append(kKindNote);
    uint8_t* n = At(at);
    n[note::kStep] = static_cast<uint8_t>(position);
    n[note::kAccidental] = static_cast<uint8_t>(accidental);
    n[note::kTie] = static_cast<uint8_t>(tie);
    n[note::kVelocity] = static_cast<uint8_t>(velocity);
    return at;
  }
  // A column of one stem.
  int Chord(int value, std::vector<int> positions, bool up = true) {
    const int c = Column();
    Stem(value, std::move(positions), up);
    return c;
  }
  // A barline linked to its measure event, as the model's barline insertion links it.
  int Barline() {
    const int at = Append(kKindBarl);
    const BlockCursor& c = header->rows[0];
    uint8_t* send = At(StreamSendOffset(S()));
    const uint16_t sendLink = GetU16(send, record::kId);
    const int32_t time = std::max(0, PlaybackBridge().GetScoreEventTime(store, header, c.part,
                                                                         GetPlaybackStaffIndex(header, 0), sendLink));
    const uint16_t link = PlaybackBridge().InsertScoreNoteEvent(store, header, 0, 0, 0, 0, 0, c.part, c.page, c.system,
                                                                at, GetPlaybackStaffIndex(header, 0), time, sendLink,
                                                                c.staff);
    Put16(At(at), record::kId, link);
    return at;
  }
  // Every note of the score's tracks, in track and time order.
  std::vector<NoteRow> Notes() {
    std::vector<NoteRow> rows;
    CMidiSequence& seq = doc().sequence;
    for (int n = seq.GetFirstTrackIndex(); n != 127; n = seq.GetNextTrackIndex(n)) {
      CMidiTrack* t = seq.GetTrack(n);
      for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
        CNoteEvent* on = AsNoteEvent(t->GetEventAt(p));
        if (!on || !on->IsNoteOn()) continue;
        auto* off = static_cast<CNoteEvent*>(on->GetPartner());
        rows.push_back({n, on->OwnTime(), on->GetPitch(), off ? off->OwnTime() - on->OwnTime() : -1, on->GetVelocity(),
                        on->GetVoice(), on->GetFlagBit1(), off && off->GetFlagBit1()});
      }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const NoteRow& a, const NoteRow& b) {
      return std::tie(a.track, a.tick, a.voice, a.key) < std::tie(b.track, b.tick, b.voice, b.key);
    });
    return rows;
  }
  int Render(int offset) { return RenderRecordPlayback(header, 0, offset); }
  // Leaves room before the next record.
  void Skip(int dx) { x_ = static_cast<int16_t>(x_ + dx); }
  int Sync() { return IsScoreMidiSynced(store, header); }

 private:
  int16_t x_ = 20;
  uint16_t savedOptions_ = 0;
  ScopedService<ScorePlaybackBridge> bridge_{SetScorePlaybackBridge, &PairedPlaybackBridge()};
  ScorePlaybackBridge* const partnerSet_ = storePartner = &PairedPlaybackBridge();
};
