#include <gtest/gtest.h>

#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/score_event_kinds.h"
#include "playback/tests/render_fixture.h"
#include "playback/voice_layout.h"

namespace {

constexpr int kMarksE4 = 128, kMarksF4 = 129, kMarksG4 = 130, kMarksB4 = 132, kMarksC5 = 133;
constexpr int kMarksWhole = 2, kMarksHalf = 3, kMarksQuarter = 4, kMarksEighth = 5;

class MeasureMarksTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
  }
  int Track() { return doc().TrackOfStaffVoice(0, GetPlaybackStaffIndex(header, 0)); }
  NoteRow Row(int tick, int key, int length, int velocity = 90) { return {Track(), tick, key, length, velocity, 0}; }
  std::vector<int> Velocities() {
    std::vector<int> v;
    for (const NoteRow& r : Notes()) v.push_back(r.velocity);
    return v;
  }
  void FourQuarters() {
    for (int i = 0; i < 4; ++i) Chord(kMarksQuarter, {kMarksG4});
  }
  // (time, controller, value) of the controllers in the staff's track.
  std::vector<std::tuple<int, int, int>> Controllers() {
    std::vector<std::tuple<int, int, int>> rows;
    CMidiTrack* t = doc().sequence.GetTrack(Track());
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      if (auto* c = dynamic_cast<CChannelEvent*>(t->GetEventAt(p)); c && (c->status() & 0xF0) == 0xB0)
        rows.emplace_back(c->GetTime(), c->data1(), c->data2());
    }
    return rows;
  }
  template <typename T, typename F>
  std::vector<T*> EventsOf(F as) {
    std::vector<T*> found;
    CMidiTrack* t = doc().sequence.GetTrack(Track());
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (T* e = as(t->GetEventAt(p))) found.push_back(e);
    return found;
  }
};

TEST_F(MeasureMarksTest, GraceRunOpeningAMeasureEndsOnItsBeat) {
  theScoreDocumentSettings.playbackOptions = 0x4;  // grace notes before the beat
  Chord(kMarksWhole, {kMarksG4});
  const int bar = Barline();
  Column(true);
  Stem(kMarksEighth, {kMarksB4});
  Chord(kMarksWhole, {kMarksE4});
  Barline();
  const std::vector<NoteRow> expected{Row(0, 67, 372), Row(372, 71, 12), Row(384, 64, 384)};
  // The second measure leaves its grace note to the first, which renders again and takes it; either
  // measure rendered alone afterwards gives the same song.
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  EXPECT_EQ(Notes(), expected);
  for (int offset : {bar, 0, bar}) {
    SCOPED_TRACE(offset);
    ASSERT_EQ(Render(offset), 1);
    EXPECT_EQ(Notes(), expected);
  }
  MidiDocBase& d = doc();
  CScoreNoteEvent* barEvent = MeasureEventAt(d, 0, GetPlaybackStaffIndex(header, 0), GetU16(At(bar), record::kId));
  ASSERT_NE(barEvent, nullptr);
  EXPECT_EQ(barEvent->state_byte() & (kGraceStartBit | kGraceEndBit), kGraceStartBit | kGraceEndBit);
  EXPECT_EQ(Sync(), 1);
}

TEST_F(MeasureMarksTest, ArpeggioRollsFromTheTop) {
  Column();
  const int arp = Append(kKindArpg);
  At(arp)[arpeggio::kPlayback] = 64;
  At(arp)[arpeggio::kDirection] = arpeggio::kDownward;
  const int s = Stem(kMarksQuarter, {kMarksE4, kMarksG4, kMarksB4, kMarksC5});
  At(s)[stem::kArpeggio] = stem::kInArpeggio;
  Chord(kMarksQuarter, {kMarksE4, kMarksG4});  // a later chord is not rolled
  Barline();
  ASSERT_EQ(Render(0), 1);
  // 64 x 96 / 128 / 4 = 12 ticks a place, the highest first; every note ends with the chord.
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{Row(0, 72, 96), Row(12, 71, 84), Row(24, 67, 72), Row(36, 64, 60),
                                           Row(96, 64, 96), Row(96, 67, 96)}));
}

TEST_F(MeasureMarksTest, HairpinShapesTheVoiceOnce) {
  const int start = Append(kKindDyna);
  At(start)[hairpin::kKind] = hairpin::kCrescendo;
  Put16(At(start), hairpin::kId, 7);
  FourQuarters();
  const int end = Append(kKindDynaEnd);  // at the barline
  Put16(At(end), hairpin::kId, 7);
  Barline();
  // Rendered twice: the shaped velocities never go back into the score to be shaped again.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Render(0), 1);
    const auto hairpins = EventsOf<CHairpinEvent>([](CMidiBase* e) { return AsHairpinEvent(e); });
    ASSERT_EQ(hairpins.size(), 2u);
    EXPECT_EQ(std::make_tuple(hairpins[0]->GetTime(), hairpins[0]->level(), hairpins[0]->GetPartner() == hairpins[1]),
              std::make_tuple(0, 50, true));
    EXPECT_EQ(std::make_tuple(hairpins[1]->GetTime(), hairpins[1]->level()), std::make_tuple(383, 105));
    EXPECT_EQ(Velocities(), (std::vector<int>{55, 73, 91, 110}));
  }
}

struct DynamicCase {
  int index, velocityByte;
  std::vector<int> velocities;
  std::vector<std::tuple<int, int, int>> controllers;
};

class DynamicMarksTest : public MeasureMarksTest, public testing::WithParamInterface<DynamicCase> {};

TEST_P(DynamicMarksTest, ShapeTheMeasure) {
  const DynamicCase& c = GetParam();
  const int sign = Append(kKindDyns);
  At(sign)[dynamic::kKind] = static_cast<uint8_t>(c.index);
  At(sign)[dynamic::kVelocity] = static_cast<uint8_t>(c.velocityByte);
  FourQuarters();
  Barline();
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(Velocities(), c.velocities);
  EXPECT_EQ(Controllers(), c.controllers);
}

INSTANTIATE_TEST_SUITE_P(
    Words, DynamicMarksTest,
    testing::Values(DynamicCase{1, 0, {55, 73, 91, 110}, {}},  // crescendo word: 50 to 105 over the notes
                    DynamicCase{2, 0, {110, 92, 74, 55}, {}},  // diminuendo word
                    DynamicCase{7, 85, {90, 90, 90, 90}, {{0, 7, 85}, {0, 7, 85}, {0, 7, 85}, {0, 7, 85}}},
                    DynamicCase{12, 0, {110, 90, 90, 90}, {}}));  // a sforzando lifts the next chord only

TEST_F(MeasureMarksTest, PedalSpanRepedalsThenReleases) {
  const int down = Append(kKindPedd);
  Put16(At(down), pedal::kId, 3);
  Put16(At(down), pedal::kPartCount, 3);
  Chord(kMarksQuarter, {kMarksG4});
  for (int part = 1; part <= 2; ++part) {
    const int change = Append(kKindPeddEnd);
    Put16(At(change), pedal_cont::kStartId, 3);
    Put16(At(change), pedal_cont::kIndex, part);
    Chord(kMarksQuarter, {kMarksG4});
  }
  Chord(kMarksQuarter, {kMarksG4});
  Barline();
  ASSERT_EQ(Render(0), 1);
  std::vector<std::tuple<int, int, int>> expected;
  for (int v = 0; v < 4; ++v) expected.insert(expected.end(), {{0, 64, 0}, {0, 64, 127}});  // down: 0 then 127
  for (int v = 0; v < 4; ++v) expected.push_back({96, 64, 0});                          // up and down on one tick
  for (int v = 0; v < 4; ++v) expected.insert(expected.end(), {{96, 64, 0}, {96, 64, 127}});
  for (int v = 0; v < 4; ++v) expected.push_back({192, 64, 0});                         // the last part releases
  std::vector<std::tuple<int, int, int>> got = Controllers();
  std::stable_sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(std::count(got.begin(), got.end(), std::make_tuple(96, 64, 127)), 4);
  EXPECT_EQ(std::count(got.begin(), got.end(), std::make_tuple(192, 64, 0)), 4);
}

TEST_F(MeasureMarksTest, TieEndTakesItsPartnersSemitone) {
  Column();
  StemOf(kMarksWhole, {{kMarksF4, note::kSharp, note::kTieStarts}});
  Barline();
  Column();
  StemOf(kMarksWhole, {{kMarksF4, 0, note::kTieEnds}});  // the sharp is not repeated after the barline
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  EXPECT_EQ(Notes(), (std::vector<NoteRow>{{Track(), 0, 66, 384, 90, 0, false, true},
                                           {Track(), 384, 66, 384, 90, 0, true, false}}));
}

TEST_F(MeasureMarksTest, FermataInsertsHoldMarkers) {
  Chord(kMarksQuarter, {kMarksG4});
  const int held = Column();
  (void)held;
  const int s = Stem(kMarksHalf, {kMarksG4});
  At(s)[stem::kFermataBowing] = 1;
  At(s)[stem::kFermataPlayback] = 50;
  Barline();
  ASSERT_EQ(Render(0), 1);
  std::vector<std::pair<int, int>> markers;  // (time, value)
  CMidiTrack* t0 = doc().sequence.GetTrack(0);
  for (ListPos p = t0->events().GetHeadPosition(); p; p = t0->events().NextIndex(p)) {
    auto* m = dynamic_cast<CMetaEvent*>(t0->GetEventAt(p));
    if (!m || m->type() != kMetaTempo || m->GetDataLength() < 3) continue;
    const uint8_t* d = m->GetDataPointer();
    const int value = d[0] << 16 | d[1] << 8 | d[2];
    if (value < 4) markers.emplace_back(m->GetTime(), value);
  }
  EXPECT_EQ(markers, (std::vector<std::pair<int, int>>{{96, 2}, {288, 1}}));
}

}  // namespace
