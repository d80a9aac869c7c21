// Playback sessions share nothing: two scores rendered at once on two threads, each in the session
// of its store with options of its own, come out as each does alone; and what one session keeps (a
// quiet store, plain rendering, the options) leaves the other alone.
#include "playback/playback_session.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "playback/score_rendering.h"
#include "playback/tests/render_fixture.h"

namespace {

class PlaybackSessionTest : public RenderFixture {
 protected:
  static constexpr int kWhole = 2, kHalf = 3, kQuarter = 4, kEighth = 5;
  static constexpr int kC4 = 126, kE4 = 128, kG4 = 130, kB4 = 132, kD5 = 134;

  struct Score {
    ScoreStore* store = nullptr;
    ScoreHeader* header = nullptr;
  };

  void TearDown() override {
    for (Score& s : extra_) {
      Use(s);
      DestroyScoreMidDoc(store);
      DestroyPlaybackSession(store);
      ScoreStoreDestroy(store);
    }
    Use(first_);
    RenderFixture::TearDown();
  }

  // The builder writes into this score from now on.
  void Use(const Score& s) {
    store = s.store;
    header = s.header;
  }
  // The fixture's score.
  Score First() {
    first_ = {store, header};
    return first_;
  }
  // A second store with its partner, freed at the end; the builder writes into it from now on.
  Score Another() {
    Score s;
    s.store = ScoreStoreCreate();
    s.header = ScoreStoreInit(s.store);
    extra_.push_back(s);
    Use(s);
    EXPECT_EQ(CreateScoreMidDoc(store, header), 1);
    return s;
  }

  // Two systems of two staves: a tied melody with a slide and grace notes over beamed eighths.
  void Melody() {
    ASSERT_NO_FATAL_FAILURE(BuildStaves(2, 2));
    for (int system = 0; system < 2; ++system) {
      ASSERT_NO_FATAL_FAILURE(Seek(system, 0));
      Column(true);
      Stem(kEighth, {kD5});
      Column();
      StemOf(kQuarter, {{kG4, 0, note::kTieStarts}});
      Column();
      StemOf(kQuarter, {{kG4, 0, note::kTieEnds}});
      for (int end = 0; end < 2; ++end) {
        Column();
        const int s = Stem(kQuarter, {end ? kD5 : kC4});
        At(s)[stem::kGlissando] = end ? stem::kGlissandoEnd : stem::kGlissandoStart;
      }
      Append(kKindBarl);
      for (int i = 0; i < 4; ++i) Chord(kEighth, {kC4 + i});
      Chord(kHalf, {kE4, kG4});
      Append(kKindBarl);
      ASSERT_NO_FATAL_FAILURE(Seek(system, 1));
      Chord(kWhole, {kC4 - 7, kE4 - 7});
      Append(kKindBarl);
      Chord(kHalf, {kG4 - 7}, false);
      Chord(kHalf, {kB4 - 7}, false);
      Append(kKindBarl);
    }
  }
  // One system of three staves: chords in crossing voices.
  void Chords() {
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 3));
    for (int staff = 0; staff < 3; ++staff) {
      ASSERT_NO_FATAL_FAILURE(Seek(0, staff));
      for (int m = 0; m < 3; ++m) {
        Column();
        Stem(kHalf, {kE4 + staff, kB4 + m}, true);
        Stem(kQuarter, {kC4 + m}, false);
        Chord(kQuarter, {kG4 - staff});
        Chord(kHalf, {kD5 - m, kG4});
        Append(kKindBarl);
      }
    }
  }

  // The score's song as a Standard MIDI File (format 1).
  QByteArray Song(const Score& s) {
    const QString path = dir_.file("song.mid");
    std::string message;
    EXPECT_EQ(ExportScoreMidiFile(s.store, s.header, path, 1, &message), 1) << message;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The whole score rendered in its store's session with the options given.
  int RenderWhole(const Score& s, uint16_t options) {
    PlaybackSession& session = PlaybackSessionOf(s.store);
    session.options.bits = options;
    return RenderScorePlayback(session, s.header, 0, 0);
  }

  Score first_;
  std::vector<Score> extra_;
  ScratchDir dir_;
};

TEST_F(PlaybackSessionTest, TwoScoresOnTwoThreadsComeOutAsEachAlone) {
  const Score a = First();
  ASSERT_NO_FATAL_FAILURE(Melody());
  const Score b = Another();
  ASSERT_NO_FATAL_FAILURE(Chords());
  Use(a);
  const uint16_t optionsA = PlaybackOptions::kGraceBeforeBeat | PlaybackOptions::kSwing | PlaybackOptions::kTrillsUp;
  const uint16_t optionsB = PlaybackOptions::kLockToTimeSignature;
  ASSERT_EQ(RenderWhole(a, optionsA), 1);
  const QByteArray aloneA = Song(a);
  ASSERT_EQ(RenderWhole(b, optionsB), 1);
  const QByteArray aloneB = Song(b);
  ASSERT_FALSE(aloneA.isEmpty());
  ASSERT_NE(aloneA, aloneB);
  ASSERT_EQ(RenderWhole(a, 0), 1);
  ASSERT_NE(Song(a), aloneA) << "the options change the melody's song";
  for (int round = 0; round < 3; ++round) {
    int results[2] = {};
    std::thread first([&] { results[0] = RenderWhole(a, optionsA); });
    std::thread second([&] { results[1] = RenderWhole(b, optionsB); });
    first.join();
    second.join();
    EXPECT_EQ(results[0], 1) << "round " << round;
    EXPECT_EQ(results[1], 1) << "round " << round;
    EXPECT_EQ(Song(a), aloneA) << "round " << round;
    EXPECT_EQ(Song(b), aloneB) << "round " << round;
    EXPECT_FALSE(PlaybackSessionOf(a.store).Rendering());
    EXPECT_FALSE(PlaybackSessionOf(b.store).Rendering());
  }
  Use(a);
}

// What a session keeps is its store's alone: quieting one store, or rendering it plain, leaves
// the other score rendering as before.
TEST_F(PlaybackSessionTest, OneStoresSwitchesLeaveTheOther) {
  const Score a = First();
  ASSERT_NO_FATAL_FAILURE(Melody());
  const Score b = Another();
  ASSERT_NO_FATAL_FAILURE(Chords());
  ASSERT_EQ(RenderWhole(b, 0), 1);
  const QByteArray songB = Song(b);
  Use(a);
  EXPECT_EQ(EnableStorePlayback(a.store, 0), 1);
  EXPECT_EQ(RenderWhole(a, 0), 0) << "quiet";
  EXPECT_EQ(RenderWhole(b, 0), 1);
  EXPECT_EQ(Song(b), songB);
  EXPECT_EQ(EnableStorePlayback(a.store, 1), 0);
  ASSERT_EQ(RenderWhole(a, 0), 1);
  const QByteArray songA = Song(a);
  PlaybackSessionOf(a.store).plainRendering = true;
  ASSERT_EQ(RenderWhole(b, 0), 1);
  EXPECT_EQ(Song(b), songB) << "another store's plain rendering";
  PlaybackSessionOf(a.store).plainRendering = false;
  // The program's renders take their options from the settings when they begin.
  theScoreDocumentSettings.playbackOptions = PlaybackOptions::kSwing;
  EXPECT_EQ(ProgramPlaybackSession(header).options.bits, PlaybackOptions::kSwing);
  EXPECT_EQ(ProgramPlaybackSession(header).store, a.store);
  theScoreDocumentSettings.playbackOptions = 0;
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  EXPECT_EQ(Song(a), songA);
}

}  // namespace
