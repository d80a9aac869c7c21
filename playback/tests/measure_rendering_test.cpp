#include <gtest/gtest.h>

#include "midi/model/score_link_service.h"
#include "playback/score_rendering.h"
#include "playback/tests/render_fixture.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_editing.h"

namespace {

constexpr int kE4 = 128, kG4 = 130, kB4 = 132, kC4 = 126, kC5 = 133;
constexpr int kWhole = 2, kHalf = 3, kQuarter = 4, kEighth = 5, kSixtyFourth = 8;

class MeasureRenderingTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
  }
  int Track() { return doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0)); }
  NoteRow Row(int tick, int key, int length, int voice = 0, bool tieEnd = false, bool tieStart = false) {
    return {Track(), tick, key, length, 90, voice, tieEnd, tieStart};
  }
};

TEST_F(MeasureRenderingTest, TwoVoicesHalfAgainstQuarterAndEighths) {
  const int c0 = Column();
  Stem(kHalf, {kB4}, true);
  Stem(kQuarter, {kE4}, false);
  Chord(kEighth, {kG4}, false);
  Chord(kEighth, {kE4}, false);
  const int c3 = Column();
  Stem(kHalf, {kC5}, true);
  Stem(kHalf, {kC4}, false);
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 71, 192, 0), Row(0, 64, 96, 1), Row(96, 67, 48, 1),
                                           Row(144, 64, 48, 1), Row(192, 72, 192, 0), Row(192, 60, 192, 1)}));
  // The columns carry their start ticks.
  EXPECT_EQ(GetLE32(At(c0), column::kTime), 0u);
  EXPECT_EQ(GetLE32(At(c3), column::kTime), 192u);
  EXPECT_TRUE(Sync());
  EXPECT_EQ(doc().scoreLink.busyCount, 0);
}

TEST_F(MeasureRenderingTest, ChordKeyAndAccidentals) {
  Put(kKindKysg, key_sig::kCount, 1);  // G major
  Chord(kQuarter, {kE4, kG4, kB4});
  Column();
  StemOf(kQuarter, {{129}, {129 + 7, 0x08}});  // F sharp by the key, a natural an octave up
  Column();
  StemOf(kQuarter, {{129 + 7}, {129, 0x20}});  // the natural holds; a flat on the low F
  Chord(kQuarter, {129});                       // the flat holds to the barline
  Barline();
  Chord(kWhole, {129});                         // the next measure starts afresh
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 64, 96), Row(0, 67, 96), Row(0, 71, 96), Row(96, 66, 96),
                                           Row(96, 77, 96), Row(192, 64, 96), Row(192, 77, 96), Row(288, 64, 96),
                                           Row(384, 66, 384)}));
}

TEST_F(MeasureRenderingTest, TieWithinAMeasure) {
  Column();
  StemOf(kQuarter, {{kG4, 0, note::kTieStarts}});
  Column();
  StemOf(kHalf, {{kG4, 0, note::kTieEnds}});
  Chord(kQuarter, {kC5});
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 96, 0, false, true), Row(96, 67, 192, 0, true, false),
                                           Row(288, 72, 96)}));
}

TEST_F(MeasureRenderingTest, GraceNoteOnAndBeforeTheBeat) {
  Column(true);
  Stem(kEighth, {kB4});
  Chord(kQuarter, {kG4});
  Chord(kHalf, {kE4});
  Chord(kQuarter, {kE4});
  Column(true);
  Stem(kEighth, {kB4});
  Chord(kQuarter, {kG4});
  Barline();
  ASSERT_EQ(Render(0), 1);
  // On the beat: the grace eighth takes 12 ticks of its main note.
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 71, 12), Row(12, 67, 84), Row(96, 64, 192), Row(288, 64, 96),
                                           Row(384, 71, 12), Row(396, 67, 84)}));
  // Before the beat the same grace note ends on the beat and the note before it is 12 shorter.
  theScoreDocumentSettings.playbackOptions = 0x4;
  ASSERT_EQ(Render(0), 1);
  const std::vector<NoteRow> rows = Notes();
  EXPECT_EQ(rows, (std::vector<NoteRow>{Row(0, 71, 12), Row(12, 67, 84), Row(96, 64, 192), Row(288, 64, 84),
                                        Row(372, 71, 12), Row(384, 67, 96)}));
}

TEST_F(MeasureRenderingTest, SixtyFourColumnsFit) {
  for (int i = 0; i < 64; ++i) Chord(kSixtyFourth, {kG4});
  Barline();
  ASSERT_EQ(Render(0), 1);
  ASSERT_EQ(Notes().size(), 64u);
  EXPECT_EQ(Notes().back(), Row(63 * 6, 67, 6));
}

TEST_F(MeasureRenderingTest, SixtyFiveColumnsFailAndUnsyncThePartner) {
  for (int i = 0; i < 65; ++i) Chord(kSixtyFourth, {kG4});
  Barline();
  EXPECT_EQ(Render(0), 0);
  EXPECT_EQ(Sync(), 0);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(MeasureRenderingTest, NineStemsFailTheMeasure) {
  Column();
  for (int i = 0; i < 9; ++i) Stem(kQuarter, {kE4 + i});
  Barline();
  EXPECT_EQ(Render(0), 0);
  EXPECT_EQ(Sync(), 0);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(MeasureRenderingTest, EmptyColumnIsReused) {
  Column();  // no stem
  Chord(kHalf, {kG4});
  Chord(kHalf, {kB4});
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 192), Row(192, 71, 192)}));
}

TEST_F(MeasureRenderingTest, StemForcedIntoAVoice) {
  Column();
  Stem(kWhole, {kG4}, true, 0, 0x40 | 2);
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 384, 2)}));
}

TEST_F(MeasureRenderingTest, MoreStemsThanVoicesSetTheOverflowFlag) {
  session().voiceOverflow = false;
  Chord(kQuarter, {kG4});
  Column();
  for (int i = 0; i < 5; ++i) Stem(kQuarter, {kC4 + 2 * i}, i % 2 == 0);
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_TRUE(session().voiceOverflow);
  EXPECT_EQ(Notes().size(), 6u);
  session().voiceOverflow = false;
  EXPECT_FALSE(session().voiceOverflow);
}

TEST_F(MeasureRenderingTest, VoiceEnteringAboveKeepsTheLowerVoiceTogether) {
  // Two voices a staff: a lower voice alone, then an upper voice enters above it.
  header->rows[0].partBlock[part_block::kFlags] |= 0x08;
  header->rows[0].partBlock[part_block::kVoiceLimit] = 2;
  session().voiceOverflow = false;
  Chord(kHalf, {kC4}, false);
  Column();
  Stem(kHalf, {kB4}, true);
  Stem(kHalf, {kE4}, false);
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 60, 192, 1), Row(192, 71, 192, 0), Row(192, 64, 192, 1)}));
  EXPECT_FALSE(session().voiceOverflow);
}

TEST_F(MeasureRenderingTest, NotesOutOfRangeAreLeftOut) {
  Chord(kQuarter, {255});
  Chord(kQuarter, {kG4});
  Put(kKindClef, clef::kValue, 9);
  Chord(kHalf, {0});
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(96, 67, 96)}));
}

TEST_F(MeasureRenderingTest, KeySignaturesReachTheSong) {
  // G major at the head of the first measure, D major after its first half note.
  Put(kKindKysg, key_sig::kCount, 1);
  Chord(kHalf, {kG4});
  Put(kKindKysg, key_sig::kCount, 2);
  Chord(kHalf, {kG4});
  Barline();
  Chord(kWhole, {kG4});
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  struct Case {
    int track, tick, key;
  } cases[] = {{0, 0, 1}, {0, 383, 1}, {0, 384, 2}, {Track(), 0, 1}, {Track(), 500, 2}};
  for (const Case& c : cases) {
    int key = -99;
    doc().sequence.GetTrack(c.track)->GetKeySignatureAt(&key, nullptr, c.tick);
    EXPECT_EQ(key, c.key) << c.track << " at " << c.tick;
  }
}

TEST_F(MeasureRenderingTest, MeasureAloneMatchesTheStaffRendering) {
  std::vector<int> bars;
  Put(kKindKysg, key_sig::kCount, 2);  // D major
  const int tmsg = Put(kKindTmsg, time_sig::kNumerator, 3);
  At(tmsg)[time_sig::kDenominator] = 4;
  for (int m = 0; m < 4; ++m) {
    Chord(kHalf, {129 + m});
    Chord(kQuarter, {126});
    bars.push_back(Barline());
  }
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  const std::vector<NoteRow> whole = Notes();
  ASSERT_EQ(whole.size(), 8u);
  EXPECT_EQ(whole[0], Row(0, 66, 192));    // F sharp by the key
  EXPECT_EQ(whole[4], Row(576, 69, 192));  // the third measure of 3/4
  ASSERT_EQ(Render(bars[1]), 1);  // the third measure starts at the second barline
  EXPECT_EQ(Notes(), whole);
}

}  // namespace

namespace {

class SystemsRenderingTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves(3));
  }
  // One whole note per system, tied from each system into the next.
  void TieChain() {
    for (int system = 0; system < 3; ++system) {
      ASSERT_NO_FATAL_FAILURE(Seek(system));
      const int tie = (system < 2 ? note::kTieStarts : 0) | (system > 0 ? note::kTieEnds : 0);
      Column();
      StemOf(kWhole, {{kG4, 0, tie}});
    }
  }
  int Track() { return doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0)); }
};

TEST_F(SystemsRenderingTest, TieIntoTheNextSystemRendersItOnce) {
  ASSERT_NO_FATAL_FAILURE(TieChain());
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  ASSERT_EQ(Render(0), 1);
  // The follow-up rendered the second system, which asks nothing further.
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{{Track(), 0, 67, 384, 90, 0, false, true},
                                           {Track(), 384, 67, 384, 90, 0, true, true}}));
  ASSERT_NO_FATAL_FAILURE(Seek(1));
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{{Track(), 0, 67, 384, 90, 0, false, true},
                                           {Track(), 384, 67, 384, 90, 0, true, true},
                                           {Track(), 768, 67, 384, 90, 0, true, false}}));
  EXPECT_EQ(Sync(), 1);
}

TEST_F(SystemsRenderingTest, GraceNotesAtEveryBarlineTerminate) {
  theScoreDocumentSettings.playbackOptions = 0x4;
  for (int system = 0; system < 3; ++system) {
    ASSERT_NO_FATAL_FAILURE(Seek(system));
    for (int m = 0; m < 2; ++m) {
      Column(true);
      Stem(kEighth, {kB4});
      Chord(kWhole, {kG4});
      Column(true);  // a trailing grace column sounds with the next measure
      Stem(kEighth, {kC5});
      if (m == 0) Barline();
    }
    ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  }
  const std::vector<NoteRow> rows = Notes();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const NoteRow& r) { return r.key == 67; }), 6);
  EXPECT_EQ(Sync(), 1);
}

TEST_F(SystemsRenderingTest, LaterSystemsKeepTheTimeSignature) {
  theScoreDocumentSettings.playbackOptions = 0x2;  // lock to the time signature
  for (int system = 0; system < 3; ++system) {
    ASSERT_NO_FATAL_FAILURE(Seek(system));
    if (system == 0) {
      const int tmsg = Put(kKindTmsg, time_sig::kNumerator, 3);
      At(tmsg)[time_sig::kDenominator] = 4;
      Chord(kQuarter, {kB4});  // a full first measure: a short one would be an upbeat
    }
    Chord(kHalf, {kG4});
  }
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  std::vector<int> starts;
  for (const NoteRow& r : Notes()) starts.push_back(r.tick);
  EXPECT_EQ(starts, (std::vector<int>{0, 96, 288, 576}));  // each system a measure of 3/4
}

// An upbeat (a first measure of one quarter in 3/4, as recognition writes it) lasts its content
// whether or not playback is locked to the time signature; a later short measure is padded to the
// signature under the lock (the program's default) and lasts its content without it.
TEST_F(SystemsRenderingTest, AnUpbeatLastsItsContentAndALaterShortMeasureOnlyUnlocked) {
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  const int tmsg = Put(kKindTmsg, time_sig::kNumerator, 3);
  At(tmsg)[time_sig::kDenominator] = 4;
  Chord(kQuarter, {kG4});
  Barline();
  for (int i = 0; i < 3; ++i) Chord(kQuarter, {kB4});
  Barline();
  Chord(kQuarter, {kE4});
  Barline();
  Chord(kQuarter, {kC5});
  for (const auto& [options, fourth] : {std::pair{0, 480}, std::pair{0x2, 672}}) {
    theScoreDocumentSettings.playbackOptions = static_cast<uint16_t>(options);
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    std::vector<int> starts;
    for (const NoteRow& r : Notes()) starts.push_back(r.tick);
    EXPECT_EQ(starts, (std::vector<int>{0, 96, 192, 288, 384, fourth})) << options;
  }
}

// Opening measures in 3/4, locked to the signature.
class OpeningMeasureTest : public RenderFixture {
 protected:
  // Plays the score: the B4 of each of the two staves starts at `second`.
  void ExpectBothB4sAt(int second) {
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    int seconds = 0;
    for (const NoteRow& r : Notes())
      if (r.key == 71) {
        EXPECT_EQ(r.tick, second) << r.track;
        ++seconds;
      }
    EXPECT_EQ(seconds, 2);
  }
  // Two staves of one part: the upper opens with a quarter, the lower with `lowerBeats` quarters,
  // then each has a B4. The opening measure is an upbeat only when neither staff fills it; else
  // both B4s start after a whole measure, and no time signature is left inside the measure.
  void Expect(int lowerBeats, int second) {
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
    theScoreDocumentSettings.playbackOptions = 0x2;
    for (int staff = 0; staff < 2; ++staff) {
      ASSERT_NO_FATAL_FAILURE(Seek(0, staff));
      const int tmsg = Put(kKindTmsg, time_sig::kNumerator, 3);
      At(tmsg)[time_sig::kDenominator] = 4;
      for (int i = 0; i < (staff == 0 ? 1 : lowerBeats); ++i) Chord(kQuarter, {kG4});
      Barline();
      Chord(kQuarter, {kB4});
    }
    ASSERT_NO_FATAL_FAILURE(ExpectBothB4sAt(second));
    int n = 0, p = 0, clocks = 0, q = 0;
    doc().sequence.GetTimeSignatureAt(&n, &p, &clocks, &q, second - 1);
    EXPECT_EQ(std::tie(n, p), std::make_tuple(second == 288 ? 3 : 1, 2));
  }
  // A single staff in 3/4 whose opening piece holds a quarter G4 `gap` staff spaces after its time
  // signature (or, without `quarter`, nothing, its first barline standing there); then a B4, which
  // sounds at `second`.
  void ExpectAfterGap(int gap, int second, bool quarter = true) {
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
    theScoreDocumentSettings.playbackOptions = 0x2;
    Put16(S(), stream::kRect + 2, 0);
    Put16(S(), stream::kRect + 6, 40);  // a staff space of 10
    const int tmsg = Put(kKindTmsg, time_sig::kNumerator, 3);
    At(tmsg)[time_sig::kDenominator] = 4;
    Skip(gap * 10 - 2);  // records are 8 wide
    if (quarter) Chord(kQuarter, {kG4});
    Barline();
    Chord(kQuarter, {kB4});
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    const std::vector<NoteRow> notes = Notes();
    ASSERT_EQ(notes.size(), quarter ? 2u : 1u);
    EXPECT_EQ(notes.back().tick, second);
  }
  // Two staves: the upper opens with `upperBeats` quarters close to its signs, the lower with
  // `lowerBeats` quarters 7 staff spaces after its signs (its start lost); then each has a B4.
  void ExpectLostStartUnder(int upperBeats, int lowerBeats, int second) {
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
    theScoreDocumentSettings.playbackOptions = 0x2;
    for (int staff = 0; staff < 2; ++staff) {
      ASSERT_NO_FATAL_FAILURE(Seek(0, staff));
      Put16(S(), stream::kRect + 2, 0);
      Put16(S(), stream::kRect + 6, 40);  // a staff space of 10
      const int tmsg = Put(kKindTmsg, time_sig::kNumerator, 3);
      At(tmsg)[time_sig::kDenominator] = 4;
      if (staff == 1) Skip(7 * 10 - 2);
      for (int i = 0; i < (staff == 0 ? upperBeats : lowerBeats); ++i) Chord(kQuarter, {kG4});
      Barline();
      Chord(kQuarter, {kB4});
    }
    ASSERT_NO_FATAL_FAILURE(ExpectBothB4sAt(second));
  }
};

// A staff that lost its start (a rest before its first note) follows the upbeat of another staff
// that holds what it kept; when none does, the measure lasts its signature.
TEST_F(OpeningMeasureTest, LostStartUnderAnUpbeatLastsTheUpbeat) { ASSERT_NO_FATAL_FAILURE(ExpectLostStartUnder(1, 1, 96)); }
TEST_F(OpeningMeasureTest, LostStartLongerThanTheUpbeatLastsTheSignature) {
  ASSERT_NO_FATAL_FAILURE(ExpectLostStartUnder(1, 2, 288));
}

TEST_F(OpeningMeasureTest, ShortOnEveryStaffIsAnUpbeat) { ASSERT_NO_FATAL_FAILURE(Expect(1, 96)); }
TEST_F(OpeningMeasureTest, ShortCloseToItsSignsIsAnUpbeat) { ASSERT_NO_FATAL_FAILURE(ExpectAfterGap(2, 96)); }
TEST_F(OpeningMeasureTest, ShortWellClearOfItsSignsLostItsStart) { ASSERT_NO_FATAL_FAILURE(ExpectAfterGap(7, 288)); }
TEST_F(OpeningMeasureTest, FilledOnOneStaffLastsTheSignature) { ASSERT_NO_FATAL_FAILURE(Expect(3, 288)); }

// An opening piece with nothing in it is a measure whose content was lost when its barline stands
// well clear of the signs, and no measure when the barline follows them (a start barline).
TEST_F(OpeningMeasureTest, EmptyWellClearOfItsSignsLastsTheSignature) {
  ASSERT_NO_FATAL_FAILURE(ExpectAfterGap(7, 288, false));
}
TEST_F(OpeningMeasureTest, EmptyBeforeABarlineAfterTheSignsIsNoMeasure) {
  ASSERT_NO_FATAL_FAILURE(ExpectAfterGap(2, 0, false));
}

TEST_F(SystemsRenderingTest, GraceRunOpeningASystemEndsOnItsBeat) {
  theScoreDocumentSettings.playbackOptions = 0x4;  // grace notes before the beat
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  Chord(kWhole, {kG4});
  ASSERT_NO_FATAL_FAILURE(Seek(1));
  Column(true);
  Stem(kEighth, {kB4});
  Chord(kWhole, {kE4});
  const std::vector<NoteRow> expected{{Track(), 0, 67, 372, 90, 0}, {Track(), 372, 71, 12, 90, 0},
                                      {Track(), 384, 64, 384, 90, 0}};
  // Before the second system has rendered nothing says that it leaves a grace run to the first.
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{{Track(), 0, 67, 384, 90, 0}}));
  // The second system's first measure leaves its grace note to the last measure of the first,
  // which takes it again whenever it renders.
  for (int system : {1, 1, 0, 0}) {
    SCOPED_TRACE(system);
    ASSERT_NO_FATAL_FAILURE(Seek(system));
    ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
    EXPECT_EQ(Notes(), expected);
  }
  EXPECT_EQ(Sync(), 1);
}

}  // namespace

namespace {

TEST_F(MeasureRenderingTest, EditedVelocityGoesBackToItsNoteRecord) {
  Column();
  Stem(kHalf, {kE4, kG4});
  const int second = StreamSendOffset(S()) - static_cast<int>(note::kSize);
  Chord(kHalf, {kB4});
  Barline();
  ASSERT_EQ(Render(0), 1);
  CMidiTrack* track = doc().sequence.GetTrack(Track());
  std::vector<CNoteEvent*> ons;
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p))
    if (CNoteEvent* n = AsNoteEvent(track->GetEventAt(p)); n && n->IsNoteOn()) ons.push_back(n);
  ASSERT_EQ(ons.size(), 3u);
  CNoteEvent* g4 = ons[0]->GetPitch() == 67 ? ons[0] : ons[1];
  EXPECT_EQ(g4->GetScorePosition(), second);
  PairedScoreLink().WriteNoteVelocityToScore(*g4->GetPartner(), 44);  // from either half of the note
  EXPECT_EQ(At(second)[note::kVelocity], 44);
  EXPECT_EQ(At(second - static_cast<int>(note::kSize))[note::kVelocity], 90);
  EXPECT_EQ(CursorRow(header, 0)->staff, 0);
  // Re-rendered, the note plays with its new velocity.
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Notes()[1], (NoteRow{Track(), 0, 67, 192, 44, 0}));
}

}  // namespace

namespace {

// The model's chord insertion re-renders the measure it changed.
TEST_F(MeasureRenderingTest, ChordsEnteredInTheModelAreHeard) {
  const ShortRect staff = *StreamRect(S());
  auto at = [&](int x, int step) {
    return ShortPoint{static_cast<int16_t>(staff.left + x), static_cast<int16_t>(staff.top + 40 - (step - 128) * 5)};
  };
  ASSERT_GE(StaffInsertChordAtPoint(header, at(400, kG4), kQuarter, 0, kStemUp, 1, 0, 0, 0), 0);
  const int track = Track();
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{{track, 0, 67, 96, note::kDefaultVelocity, 0}}));
  ASSERT_GE(StaffInsertChordAtPoint(header, at(700, kB4), kHalf, 0, kStemUp, 1, 0, 0, 0), 0);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{{track, 0, 67, 96, note::kDefaultVelocity, 0},
                                           {track, 96, 71, 192, note::kDefaultVelocity, 0}}));
  EXPECT_EQ(Sync(), 1);
}

}  // namespace

namespace {

TEST_F(MeasureRenderingTest, ABarlineWithoutItsMeasureEventRendersTheWholeScore) {
  Chord(kHalf, {kG4});
  const int bar = Barline();
  Chord(kHalf, {kB4});
  Barline();
  Put16(At(bar), record::kId, 0);  // as read from a file, before the whole score was rendered
  ASSERT_EQ(Render(bar), 1);
  EXPECT_NE(GetU16(At(bar), record::kId), 0);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 192), Row(192, 71, 192)}));
  EXPECT_EQ(Sync(), 1);
  // An unsynced partner is rendered again as a whole at the next edit.
  SetScoreMidiSynced(store, header, 0);
  ASSERT_EQ(Render(bar), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 67, 192), Row(192, 71, 192)}));
  EXPECT_EQ(Sync(), 1);
}

}  // namespace
