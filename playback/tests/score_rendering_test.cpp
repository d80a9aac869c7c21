/*
 * Builds small scores record by record, renders them into the MIDI partner through the drivers for
 * score, part, page, system, staff and record range, and checks the notes, measures and switches
 * that result. A typical test lays out empty staves, seeks to one, appends chords and barlines at
 * the shared cursor, renders, and reads the partner back with Notes(). The order matters, since
 * Append and Chord write to whichever staff was sought last. The two tests of the order of repeats
 * save the song and load it again, because the passes are written out one after another in the
 * file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/score_event_kinds.h"
#include "platform/testing/scratch_dir.h"
#include "playback/score_rendering.h"
#include "playback/tests/render_fixture.h"
#include "score/model/score.h"
#include "score/model/staff_definitions.h"
#include "score/model/undo_journal.h"

namespace {

// Staff positions count staff steps, not semitones, and the clef decides the key. In the default
// clef 130 sounds as key 67 and 132 as key 71; under the clef set in the failed-measure test 130
// sounds as 47.
constexpr int kDriverG4 = 130, kDriverB4 = 132;
// A duration code, not a length: 2 lasts 384 ticks here, and code 4, used for quarters further
// down, lasts 96.
constexpr int kDriverWhole = 2;

// Progress and staff joins as the drivers ask for them.
class FakeRenderingShell : public RenderingShellService {
 public:
  void OpenProgress(unsigned textId, int count) override {
    ++opened;
    lastText = textId;
    lastCount = count;
  }
  void StepProgress() override { ++steps; }
  void CloseProgress() override { ++closed; }
  // The map is keyed by packed staff address. An address without an entry returns 0 and leaves
  // both outputs untouched, which means the staff is not joined; a link of -1 marks an end of the
  // chain.
  int GetStaffJoinLinks(ScoreHeader*, int, uint32_t address, int32_t* previous, int32_t* next) override {
    auto it = links.find(address);
    if (it == links.end()) return 0;
    *previous = it->second.first;
    *next = it->second.second;
    return 1;
  }
  int opened = 0, closed = 0, steps = 0, lastCount = 0;
  unsigned lastText = 0;
  std::map<uint32_t, std::pair<int32_t, int32_t>> links;
};

class ScoreRenderingTest : public RenderFixture {
 protected:
  // Each staff of each system gets one measure: a chord of the position, a barline.
  void FillStaves(int systems, int staves, int position = kDriverG4) {
    // One chord of one note goes on each staff, so a render should give systems times staves
    // notes: 2 by 2 gives 4.
    for (int y = 0; y < systems; ++y)
      for (int s = 0; s < staves; ++s) {
        // A fatal failure inside Seek leaves only Seek. The wrapper stops this helper too, so
        // nothing is appended to the wrong staff.
        ASSERT_NO_FATAL_FAILURE(Seek(y, s));
        Chord(kDriverWhole, {position});
        Append(kKindBarl);
      }
  }
  int NoteCount() { return static_cast<int>(Notes().size()); }
  // The driver left every switch as it found it.
  void ExpectSwitchesBack(const char* what) {
    // All three are EXPECTs, so one run reports each switch a driver forgot. The label tells which
    // driver ran, since many tests share this helper.
    EXPECT_FALSE(session().batchRunning) << what;
    EXPECT_TRUE(session().notifyAfterRender) << what;
    EXPECT_EQ(doc().undoRecording, 1) << what;
  }
  FakeRenderingShell shell;
  // Declared after shell and therefore destroyed before it, so the registration ends while the
  // object it points to still exists.
  ScopedService<RenderingShellService> shellSlot{SetRenderingShellService, &shell};
};

TEST_F(ScoreRenderingTest, WholeScoreTempoNamesAndNotes) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(2, 2));
  ASSERT_NO_FATAL_FAILURE(FillStaves(2, 2));
  header->tempo = -75;  // the sign only hides the mark
  // Staff definition ids start at 1, while the staff passed to Seek starts at 0: ids 1 and 2 are
  // the staves 0 and 1 filled above.
  for (int id : {1, 2}) Put16(PartStaffDefinition(header->rows[0].partBlock, id), 0, -1);  // own names
  ASSERT_EQ(StaffSetOwnNames(header, 0, 1, "Flute", nullptr), 1);
  ASSERT_EQ(StaffSetOwnNames(header, 0, 2, "Oboe", nullptr), 1);
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  ExpectSwitchesBack("whole score");
  EXPECT_EQ(NoteCount(), 4);
  uint32_t tempo = 0;
  doc().sequence.GetTempoAt(&tempo, 0);
  // Tempo is stored as microseconds per quarter note: 60,000,000 / 75 = 800,000. The minus sign
  // must not reach this division.
  EXPECT_EQ(tempo, 800000u);
  CMidiSequence& seq = doc().sequence;
  EXPECT_EQ(seq.GetTrack(doc().TrackOfStaffVoice(0, 1))->GetName(CMidiTrack::kNameText), "Flute");
  EXPECT_EQ(seq.GetTrack(doc().TrackOfStaffVoice(0, 2))->GetName(CMidiTrack::kNameText), "Oboe");
  // The second system follows the first: its notes start a whole note later.
  const std::vector<NoteRow> notes = Notes();
  EXPECT_EQ(notes.front().tick, 0);
  // A whole note is 4 quarters of 96 ticks, so the second system begins at 384.
  EXPECT_EQ(notes.back().tick, 384);
  EXPECT_TRUE(Sync());
  // Four staves stay under the twenty from which a render shows progress.
  EXPECT_EQ(shell.opened, 0);
  // Rendering again gives the same song.
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  EXPECT_EQ(Notes(), notes);
}

TEST_F(ScoreRenderingTest, ProgressFromTwentyStaves) {
  struct Case {
    int staves, opened;
  } cases[] = {{19, 0}, {20, 1}};
  for (const Case& c : cases) {
    // Assigning in place clears the counters and the links but keeps the object's address, which
    // is the one registered as the service.
    shell = FakeRenderingShell();
    Restart();
    ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, c.staves));
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    EXPECT_EQ(shell.opened, c.opened) << c.staves;
    // Every opened progress box must be closed again, so the two counts agree in both cases: 0 and
    // 0 for 19 staves, 1 and 1 for 20.
    EXPECT_EQ(shell.closed, c.opened) << c.staves;
    if (c.opened) {
      EXPECT_EQ(shell.lastText, kMidiCreationText);
      EXPECT_EQ(shell.lastCount, c.staves);
      // The progress moves once for each staff, so the steps reach the announced count exactly.
      EXPECT_EQ(shell.steps, c.staves);
    }
  }
}

TEST_F(ScoreRenderingTest, DisabledDriversLeaveTheEvents) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(2, 1));
  ASSERT_NO_FATAL_FAILURE(FillStaves(2, 1));
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  const std::vector<NoteRow> before = Notes();
  ASSERT_EQ(before.size(), 2u);
  // Returns the earlier state, 1 here and 0 at the call that switches rendering on again. In
  // between, each driver must refuse with 0 before it touches the partner.
  EXPECT_EQ(EnablePlaybackRendering(0), 1);
  EXPECT_EQ(RenderScorePlayback(header, 0, 0), 0);
  EXPECT_EQ(RenderScoreKeepingSlots(header, 0), 0);
  EXPECT_EQ(RenderPartPlayback(header, 0, 0), 0);
  EXPECT_EQ(RenderPagePlayback(header, 0, 0, 0), 0);
  EXPECT_EQ(RenderSystemPlayback(header, 0, 0, 0, 0), 0);
  EXPECT_EQ(RenderStaffPlayback(header, 0, 0, 0, 0, 0, false), 0);
  EXPECT_EQ(RenderRecordRangePlayback(header, 0, 0, 0, 0, 0, 0, -1, 1, 0, 0, false), 0);
  EXPECT_EQ(EnablePlaybackRendering(1), 0);
  EXPECT_EQ(Notes(), before);
  ExpectSwitchesBack("disabled");
}

TEST_F(ScoreRenderingTest, RepeatBarlinesMarkTheirMeasures) {
  // A left repeat opens the measure after it, a right repeat closes the one before it.
  struct Case {
    // Barline types after the first and second measure; the third measure has no barline. 136 is a
    // left repeat, 137 a right repeat and 129 a plain barline. With 129 and 137 no left repeat
    // exists, so the section starts at the first measure and marks 0 as start and 1 as end.
    int first, second;
    std::vector<int> marks;
  } cases[] = {{136, 137, {0, CMeasureEvent::kRepeatStart | CMeasureEvent::kRepeatEnd, 0}},
               {129, 137, {CMeasureEvent::kRepeatStart, CMeasureEvent::kRepeatEnd, 0}},
               {136, 129, {0, CMeasureEvent::kRepeatStart, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first * 1000 + c.second);
    Restart();
    ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
    for (int type : {c.first, c.second, 0}) {
      Chord(kDriverWhole, {kDriverG4});
      if (type) At(Append(kKindBarl))[barline::kType] = static_cast<uint8_t>(type);
    }
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    CMeasureMap& map = doc().measureMap;
    // The entries are read through pointers into the map, so it stays locked until the marks have
    // been copied out.
    map.Lock();
    std::vector<int> marks;
    // Only the repeat start and end bits are compared; other marks of a measure are masked off.
    for (int i = 0; i < map.GetCount() && i < 3; ++i) marks.push_back(map.GetAt(i)->marks & 3);
    map.Unlock();
    EXPECT_EQ(marks, c.marks);
  }
}

TEST_F(ScoreRenderingTest, RepeatWithEndingsSavesEachPassOnce) {
  struct Bar {
    // In the ending byte the low digit opens an ending and the high digit closes one. 0x01 opens
    // the first, and 0x12 closes the first and opens the second at the same barline.
    int position, type, ending;
  };
  const struct Case {
    std::vector<Bar> measures;
    // Start tick and key of each note in playing order. In the first case measures 0, 1 and 2
    // play, the repeat goes back to measure 1, and the second pass skips 2 for 3: keys 67, 71, 67,
    // 71, 64, each 384 ticks after the last.
    std::vector<std::pair<int, int>> heard;
  } cases[] = {
      // G4 |: B4 |1 G4 :|2 E4 — the first ending opens at a plain barline and closes at the
      // repeat, the second opens there and runs to the end.
      {{{kDriverG4, 136, 0}, {kDriverB4, 129, 0x01}, {kDriverG4, 137, 0x12}, {128, 0, 0}},
       {{0, 67}, {384, 71}, {768, 67}, {1152, 71}, {1536, 64}}},
      // A second ending without a repeat is never reached: the walk ends before it.
      {{{kDriverG4, 129, 0x02}, {kDriverB4, 0, 0}}, {{0, 67}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measures.size());
    Restart();
    ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
    for (const Bar& m : c.measures) {
      Chord(kDriverWhole, {m.position});
      // Type 0 means no barline, so the last measure is closed by the end of the staff.
      if (!m.type) continue;
      uint8_t* bar = At(Append(kKindBarl));
      bar[barline::kType] = static_cast<uint8_t>(m.type);
      bar[barline::kEnding] = static_cast<uint8_t>(m.ending);
    }
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    ScratchDir dir;
    const std::string path = dir.file(QStringLiteral("repeat.mid")).toStdString();
    ASSERT_EQ(doc().sequence.SaveFile(path, kSaveFormat1), 1);
    CMidiSequence song;
    ASSERT_EQ(song.LoadFile(path), 1);
    std::vector<std::pair<int, int>> heard;
    // 127 is the value that ends the walk over the tracks, not a track to read.
    for (int n = song.GetFirstTrackIndex(); n != 127; n = song.GetNextTrackIndex(n))
      for (ListPos p = song.GetTrack(n)->events().GetHeadPosition(); p; p = song.GetTrack(n)->events().NextIndex(p))
        if (CNoteEvent* on = AsNoteEvent(song.GetTrack(n)->GetEventAt(p)); on && on->IsNoteOn())
          heard.push_back({on->GetTime(), on->GetPitch()});
    EXPECT_EQ(heard, c.heard);
  }
}

// Measures shorter than their 4/4 around repeat barlines, as recognised pages bring them: an upbeat,
// a section ending short at a repeat and the pickup opening the next section after it, a repeat
// sign in the middle of a measure. Every measure plays once a pass, and a repeat goes back to the
// measure its section opens with. Each lasts its content, or locked to the signature a whole
// measure (an opening upbeat its content).
TEST_F(ScoreRenderingTest, ShortMeasuresAtRepeatsPlayOnceAPass) {
  // The 96 ticks of a quarter are used below to work out the expected start of every note.
  constexpr int kQuarter = 4, kTicks = 96;
  struct Bar {
    std::vector<int> quarters;  // staff positions of the measure's quarter notes
    // Types 137, 140 and 145 each send playback back to the start of the section. 140 and 145 also
    // open the next section, so the later 137 returns to the measure just after them.
    int type;                   // the barline after it (0: none)
    bool opensSystem = false;   // the measure opens the second system
  };
  const struct Case {
    const char* name;
    std::vector<Bar> measures;
    // Indexes into measures, one entry for every time a measure sounds. In 0, 1, 0, 1, 2, 3 the
    // first two measures are heard twice and the rest once.
    std::vector<int> order;  // the measures as heard
  } cases[] = {
      {"upbeat, short end at a double repeat, pickup, short end at a repeat",
       {{{132}, 129}, {{130, 131, 132, 133}, 129}, {{134, 133, 132}, 140},
        {{131}, 129}, {{130, 131, 132, 133}, 129}, {{132, 131, 130}, 137}},
       {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5}},
      {"the same without the upbeat",
       {{{130, 131, 132, 133}, 129}, {{134, 133, 132}, 140}, {{131}, 129}, {{132, 131, 130, 131}, 137}},
       {0, 1, 0, 1, 2, 3, 2, 3}},
      {"a repeat sign in the middle of a measure",
       {{{130, 131, 132, 133}, 129}, {{134, 133}, 137}, {{132, 131}, 129}, {{130, 130, 130, 130}, 0}},
       {0, 1, 0, 1, 2, 3}},
      {"an upbeat before a start repeat",
       {{{130}, 136}, {{131, 132, 133, 134}, 129}, {{133, 132, 131}, 137}, {{130}, 0}},
       {0, 1, 2, 1, 2, 3}},
      {"a pickup after a start repeat",
       {{{130, 131, 132, 133}, 129}, {{134, 133, 132}, 136}, {{131}, 129}, {{130, 131, 132, 133}, 137}},
       {0, 1, 2, 3, 2, 3}},
      {"a short measure opening the next system before a barline that ends and starts repeats",
       {{{132}, 129}, {{130, 131, 132, 133}, 129}, {{134, 133, 132, 131}, 0}, {{130, 131, 132}, 145, true},
        {{131}, 129}, {{130, 131, 132, 133}, 129}, {{132, 131, 130}, 137}},
       {0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 4, 5, 6}},
  };
  // Keys of the positions used above. Neighbouring positions differ by one or two semitones, so a
  // table is simpler than a formula.
  const std::map<int, int> pitch{{130, 67}, {131, 69}, {132, 71}, {133, 72}, {134, 74}};
  // Each score is rendered with both settings: 0 lets a measure last as long as its content, 2
  // locks it to the time signature.
  for (const Case& c : cases) for (const int lock : {0, 2}) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(lock);
    theScoreDocumentSettings.playbackOptions = static_cast<uint16_t>(lock);
    Restart();
    ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
    ASSERT_NO_FATAL_FAILURE(BuildStaves(2, 1));
    ASSERT_NO_FATAL_FAILURE(Seek(0));
    uint8_t* time = At(Append(kKindTmsg));  // the score's own 4/4
    time[time_sig::kNumerator] = 4;
    time[time_sig::kDenominator] = 4;
    for (const Bar& m : c.measures) {
      // The cursor moves to the second system before the measure's chords are added; later
      // measures follow it there, since the cursor is not moved back.
      if (m.opensSystem) ASSERT_NO_FATAL_FAILURE(Seek(1));
      for (int position : m.quarters) Chord(kQuarter, {position});
      if (m.type) At(Append(kKindBarl))[barline::kType] = static_cast<uint8_t>(m.type);
    }
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    ScratchDir dir;
    const std::string path = dir.file(QStringLiteral("short.mid")).toStdString();
    ASSERT_EQ(doc().sequence.SaveFile(path, kSaveFormat1), 1);
    CMidiSequence song;
    ASSERT_EQ(song.LoadFile(path), 1);
    std::vector<std::pair<int, int>> heard, expected;
    for (int n = song.GetFirstTrackIndex(); n != 127; n = song.GetNextTrackIndex(n))
      for (ListPos p = song.GetTrack(n)->events().GetHeadPosition(); p; p = song.GetTrack(n)->events().NextIndex(p))
        if (CNoteEvent* on = AsNoteEvent(song.GetTrack(n)->GetEventAt(p)); on && on->IsNoteOn())
          heard.push_back({on->GetTime(), on->GetPitch()});
    // Locked to the signature, every measure but an opening upbeat lasts a whole 4/4 (the design's).
    int at = 0;
    for (int m : c.order) {
      const std::vector<int>& quarters = c.measures[static_cast<size_t>(m)].quarters;
      for (size_t q = 0; q < quarters.size(); ++q) expected.push_back({at + kTicks * static_cast<int>(q), pitch.at(quarters[q])});
      // Measure 0 keeps its content length in every pass. In the first case, unlocked, measures 0
      // to 2 last 96, 384 and 288 ticks, so the second pass starts at 768. Locked, measure 2 grows
      // to 384 and the pass starts at 864. A full measure 0 has four quarters and comes out the
      // same either way.
      at += kTicks * (lock && m > 0 ? 4 : static_cast<int>(quarters.size()));
    }
    EXPECT_EQ(heard, expected);
  }
}

TEST_F(ScoreRenderingTest, VoicesWithoutAChannelGetFreeOnes) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
  ASSERT_EQ(ScoreResetChannels(header), 1);  // no voice has a (port, channel) pair
  ASSERT_NO_FATAL_FAILURE(FillStaves(1, 2));
  for (int staff = 0; staff < 2; ++staff) {
    ASSERT_NO_FATAL_FAILURE(Seek(0, staff));
    Put16(S(), stream::kStemCounts, 1);  // one stem in voice 0, as the chord editing counts it
  }
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  std::map<int, int> channelOfTrack;
  CMidiSequence& seq = doc().sequence;
  for (int n = seq.GetFirstTrackIndex(); n != 127; n = seq.GetNextTrackIndex(n)) {
    CMidiTrack* t = seq.GetTrack(n);
    // The channel is taken from the note-ons themselves, so this shows what is really sent rather
    // than what the score has stored. A track without note-ons gets no entry.
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (CNoteEvent* on = AsNoteEvent(t->GetEventAt(p)); on && on->IsNoteOn()) channelOfTrack[n] = on->GetChannel();
  }
  ASSERT_EQ(channelOfTrack.size(), 2u);  // a track per staff
  std::vector<int> assigned;
  for (int staff = 0; staff < 2; ++staff) {
    ASSERT_NO_FATAL_FAILURE(Seek(0, staff));
    assigned.push_back(VoiceGetChannelByte(header, 0, staff, 0));
  }
  EXPECT_NE(assigned[0], assigned[1]);
  // Below 16 means a real MIDI channel was stored, not a marker for a missing one.
  for (int channel : assigned) EXPECT_LT(channel, 16);
  std::vector<int> heard;
  for (const auto& [track, channel] : channelOfTrack) heard.push_back(channel);
  // Track order need not follow staff order, so both lists are sorted and compared as sets of
  // channels.
  std::sort(heard.begin(), heard.end());
  std::sort(assigned.begin(), assigned.end());
  EXPECT_EQ(heard, assigned);
}

TEST_F(ScoreRenderingTest, StaffRenderGivesItsSystemNewMeasureEvents) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(2, 1));
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  Chord(kDriverWhole, {kDriverG4});
  Append(kKindBarl);
  Chord(kDriverWhole, {kDriverB4});
  ASSERT_NO_FATAL_FAILURE(Seek(1));
  Chord(kDriverWhole, {kDriverG4});
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  // A measure added to the first system as a file would bring it: its barline owns no event.
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  Put16(At(Append(kKindBarl)), record::kId, 0);
  Chord(kDriverWhole, {kDriverB4});
  // System 0 is rendered twice to show that a second render replaces the events instead of adding
  // to them. It now holds three whole measures, at 0, 384 and 768, which pushes the note of system
  // 1 from 768 to 1152. Rendering system 1 afterwards must leave it there.
  for (int system : {0, 0, 1}) {
    SCOPED_TRACE(system);
    ASSERT_EQ(RenderStaffPlayback(header, 0, 0, system, 0, 0, false), 1);
    ExpectSwitchesBack("staff");
    std::vector<std::pair<int, int>> heard;
    for (const NoteRow& r : Notes()) heard.push_back({r.tick, r.key});
    // The later system moves behind the longer first one.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 67}, {384, 71}, {768, 71}, {1152, 67}}));
    // Every bound of both systems owns its own event, and the track holds no others.
    int bounds = 0;
    for (int y = 0; y < 2; ++y) {
      ASSERT_NO_FATAL_FAILURE(Seek(y));
      // Records have different lengths, so the walk steps by each record's own length. The end
      // record is included, because it bounds a measure too.
      for (int at = 0; at <= StreamSendOffset(S()); at += At(at)[record::kLength]) {
        const int kind = RecordGetKind(At(at));
        if (kind != kKindSbeg && kind != kKindBarl && kind != kKindSend) continue;
        ++bounds;
        int part = -1, page = -1, sys = -1, staff = -1, offset = -1;
        // Goes from the event id kept in the record back to an address in the score. It must give
        // this very system and offset; an id left at 0 or shared with another bound would fail
        // here.
        ASSERT_EQ(GetMeasureEventAddress(store, header, 0, GetPlaybackStaffIndex(header, 0), GetU16(At(at), record::kId),
                                         &part, &page, &sys, &staff, &offset),
                  1);
        EXPECT_EQ(std::tie(sys, offset), std::tie(y, at));
      }
    }
    int events = 0;
    // The track chains its score events. As each bound was just shown to own one, an equal count
    // means no stale event of an earlier render is left in the chain.
    for (CScoreNoteEvent* n = doc().sequence.GetTrack(doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0)))->score_notes.first;
         n;
         n = n->next_score_note())
      ++events;
    EXPECT_EQ(events, bounds);
    EXPECT_TRUE(Sync());
  }
}

TEST_F(ScoreRenderingTest, UnsyncedPartnerIsRefreshedWhole) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  ASSERT_NO_FATAL_FAILURE(FillStaves(1, 1));
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  SetScoreMidiSynced(store, header, 0);
  // The call asks for one part only, yet the partner counts as synced afterwards, which a partial
  // render alone could not justify.
  EXPECT_EQ(RenderPartPlayback(header, 0, 0), 1);
  EXPECT_TRUE(Sync());
  SetScoreMidiSynced(store, header, 0);
  EXPECT_EQ(RenderSystemPlayback(header, 0, 0, 0, 0), 1);
  EXPECT_TRUE(Sync());
  // Still one note after three renders, so the refreshes replaced the old events.
  EXPECT_EQ(NoteCount(), 1);
  ExpectSwitchesBack("unsynced");
}

TEST_F(ScoreRenderingTest, FailuresPutEverySwitchBack) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
  ASSERT_NO_FATAL_FAILURE(FillStaves(1, 2));
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  // The index arguments run from narrow to wide: staff, system, page, part. In the page cases 3 is
  // thus a missing page and 4 a missing part. The list is evaluated in order while it is built, so
  // all eight calls are over before the loop checks results and switches.
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"part", RenderPartPlayback(header, 0, 5)},
      {"page", RenderPagePlayback(header, 0, 3, 0)},
      {"page of a missing part", RenderPagePlayback(header, 0, 0, 4)},
      {"system", RenderSystemPlayback(header, 0, 7, 0, 0)},
      {"staff", RenderStaffPlayback(header, 0, 9, 0, 0, 0, false)},
      {"playback staff", RenderStaffPlayback(header, 0, 30, 0, 0, 0, true)},
      {"range across parts", RenderRecordRangePlayback(header, 0, 0, 0, 0, 0, 0, -1, 0, 0, 1, false)},
      {"range of a missing system", RenderRecordRangePlayback(header, 0, 0, 0, 6, 0, 0, -1, 6, 0, 0, false)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0) << c.what;
    ExpectSwitchesBack(c.what);
  }
  // The two notes of the first render are still there, so none of the refused calls cleared
  // anything.
  EXPECT_EQ(NoteCount(), 2);
}

TEST_F(ScoreRenderingTest, JoinedStaffRendersItsChainOnce) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(3, 1));
  ASSERT_NO_FATAL_FAILURE(FillStaves(3, 1));
  const uint32_t a = PackStaffAddress(0, 0, 0, 0), b = PackStaffAddress(0, 0, 1, 0), c = PackStaffAddress(0, 0, 2, 0);
  // The chain runs down the three systems, a to b to c, with -1 where it has no neighbour.
  shell.links[a] = {-1, static_cast<int32_t>(b)};
  shell.links[b] = {static_cast<int32_t>(a), static_cast<int32_t>(c)};
  shell.links[c] = {static_cast<int32_t>(b), -1};
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  ASSERT_EQ(NoteCount(), 3);
  // The first and last staves change without a render; the middle one renders the chain.
  for (int y : {0, 2}) {
    // The note bytes are changed in place, so the partner still holds the old keys until something
    // renders these staves.
    ASSERT_NO_FATAL_FAILURE(Seek(y));
    for (int at = 0; at < StreamSendOffset(S()); at += At(at)[record::kLength])
      if (RecordGetKind(At(at)) == kKindNote) At(at)[note::kStep] = kDriverB4;
  }
  EXPECT_EQ(RenderStaffPlayback(header, 0, 0, 1, 0, 0, false), 1);
  ExpectSwitchesBack("chain");
  std::vector<int> keys;
  for (const NoteRow& r : Notes()) keys.push_back(r.key);
  // Only the outer staves were edited, so 71 at both ends shows they were rendered along with the
  // middle one. Three notes, not more, show that each staff was rendered once.
  EXPECT_EQ(keys, (std::vector<int>{71, 67, 71}));
  // Modes 0 and 2 of a chain's end are the staff alone: nothing to render.
  EXPECT_EQ(RenderLinkedStaves(header, 0, a, 0), 0);
  EXPECT_EQ(RenderLinkedStaves(header, 0, c, 2), 0);
  // The middle staff has c after it, so mode 2 has a neighbour to render, unlike the same mode at
  // c.
  EXPECT_EQ(RenderLinkedStaves(header, 0, b, 2), 1);
  EXPECT_EQ(RenderLinkedStaves(header, 0, PackStaffAddress(0, 0, 0, 1), 1), 0);  // not joined
}

// A measure that cannot render (65 columns) still hands on the state in force at its barlines and
// keeps its nominal length, so the measures after it sound in the bass clef and in their places.
TEST_F(ScoreRenderingTest, FailedMeasureLeavesStateAndPlacesAfterIt) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  Put(kKindClef, clef::kValue, 2);
  Chord(kDriverWhole, {kDriverG4});
  Append(kKindBarl);
  // These chords are what makes the measure fail, one column each; the measures on either side
  // hold a single chord.
  for (int i = 0; i < 65; ++i) Chord(8, {kDriverG4});
  Append(kKindBarl);
  Chord(kDriverWhole, {kDriverG4});
  // The result is 0 because one measure failed, although the others were rendered. The partner is
  // left unsynced, so a later render can refresh it whole.
  EXPECT_EQ(RenderScorePlayback(header, 0, 0), 0);
  EXPECT_FALSE(Sync());
  ExpectSwitchesBack("failed measure");
  std::vector<std::pair<int, int>> heard;
  for (const NoteRow& r : Notes()) heard.push_back({r.tick, r.key});
  // The first measure ends at 384 and the failed one still takes its nominal 384, which puts the
  // last note at 768. Key 47 in both shows that the clef was carried across the failure.
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 47}, {768, 47}}));
}

TEST_F(ScoreRenderingTest, StaffNameFromTrack) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
  // The cursor is put on staff 1 so that the check after the call can tell whether naming the
  // staff moved it.
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1));
  Put16(PartStaffDefinition(header->rows[0].partBlock, 2), 0, -1);
  const std::string longName(200, 'x');
  ASSERT_EQ(SetStaffNameFromTrack(header, 0, 0, 2, longName), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);  // the row keeps its place
  char name[staff_definition::kNameSize + 1] = {};
  StaffGetNames(header, 0, 2, name, nullptr);
  // The 200 characters are cut to one less than the size of the name field. The buffer above is
  // one byte larger than the field and zeroed, so the string ends in any case.
  EXPECT_EQ(std::string(name), std::string(staff_definition::kNameSize - 1, 'x'));
  EXPECT_EQ(SetStaffNameFromTrack(header, 0, 4, 2, "none"), 0);
}

TEST_F(ScoreRenderingTest, VoiceReassignedAndRendered) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  const int column = Column();
  const int upper = Stem(kDriverWhole, {kDriverB4}, true, 0, 0);
  const int lower = Stem(kDriverWhole, {kDriverG4}, false, 0, 1);
  Append(kKindBarl);
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  // Looks a note up by its key, which works because the two stems sound different keys, 71 and 67.
  // It gives -1 if the key was not rendered.
  auto voiceOfKey = [&](int key) {
    for (const NoteRow& r : Notes())
      if (r.key == key) return r.voice;
    return -1;
  };
  ASSERT_EQ(voiceOfKey(71), 0);
  // The voice argument counts from 1 while the stem stores it from 0, so 2 is stored as 1. On
  // success the result is the offset of the stem's column, and on a refusal it is -1.
  EXPECT_EQ(ReassignVoiceAndRender(header, upper, 2), column);
  EXPECT_EQ(At(upper)[stem::kVoice], 1 | 0x40);
  // The lower stem held voice 1 in this column, so it changes places with the upper one and takes
  // the freed voice 0.
  EXPECT_EQ(At(lower)[stem::kVoice], 0);
  EXPECT_EQ(voiceOfKey(71), 1);
  EXPECT_EQ(Notes().size(), 2u);
  EXPECT_EQ(ReassignVoiceAndRender(header, upper, 5), -1);
  EXPECT_EQ(ReassignVoiceAndRender(header, column, 1), -1);  // not a stem
}

TEST_F(ScoreRenderingTest, ReassignedStemTakesItsTiesAlong) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  Column();
  const int upper = Stem(kDriverWhole, {kDriverB4}, true, 0, 0);
  const int tie = Append(kKindTieb);
  // The same id on the tie and on the tie end in the next column joins the two halves.
  Put16(At(tie), record::kId, 7);
  Stem(kDriverWhole, {kDriverG4}, false, 0, 1);
  Append(kKindBarl);
  Column();
  Stem(kDriverWhole, {kDriverB4}, true, 0, 0);
  const int tieEnd = Append(kKindTieEnd);
  Put16(At(tieEnd), record::kId, 7);
  Append(kKindBarl);
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  // Only the first stem is named, and voice 3 is stored as 2. Both halves of the tie must get the
  // new voice, or the tie would begin in one voice and end in another. Any result from 0 up is a
  // column offset.
  ASSERT_GE(ReassignVoiceAndRender(header, upper, 3), 0);
  EXPECT_EQ(Get16(At(tie), tie::kVoice), 2);
  EXPECT_EQ(Get16(At(tieEnd), tie::kVoice), 2);
}

}  // namespace

namespace {

// Undo and redo of a staff edit render the partner again, so its notes follow the score.
TEST_F(ScoreRenderingTest, UndoAndRedoRenderThePartnerAgain) {
  // Registers the renderer that undo and redo call for the length of this test; nothing below
  // renders after either of them.
  ScopedService<ScorePlaybackRenderer> renderer{SetScorePlaybackRenderer, &PairedUndoRenderer()};
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  Column();
  // The stem starts without notes and the note is added by itself, so that its offset is known for
  // the edit. The stem's flags must then be given the note count of 1 by hand.
  const int stem = Stem(kDriverWhole, {});
  const int note = Note(kDriverG4);
  At(stem)[stem::kFlags] = static_cast<uint8_t>((1 << stem::kNoteCountShift) | stem::kUp);
  Append(kKindBarl);
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  const std::vector<NoteRow> before = Notes();
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(UndoStartHistory(store), 1);
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  CScore score(store, header);
  // The byte edit has to lie between the begin and the end of the step for undo to be able to take
  // it back.
  ASSERT_EQ(score.BeginUndoStep(512), 512);
  At(note)[note::kStep] = static_cast<uint8_t>(kDriverB4);
  ASSERT_EQ(score.EndUndoStep(1), 512);
  // Writing the byte does not reach the partner, so the edit is rendered by hand: position 130
  // becomes 132, and key 67 becomes 71.
  ASSERT_EQ(RenderStaffPlayback(header, 0, 0, 0, 0, 0, false), 1);
  const std::vector<NoteRow> edited = Notes();
  ASSERT_EQ(edited.size(), 1u);
  ASSERT_NE(edited[0].key, before[0].key);
  ASSERT_NE(UndoStep(store, nullptr), 0);
  // There was no render call since the undo, so equal notes mean that undo rendered the partner
  // itself. The redo below is checked the same way.
  EXPECT_EQ(Notes(), before);
  ASSERT_NE(UndoRedoStep(store, nullptr), 0);
  EXPECT_EQ(Notes(), edited);
}

}  // namespace
