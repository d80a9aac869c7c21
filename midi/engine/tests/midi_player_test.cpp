/*
 * Plays songs through CMidiPlayer on the manual clock and checks which MIDI messages reach the
 * capture ports and at what microsecond. A song comes from a test data file or from MakeNotes, and
 * both also build the measure map that carries repeats, endings and jumps. Play starts or prepares
 * the song, and Run then advances the clock and delivers the posted reports to the receiver.
 * Taking the sent messages empties the capture, so each check sees only what was sent since the
 * last one. At the usual rate of 192 ticks a second, a quarter is 96 ticks or 500 ms and a 4/4
 * measure is 384 ticks.
 */
#include "midi/engine/midi_player.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <cstdio>

#include "midi/engine/tests/engine_fixture.h"
#include "midi/model/event_range_iterator.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/note_event.h"

namespace {

using CM = CMeasureEvent;

struct Expected {
  double seconds;
  uint32_t message;
};

// Each line holds seconds and a message in hex; lines without both are skipped. A file that cannot
// be opened gives an empty list, which the caller's size check then reports.
std::vector<Expected> ReadExpected(const char* name) {
  std::vector<Expected> out;
  QFile f(QStringLiteral(ORVANTA_TEST_DATA "/") + QString::fromLatin1(name));
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    double s;
    unsigned m;
    if (std::sscanf(line.constData(), "%lf %x", &s, &m) == 2) out.push_back({s, m});
  }
  return out;
}

class PlayerTest : public EngineTest {
 protected:
  // A failed ASSERT only leaves this method, so the caller has to wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void LoadSong(const char* name) {
    std::string message;
    ASSERT_EQ(doc.sequence.LoadFile(std::string(ORVANTA_TEST_DATA "/") + name, &message), 1) << message;
    ASSERT_GT(doc.sequence.BuildMeasureMap(doc.measureMap), 0);
  }
  // A song of `count` notes a tick apart on one track, with a measure map of 4/4 measures.
  void MakeNotes(int count, int spacing = 24) {
    doc.sequence.InitNewSong();
    CMidiTrack* t = doc.sequence.GetTrack(1);
    // Note i starts at tick i * spacing and lasts half the spacing, so notes never overlap and
    // each gives one note-on and one note-off. Pitches run from 40 to 79 and start again.
    for (int i = 0; i < count; ++i) {
      CNoteEvent n(true, 255);
      n.SetPitch(40 + i % 40);
      n.set_delta(i * spacing);
      MidiMergeRecord m;
      m.track = t;
      m.duration = spacing / 2;
      n.MergeIntoTrack(m);
    }
    doc.sequence.BuildMeasureMap(doc.measureMap);
    // Leaves eight more 4/4 measures of room after the last note.
    doc.measureMap.ExtendToTick(count * spacing + 384 * 8);
  }
};

TEST_F(PlayerTest, SongFollowsItsStructureAtTheIntegerScheduleAndMidoSeconds) {
  ASSERT_NO_FATAL_FAILURE(LoadSong("engine_song.mid"));
  ASSERT_GE(doc.measureMap.GetCount(), 7);
  doc.measureMap.Lock();
  // Measure 1 is played twice, with measure 2 as its first ending and measure 3 as its second.
  // Measure 6 sends the song back to the start instead of being played, and on that last round the
  // song ends on reaching measure 2, which bears the Fine.
  CM& m1 = *doc.measureMap.GetAt(1);
  m1.marks |= CM::kRepeatStart;
  m1.passes = 2;
  doc.measureMap.GetAt(2)->marks |= CM::kEndingStart | CM::kEndingEnd | CM::kRepeatEnd | CM::kFine;
  doc.measureMap.GetAt(2)->endingPasses = 1;
  doc.measureMap.GetAt(3)->marks |= CM::kEndingStart | CM::kEndingEnd;
  doc.measureMap.GetAt(3)->endingPasses = 2;
  doc.measureMap.GetAt(6)->jumpTarget = CM::kDaCapo;
  doc.measureMap.GetAt(6)->jumpCondition = 16;
  doc.measureMap.Unlock();

  player.Play(&doc.sequence, 192, 1, false, false);
  // The nine measures played take 17.2 seconds, so 20 are enough to reach the end.
  Run(20'000'000);
  EXPECT_EQ(player.buffer(), 0u) << "the end of the song stops the player";
  const auto sent = devices.TakeSent();
  const auto expected = ReadExpected("engine_song.txt");
  ASSERT_EQ(sent.size(), expected.size());

  // The integer schedule: the library starts again from each tempo record and each jump.
  const int order[] = {0, 1, 2, 1, 3, 4, 5, 0, 1};
  const bool anchors[] = {true, false, true, true, true, true, false, true, false};
  const int lengths[] = {384, 384, 288, 288, 288, 288, 384};
  int64_t anchorUs = 0, rate = 192, sinceAnchor = 0;
  std::vector<int64_t> schedule;
  for (size_t k = 0; k < std::size(order); ++k) {
    const int m = order[k];
    if (anchors[k]) {
      // The stretch just finished is added at its old rate, so this must come before the new rate
      // is set. At the third entry 768 ticks at 192 a second put the anchor at 4,000,000 us.
      anchorUs += sinceAnchor * 1000000 / rate;
      sinceAnchor = 0;
      // Whole ticks a second: 384500000 / 2000000 gives 192 for the first two measures, and
      // 384500000 / 2400000 gives 160 for the rest.
      rate = (384LL * 1000000 + 500000) / ((m >= 2 ? 600000LL : 500000LL) * 4);
    }
    // Ticks are summed from the anchor and divided once, so the truncation does not add up from
    // measure to measure.
    schedule.push_back(anchorUs + sinceAnchor * 1000000 / rate);
    schedule.push_back(anchorUs + (sinceAnchor + lengths[m] / 2) * 1000000 / rate);
    sinceAnchor += lengths[m];
  }
  ASSERT_EQ(schedule.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    // Only the status and pitch bytes are compared, not the velocity.
    EXPECT_EQ(sent[i].message & 0xFFFF, expected[i].message & 0xFFFF);
    EXPECT_EQ(sent[i].micros, schedule[i]);
    // The file's seconds need only agree within half a percent, while the integer schedule above
    // must match exactly.
    EXPECT_NEAR(sent[i].micros / 1e6, expected[i].seconds, expected[i].seconds * 0.005);
  }
}

TEST_F(PlayerTest, RefillsTakeAtMostAHundredPassesAndTheWholeSongPlays) {
  MakeNotes(600);
  // Prepared (paused): each fill spends at most 100 passes, one record a pass at most.
  player.Play(&doc.sequence, 192, 1, true, false);
  ASSERT_NE(player.buffer(), 0u);
  // The first round counts what Play put in, and each later round what the FillBuffer call ending
  // the previous one added.
  for (int fill = 0; fill < 3; ++fill) {
    SCOPED_TRACE(fill);
    int records = 0;
    EngineEventRecord r{};
    while (GetEvent(player.buffer(), &r) & 0xFFFF) ++records;
    EXPECT_LE(records, CMidiPlayer::kPassesPerFill);
    EXPECT_GE(records, CMidiPlayer::kPassesPerFill - 10) << "the song's few meta events are skipped";
    player.FillBuffer();
  }
  player.Stop(false);
  player.Play(&doc.sequence, 192, 1, false, false);
  // 600 notes 24 ticks apart end before tick 14400, which is 75 seconds.
  Run(100'000'000, 20'000);
  EXPECT_EQ(player.buffer(), 0u);
  EXPECT_EQ(SentMessages().size(), 1200u);
}

TEST_F(PlayerTest, CountInShiftsTheSongOrStartsEarlier) {
  MakeNotes(200, 96);
  host.countIn = 2;
  // Two measures of count-in are 768 ticks. Position 0 has no room before it, so the song is
  // shifted by that much. Tick 2020 lies in measure 5, so the timer starts two measures earlier,
  // at the start of measure 3 (tick 1152), without a shift.
  struct Case {
    int32_t position;
    int32_t shift;
    int32_t markerTime;
  } cases[] = {{0, 768, 0}, {5 * 384 + 100, 0, 3 * 384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    doc.position = c.position;
    player.Play(&doc.sequence, 192, 1, false, true);
    EXPECT_EQ(player.start_shift(), c.shift);
    EXPECT_EQ(timer_library::CurrentTick(), c.markerTime) << "the timer starts at the start marker";
    player.Stop(false);
  }
}

TEST_F(PlayerTest, EndOfSongLoopsOrStops) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    MakeNotes(4);
    player.loop = loop;
    host.consoles.clear();
    player.Play(&doc.sequence, 192, 1, false, false);
    // The last note-off is at 3 * 24 + 12 = 84 ticks, about 438 ms, so one second covers the whole
    // song and, with loop on, part of a second round.
    Run(1'000'000);
    if (loop) {
      EXPECT_NE(player.buffer(), 0u) << "playing again from the start";
      EXPECT_GT(SentMessages().size(), 8u);
    } else {
      EXPECT_EQ(player.buffer(), 0u);
      EXPECT_EQ(SentMessages().size(), 8u);
      std::vector<int> codes;
      for (auto& [code, value] : host.consoles) codes.push_back(code);
      ASSERT_GE(codes.size(), 3u);
      // The transport code has to come before the final position.
      EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{kConsoleTransport, kConsolePosition}));
    }
    player.loop = false;
    player.Stop(false);
    doc.sequence.RemoveAll();
    doc.measureMap.RemoveAll();
  }
}

TEST_F(PlayerTest, PauseEndsEverySoundingNoteAndResumeGoesOn) {
  MakeNotes(40, 96);
  player.Play(&doc.sequence, 192, 1, false, false);
  Run(200'000);  // the first note-on only (its note-off comes at 48 ticks = 250 ms)
  auto sent = SentMessages();
  ASSERT_EQ(sent.size(), 1u);
  // The status is the low byte and the pitch the next: note-on 0x90 for pitch 0x28, which is 40.
  EXPECT_EQ(sent[0] & 0xFFFF, 0x2890u);
  player.Pause();
  EXPECT_EQ(SentMessages(), (std::vector<uint32_t>{0x2880}));
  Run(1'000'000);
  EXPECT_TRUE(SentMessages().empty());
  player.Resume();
  Run(400'000);  // the next note-on, 58 ticks on
  EXPECT_FALSE(SentMessages().empty());
}

TEST_F(PlayerTest, MeasureWithoutBeatsPlaysWithOneBeat) {
  MakeNotes(4);
  doc.measureMap.Lock();
  doc.measureMap.GetAt(0)->beats = 0;
  doc.measureMap.Unlock();
  player.Play(&doc.sequence, 192, 1, false, false);
  Run(1'000'000);
  EXPECT_EQ(SentMessages().size(), 8u);
}

TEST_F(PlayerTest, PreviewNoteWithSkipRepeatSoundsOnce) {
  player.PlayPreviewNote(0, 60, 100, 0, true);
  player.PlayPreviewNote(0, 60, 100, 0, true);
  // Velocity 0x64 is 100 and pitch 0x3C is 60. The second identical call sends nothing, while a
  // new pitch first ends the old note.
  EXPECT_EQ(SentMessages(), (std::vector<uint32_t>{0x643C90}));
  player.PlayPreviewNote(0, 62, 100, 0, true);
  EXPECT_EQ(SentMessages(), (std::vector<uint32_t>{0x3C80, 0x643E90}));
  // The wait is the library's: the call returns at once and the note ends 400 ms later.
  player.StopPreviewNote(0, 4000);
  // The note counts as gone at once, although its note-off is still waiting in the library.
  EXPECT_EQ(player.preview_note(), 0u);
  Run(395'000);
  EXPECT_TRUE(SentMessages().empty());
  Run(10'000);
  EXPECT_EQ(SentMessages(), (std::vector<uint32_t>{0x3E80}));
}

TEST_F(PlayerTest, ScrubbingOnlyWhilePausedInsideTheRange) {
  MakeNotes(40, 96);
  doc.playStart = 96;
  doc.playEnd = 2000;
  player.Play(&doc.sequence, 192, 1, false, false);
  EXPECT_FALSE(player.GoToTime(500, nullptr)) << "refused while playing";
  player.Pause();
  EXPECT_FALSE(player.GoToTime(50, nullptr)) << "before the range";
  EXPECT_FALSE(player.GoToTime(2001, nullptr)) << "after the range";
  // Drops the messages sent up to the pause, so the check below sees only those of the scrub.
  devices.TakeSent();
  EXPECT_TRUE(player.GoToTime(400, nullptr));
  EXPECT_FALSE(SentMessages().empty()) << "the notes passed sound";
  player.SoundOff();
  EXPECT_FALSE(player.scrubbing());
}

TEST_F(PlayerTest, ReversedBufferResumesAfterTheLastPutRecord) {
  MakeNotes(40, 96);
  player.Play(&doc.sequence, 192, 1, true, false);
  // The tenth note starts at 9 * 96 = 864 and ends at 912; the next starts at 960, beyond the
  // target.
  ASSERT_TRUE(player.GoToTime(950, nullptr));  // ten notes forward
  QCoreApplication::sendPostedEvents(&receiver);
  EngineEventRecord lastTaken{};
  ASSERT_EQ(GetLastPutEvent(player.buffer(), &lastTaken), 1);
  // A target behind the position reached makes the buffer run backward.
  ASSERT_TRUE(player.GoToTime(500, nullptr));  // turns the buffer
  EXPECT_EQ(CBufGetDir(player.buffer()), -1);
  EngineEventRecord turned{};
  ASSERT_EQ(GetLastPutEvent(player.buffer(), &turned), 1);
  EXPECT_EQ(turned.time, 912) << "the last record taken going forward (the note-off at 912)";
  ASSERT_EQ(player.FillBuffer(), 1);
  EngineEventRecord r{};
  ASSERT_NE(GetEvent(player.buffer(), &r) & 0xFFFF, 0);
  EXPECT_EQ(r.time, 864) << "the first record backward is the one before the last played";
}

// A fermata in a score-linked song: relative tempo codes slow the held note and return to the tempo
// in effect, never to a tempo of their code's microseconds.
TEST_F(PlayerTest, FermataTempoCodesPlayAtTheTempoInEffect) {
  doc.sequence.InitNewSong();
  doc.linkedToScore = true;
  const int spacing = 96;
  CMidiTrack* conductor = doc.sequence.GetTrack(0);
  const uint8_t tempo[3] = {0x07, 0xA1, 0x20};  // 500000 us a quarter
  CMetaEvent written(kMetaTempo, 3, tempo);
  written.SetScorePosition(1);
  written.set_delta(0);
  written.InsertCopyIntoTrack(conductor, false, 0);
  // Code 2 with 50 percent falls on the third note and code 1 on the fourth, so only the time
  // between those two is stretched. Read as plain tempos, the data bytes would mean 2 and 1 us a
  // quarter.
  const struct {
    uint8_t code, percent;
    int32_t time;
  } codes[] = {{2, 50, 2 * spacing}, {1, 0, 3 * spacing}};
  for (const auto& c : codes) {
    const uint8_t data[4] = {0, 0, c.code, 0};
    CMetaEvent code(kMetaTempo, 4, data);
    code.SetScorePosition(0xFFFF);
    code.percent = c.percent;
    code.set_delta(c.time);
    code.InsertCopyIntoTrack(conductor, false, 0);
  }
  CMidiTrack* t = doc.sequence.GetTrack(1);
  for (int i = 0; i < 5; ++i) {
    CNoteEvent n(true, 255);
    n.SetPitch(60 + i);
    n.set_delta(i * spacing);
    MidiMergeRecord m;
    m.track = t;
    m.duration = spacing / 2;
    n.MergeIntoTrack(m);
  }
  doc.sequence.BuildMeasureMap(doc.measureMap);
  doc.measureMap.ExtendToTick(5 * spacing + 384 * 8);

  player.Play(&doc.sequence, 192, 1, false, false);
  Run(10'000'000);
  std::vector<int64_t> onsets;
  // A note-on with velocity 0 is a note-off in MIDI, so it is not counted as an onset.
  for (const auto& s : devices.TakeSent())
    if ((s.message & 0xF0) == 0x90 && (s.message >> 16 & 0x7F) != 0) onsets.push_back(s.micros);
  ASSERT_EQ(onsets.size(), 5u);
  const double beat = onsets[1] - onsets[0];
  // The checks below are relative to this beat, so a far too short one must fail here first; at
  // 500000 us a quarter it should be about 500 ms.
  ASSERT_GT(beat, 100000.0) << "the written tempo before the fermata";
  EXPECT_NEAR(onsets[2] - onsets[1], beat, beat * 0.01);
  EXPECT_NEAR(onsets[3] - onsets[2], 2 * beat, beat * 0.01) << "the held note at half the tempo";
  EXPECT_NEAR(onsets[4] - onsets[3], beat, beat * 0.01) << "back to the tempo in effect";
}

}  // namespace
