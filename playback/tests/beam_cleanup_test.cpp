#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "playback/tests/render_fixture.h"
#include "playback/beam_regrouping.h"
#include "playback/measure_rendering.h"
#include "score/model/beam_cleanup.h"

namespace {

constexpr int kCleanupEighth = 5, kCleanupG4 = 130;

class BeamCleanupTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    savedFlags_ = theScoreViewSettings.flags;
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
  }
  void TearDown() override {
    theScoreViewSettings.flags = savedFlags_;
    RenderFixture::TearDown();
  }
  // A beamed eighth: its stem, then the group's beam (place 0) or a continuation.
  int BeamedEighth(int id, int count, int place) {
    Column();
    const int stem = Stem(kCleanupEighth, {kCleanupG4});
    At(stem)[stem::kFlags] |= stem::kBeamed;
    if (place == 0) {
      const int at = Append(kKindBeam);
      Put16(At(at), beam::kId, id);
      At(at)[beam::kStemCount] = static_cast<uint8_t>(count);
    } else {
      const int at = Append(kKindBeamCont);
      Put16(At(at), beam_cont::kId, id);
      At(at)[beam_cont::kStemCount] = static_cast<uint8_t>(count);
      At(at)[beam_cont::kIndex] = static_cast<uint8_t>(place);
    }
    return stem;
  }
  // The beam records of the staff as "id:count" and "~id:count.place", barlines as "|".
  std::vector<std::string> Beams() {
    std::vector<std::string> out;
    ids_.clear();
    for (int at = 0; at < StreamSendOffset(S()); at += At(at)[record::kLength]) {
      const uint8_t* r = At(at);
      const int kind = RecordGetKind(r);
      if (kind == kKindBarl) out.push_back("|");
      if (kind == kKindBeam)
        out.push_back(Name(GetU16(r, beam::kId)) + ":" + std::to_string(r[beam::kStemCount]));
      if (kind == kKindBeamCont)
        out.push_back("~" + Name(GetU16(r, beam_cont::kId)) + ":" + std::to_string(r[beam_cont::kStemCount]) + "." +
                      std::to_string(r[beam_cont::kIndex]));
      if (r[record::kLength] == 0) break;
    }
    return out;
  }
  // Group identifiers by order of appearance: a, b, ...
  std::string Name(int id) {
    for (size_t i = 0; i < ids_.size(); ++i)
      if (ids_[i] == id) return std::string(1, static_cast<char>('a' + i));
    ids_.push_back(id);
    return std::string(1, static_cast<char>('a' + ids_.size() - 1));
  }
  // Four beamed eighths with a barline after the second; the stem before the barline.
  int FourAcrossABarline() {
    BeamedEighth(50, 4, 0);
    const int second = BeamedEighth(50, 4, 1);
    Append(kKindBarl);
    BeamedEighth(50, 4, 2);
    BeamedEighth(50, 4, 3);
    Append(kKindBarl);
    return second;
  }
  std::vector<int> ids_;
  uint16_t savedFlags_ = 0;
};

TEST_F(BeamCleanupTest, BeamsSplitByABarlineBecomeTwoBeams) {
  FourAcrossABarline();
  EXPECT_EQ(TrimBeamsAtBarlines(header, 0), 1);
  const std::vector<std::string> two{"a:2", "~a:2.1", "|", "b:2", "~b:2.1", "|"};
  EXPECT_EQ(Beams(), two);
  // Nothing more to cut.
  EXPECT_EQ(TrimBeamsAtBarlines(header, 0), 1);
  EXPECT_EQ(Beams(), two);
}

TEST_F(BeamCleanupTest, BrokenBeamsJoinOnlyWithCrossMeasureBeamsKept) {
  const int second = FourAcrossABarline();
  ASSERT_EQ(TrimBeamsAtBarlines(header, 0), 1);
  At(second)[stem::kBeamBreaks] = 0x01;  // the beam broke at the barline after it
  theScoreViewSettings.flags &= static_cast<uint16_t>(~0x80);
  EXPECT_EQ(NormalizeBeamGroups(header, 0), 0);
  EXPECT_EQ(Beams(), (std::vector<std::string>{"a:2", "~a:2.1", "|", "b:2", "~b:2.1", "|"}));
  theScoreViewSettings.flags |= 0x80;
  EXPECT_EQ(NormalizeBeamGroups(header, 0), 1);
  EXPECT_EQ(Beams(), (std::vector<std::string>{"a:4", "~a:4.1", "|", "~a:4.2", "~a:4.3", "|"}));
  EXPECT_EQ(NormalizeBeamGroups(header, 0), 0);
}

// A group of four eighths over a barline, joined by the group mark on the second stem: its stems
// A, B | C, D with their beam lines; the offset of the barline between.
struct MarkedGroup {
  int a, b, barline, c, d;
};

class BeamRegroupingTest : public BeamCleanupTest {
 protected:
  int LinkedEighth(int id, int count, int place, uint8_t lines) {
    const int stem = BeamedEighth(id, count, place);
    At(stem)[stem::kBeamLines] = lines;
    return stem;
  }
  MarkedGroup JoinedOverABarline() {
    MarkedGroup g;
    g.a = LinkedEighth(50, 2, 0, 0x01);
    g.b = LinkedEighth(50, 2, 1, 0x11);
    g.barline = Barline();
    g.c = LinkedEighth(60, 2, 0, 0x11);
    g.d = LinkedEighth(60, 2, 1, 0x10);
    Barline();
    At(g.b)[stem::kBeamBreaks] = 0x01;
    theScoreViewSettings.flags |= 0x80;
    EXPECT_EQ(NormalizeBeamGroups(header, 0), 1);
    EXPECT_EQ(Beams(), joined);
    return g;
  }
  const std::vector<std::string> joined{"a:4", "~a:4.1", "|", "~a:4.2", "~a:4.3", "|"};
};

// Two eighths linked by their beam lines but written without beam records get a beam and its
// continuation: the measure renders again once and then stops changing.
TEST_F(BeamRegroupingTest, InsertedBeamRecordsRenderTheMeasureOnceMore) {
  Column();
  const int a = Stem(kCleanupEighth, {kCleanupG4});
  Column();
  const int b = Stem(kCleanupEighth, {kCleanupG4 + 2});
  for (auto [stem, lines] : {std::pair{a, 0x01}, std::pair{b, 0x10}}) {
    At(stem)[stem::kFlags] |= stem::kBeamed;
    At(stem)[stem::kBeamLines] = static_cast<uint8_t>(lines);
  }
  Chord(4, {kCleanupG4});
  Chord(3, {kCleanupG4});
  Barline();
  const int marked = session().changedStems.count;
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(session().renderAttempts, 2);
  EXPECT_EQ(Beams(), (std::vector<std::string>{"a:2", "~a:2.1", "|"}));
  EXPECT_EQ(session().changedStems.count - marked, 2) << "both stems got a record";
  // The columns after the grown records still sound where they stand.
  std::vector<std::pair<int, int>> heard;
  for (const NoteRow& r : Notes()) heard.push_back({r.tick, r.key});
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 67}, {48, 71}, {96, 67}, {192, 67}}));
  ASSERT_EQ(Render(0), 1);
  EXPECT_EQ(session().renderAttempts, 1) << "settled";
  EXPECT_EQ(Beams(), (std::vector<std::string>{"a:2", "~a:2.1", "|"}));
  // The marked stems are laid out again once; with the switch off nothing is marked.
  EXPECT_EQ(RelayoutChangedStems(header, 0), 2);
  EXPECT_EQ(RelayoutChangedStems(header, 0), 0);
  StemChangeMarks off{false};
  off.Mark(At(a));
  EXPECT_EQ(off.count, 0);
  EXPECT_EQ(RelayoutChangedStems(header, 0), 0);
}

// The second measure of a group joined over a barline: its first stem has no link to the left, so
// the rendering wants a beam there, and the join puts the continuation back, render after render.
// The retry budget ends it after six renders.
TEST_F(BeamRegroupingTest, RetryBudgetEndsAFlip) {
  const MarkedGroup g = JoinedOverABarline();
  ASSERT_EQ(Render(g.barline), 1);
  EXPECT_EQ(session().renderAttempts, 6);
  EXPECT_EQ(Beams(), joined);
  EXPECT_EQ(Notes().size(), 2u) << "the measure sounds once";
}

// With a group mark of its own the measure's first stem keeps its continuation, and the one after
// it goes on in the same group.
TEST_F(BeamRegroupingTest, GroupMarkKeepsItsRecord) {
  const MarkedGroup g = JoinedOverABarline();
  At(g.c)[stem::kBeamBreaks] = 0x01;
  ASSERT_EQ(Render(g.barline), 1);
  EXPECT_EQ(session().renderAttempts, 1);
  EXPECT_EQ(Beams(), joined);
  EXPECT_EQ(Notes().size(), 2u);
}

// A beam record that grows or goes after a stem moves every offset stored after it, in the
// measure's table and in the next measure's, and leaves those before it and the columns borrowed
// from another stream.
TEST(ShiftTableOffsetsTest, OffsetsAfterTheChangeMove) {
  MeasurePlaybackTable t, next;
  t.columnCount = 3;
  t.takenOver = 1;  // column 2 is borrowed
  t.startRecord = 40;
  t.endRecord = 300;
  t.columns[0].record = 60;
  t.columns[0].voiceSlots[0].stem = 80;
  t.columns[1].record = 140;
  t.columns[1].voiceSlots[1].stem = 160;
  t.columns[1].hairpinStart[2] = 150;
  t.columns[2].record = 90;  // in the next measure's records
  t.dynamicSign = 120;
  next.startRecord = 300;
  next.columnCount = 1;
  next.columns[0].record = 320;
  struct Case {
    int offset, delta;
    int column1, stem1, hairpin, dynamic, end, nextColumn;
  } cases[] = {
      {104, 24, 164, 184, 174, 144, 324, 344},  // a beam inserted after the first stem
      {104, -12, 128, 148, 138, 108, 288, 308},  // a continuation removed there
  };
  for (const Case& c : cases) {
    MeasurePlaybackTable a = t, b = next;
    ShiftTableOffsets(a, &b, c.offset, c.delta);
    EXPECT_EQ(a.columns[0].record, 60);
    EXPECT_EQ(a.columns[0].voiceSlots[0].stem, 80);
    EXPECT_EQ(a.startRecord, 40);
    EXPECT_EQ(a.columns[1].record, c.column1);
    EXPECT_EQ(a.columns[1].voiceSlots[1].stem, c.stem1);
    EXPECT_EQ(a.columns[1].hairpinStart[2], c.hairpin);
    EXPECT_EQ(a.dynamicSign, c.dynamic);
    EXPECT_EQ(a.endRecord, c.end);
    EXPECT_EQ(a.columns[2].record, 90) << "borrowed";
    EXPECT_EQ(b.columns[0].record, c.nextColumn);
  }
}

}  // namespace
