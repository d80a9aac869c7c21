// The mark candidate with fake lists in place of the dynamics scorers: what it passes over, the
// asking order, the p widened to a longer mark, the pedal lists and the growth limit; the "dyns"
// records the dynamics lists write; the moment invariants and the wavy line test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/one_staff_scene.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/mark_lists.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_moments.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/wavy_line.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// One staff (spacing 10, top line at row 100) on a page of 300 x 300.
using MkScene = OneStaffScene;

// Drives the mark classifier over small drawn pages and checks which list ends up holding the
// object. Most candidate tests swap in fakes that log each box they are asked about and return a
// scripted distance, so both the choice and the asking can be checked. A scene must be encoded
// before a candidate looks at it, and the fakes must be installed before Classify runs. Later
// tests use the real lists to write records into a score, and check moments and wavy lines
// directly on encoded pages.
class MkFakeList : public CMarkList {
 public:
  explicit MkFakeList(std::function<int(const RECT&)> answer) : answer_(std::move(answer)) {}
  int Distance(const RECT& box, int, const CMarkCandidate&) override {
    // Logged before answering, so a box that gets -1 still counts as asked.
    asked.push_back(box);
    return answer_(box);
  }
  std::vector<RECT> asked;

 private:
  std::function<int(const RECT&)> answer_;
};

// Every dynamics list replaced by a fake answering `answer` (or -1).
struct MkFakes {
  // The lists own the fakes and this struct keeps plain pointers to them. Each fake captures
  // `this`, so the struct must stay where it is while the lists are in use. Answers are looked up
  // at call time, which lets a test set them after construction; an unset one means -1.
  explicit MkFakes(CMarkLists& lists) {
    for (int m = 0; m <= static_cast<int>(DynamicMark::kSf); ++m) {
      auto fake = std::make_unique<MkFakeList>([this, m](const RECT& r) { return answers[m] ? answers[m](r) : -1; });
      fakes[m] = fake.get();
      lists.Install(MarkListIndex(static_cast<DynamicMark>(m)), std::move(fake));
    }
  }
  MkFakeList* operator[](DynamicMark m) { return fakes[static_cast<int>(m)]; }
  // Both arrays have nine slots and the loop above runs up to and including kSf, so kSf may not
  // exceed 8.
  std::function<int(const RECT&)> answers[9];
  MkFakeList* fakes[9] = {};
};

using MarkCandidate = testing::Test;

// The seed grows to the whole block. Fill excludes its right and bottom ends while the grown box
// names the last ink pixel, so columns 50 to 69 give right = 69 and right - left = 19.
TEST_F(MarkCandidate, ABoxOfferedTwiceForOneStaveIsPassedOver) {
  MkScene scene;
  scene.image.Fill(50, 60, 70, 81);
  ASSERT_TRUE(scene.Encode());
  CMarkLists lists;
  MkFakes fakes(lists);
  CMarkCandidate candidate(scene.page, lists);
  EXPECT_FALSE(candidate.Classify(RECT{52, 62, 60, 70}, 0));
  ASSERT_EQ(fakes[DynamicMark::kPp]->asked.size(), 1u);
  const RECT grown = fakes[DynamicMark::kPp]->asked[0];
  EXPECT_EQ(grown.left, 50);
  EXPECT_EQ(grown.top, 60);
  EXPECT_EQ(grown.right, 69);
  EXPECT_EQ(grown.bottom, 80);
  // A different seed inside the same block and stave: the count staying at 1 shows that it is
  // turned away before the pp list is asked.
  EXPECT_FALSE(candidate.Classify(RECT{54, 64, 58, 68}, 0));
  EXPECT_EQ(fakes[DynamicMark::kPp]->asked.size(), 1u);
}

TEST_F(MarkCandidate, ABoxMeetingARecognisedDynamicIsNotClassifiedAgain) {
  MkScene scene;
  scene.image.Fill(50, 60, 70, 81);
  ASSERT_TRUE(scene.Encode());
  CMarkLists lists;
  MkFakes fakes(lists);
  // The first seed touches this item at the corner (52, 62). The second starts at column 60, clear
  // of it, but grows to 50..69 by 60..80 and then covers the item's corner.
  fakes[DynamicMark::kF]->AddItem(0, RECT{40, 50, 52, 62});
  CMarkCandidate candidate(scene.page, lists);
  EXPECT_FALSE(candidate.Classify(RECT{52, 62, 60, 70}, 0));
  EXPECT_TRUE(fakes[DynamicMark::kPp]->asked.empty());
  // Meeting only after growth.
  EXPECT_FALSE(candidate.Classify(RECT{60, 70, 66, 78}, 0));
  EXPECT_TRUE(fakes[DynamicMark::kPp]->asked.empty());
}

// The p alone is 19 wide, too narrow for the mp fake. Joined with the letter it runs from 30 to
// 69, which is 39: over the fake's 30 and still within the growth limit of 40. With no letter the
// p must keep the object, even though a blank widening to 31..69 would be wide enough for the
// fake.
TEST_F(MarkCandidate, APAfterAnotherLetterBecomesTheLongerMark) {
  for (const bool letterBefore : {true, false}) {
    SCOPED_TRACE(letterBefore);
    MkScene scene;
    if (letterBefore) scene.image.Fill(30, 60, 46, 81);
    scene.image.Fill(50, 60, 70, 81);  // the p
    ASSERT_TRUE(scene.Encode());
    CMarkLists lists;
    MkFakes fakes(lists);
    fakes.answers[static_cast<int>(DynamicMark::kP)] = [](const RECT&) { return 40; };
    fakes.answers[static_cast<int>(DynamicMark::kMp)] = [](const RECT& r) { return r.right - r.left > 30 ? 30 : -1; };
    CMarkCandidate candidate(scene.page, lists);
    EXPECT_TRUE(candidate.Classify(RECT{52, 62, 60, 70}, 0));
    // Without a longer mark the p keeps the object.
    EXPECT_EQ(fakes[DynamicMark::kP]->GetCount(), letterBefore ? 0 : 1);
    ASSERT_EQ(fakes[DynamicMark::kMp]->GetCount(), letterBefore ? 1 : 0);
    if (!letterBefore) continue;
    const RECT r = fakes[DynamicMark::kMp]->GetItem(0)->rect;
    EXPECT_EQ(r.left, 30) << "the grown box widened to the left by its own width (31), then grown";
    EXPECT_EQ(r.right, 69);
  }
}

// The smallest distance wins whatever the order, as sf with 24 beats f with 25; order decides just
// the tie, where pp wins at 25. A distance must be below 80 to match, so 79 is accepted and 80 is
// not.
TEST_F(MarkCandidate, EqualDistancesGoToTheListAskedFirstAndEightyIsNoMatch) {
  const struct {
    int pp, f, sf;
    int winner;  // -1: none
  } cases[] = {
      {25, 25, 25, static_cast<int>(DynamicMark::kPp)},
      {-1, 25, 24, static_cast<int>(DynamicMark::kSf)},
      {-1, 80, -1, -1},
      {-1, 79, -1, static_cast<int>(DynamicMark::kF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.winner);
    MkScene scene;
    scene.image.Fill(50, 60, 70, 81);
    ASSERT_TRUE(scene.Encode());
    CMarkLists lists;
    MkFakes fakes(lists);
    fakes.answers[static_cast<int>(DynamicMark::kPp)] = [&c](const RECT&) { return c.pp; };
    fakes.answers[static_cast<int>(DynamicMark::kF)] = [&c](const RECT&) { return c.f; };
    fakes.answers[static_cast<int>(DynamicMark::kSf)] = [&c](const RECT&) { return c.sf; };
    CMarkCandidate candidate(scene.page, lists);
    EXPECT_EQ(candidate.Classify(RECT{52, 62, 60, 70}, 0), c.winner >= 0);
    for (int m = 0; m < 9; ++m) EXPECT_EQ(fakes.fakes[m]->GetCount(), m == c.winner ? 1 : 0) << m;
  }
}

TEST_F(MarkCandidate, ThePedalListsAreAskedOnlyWithThePedalsOption) {
  for (const bool pedals : {false, true}) {
    SCOPED_TRACE(pedals);
    MkScene scene;
    scene.image.Fill(50, 60, 70, 81);
    ASSERT_TRUE(scene.Encode());
    CMarkLists lists;
    MkFakes fakes(lists);
    // These fakes live on the stack and are reached through plain pointers, so they must outlive
    // the Classify call. The up list is asked even though down has already answered 10.
    MkFakeList down([](const RECT&) { return 10; }), up([](const RECT&) { return -1; });
    lists.pedals[0] = &down;
    lists.pedals[1] = &up;
    CMarkCandidate candidate(scene.page, lists, pedals);
    EXPECT_EQ(candidate.Classify(RECT{52, 62, 60, 70}, 0), pedals);
    EXPECT_EQ(down.asked.size(), pedals ? 1u : 0u);
    EXPECT_EQ(up.asked.size(), pedals ? 1u : 0u);
    EXPECT_EQ(down.GetCount(), pedals ? 1 : 0);
  }
}

TEST_F(MarkCandidate, GrowthFailsBeyondFourLineSpacings) {
  const struct {
    int pixels;
    bool grows;
  } cases[] = {{41, true}, {42, false}};  // right - left 40 (4s) and 41
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    MkScene scene;
    scene.image.Fill(50, 60, 50 + c.pixels, 75);
    ASSERT_TRUE(scene.Encode());
    CMarkLists lists;
    CMarkCandidate candidate(scene.page, lists);
    // GrowBox writes its result into the box, so each case starts from a fresh seed.
    RECT box{52, 62, 58, 68};
    EXPECT_EQ(candidate.GrowBox(box, 0), c.grows);
    if (c.grows) {
      EXPECT_EQ(box.right - box.left, 40);
    }
  }
  // Too low an object, and one crossing the staff's bottom line.
  MkScene scene;
  scene.image.Fill(50, 60, 60, 66);
  // The bottom line is at row 100 + 4 * 10 = 140, and this block covers rows 130 to 149, on both
  // sides of it.
  scene.image.Fill(150, 130, 160, 150);
  ASSERT_TRUE(scene.Encode());
  CMarkLists lists;
  CMarkCandidate candidate(scene.page, lists);
  RECT low{51, 61, 55, 64}, crossing{151, 135, 155, 138};
  EXPECT_FALSE(candidate.GrowBox(low, 0));
  EXPECT_FALSE(candidate.GrowBox(crossing, 0));
}

TEST(LocalizerMarkLists, TheLocalizerFindsWipesAndForgetsItsDynamicsButTheFpList) {
  RecognitionContext session;
  CPageLocalizer& loc = session.Localizer();
  loc.markLists.Dynamics(DynamicMark::kFp).AddItem(0, RECT{10, 10, 20, 20});
  RECT r{12, 12, 14, 14};
  EXPECT_FALSE(loc.HitsMarkList(&r)) << "the fp list is left out";
  loc.markLists.Dynamics(DynamicMark::kMf).AddItem(0, RECT{30, 10, 40, 20});
  // A hit changes the rectangle passed in: left goes from 35 to 30 and bottom from 12 to 20. That
  // is why r is set again before the call after Reset.
  r = RECT{35, 5, 36, 12};
  EXPECT_TRUE(loc.HitsMarkList(&r));
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 20);
  loc.Reset();
  r = RECT{35, 5, 36, 12};
  EXPECT_FALSE(loc.HitsMarkList(&r));
}

class DynamicsOutput : public LocalizerScore {
 protected:
  void Build() { ASSERT_NO_FATAL_FAILURE(BuildOneStaffPage(staff)); }
  // Seeks to the page's first staff, then walks its stream from offset 0, with StreamStepRecord
  // moving `at` along. The result is empty if the staff can't be reached, and the pointers lead
  // into the stream itself.
  std::vector<uint8_t*> Dynamics() {
    std::vector<uint8_t*> out;
    if (SeekPageStaff(header, 0, 0) != 1 || !S()) return out;
    int at = 0;
    for (uint8_t* rec = StreamRecordAt(S(), 0); rec; rec = StreamStepRecord(S(), &at))
      if (RecordGetKind(rec) == kKindDyns) out.push_back(rec);
    return out;
  }
  ShortRect staff{};
};

TEST_F(DynamicsOutput, ItemsBecomeDynsRecordsWithTheirValueAndVelocityAndAMissingStaveIsSkipped) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const struct {
    DynamicMark mark;
    int value;
  } cases[] = {{DynamicMark::kPp, 4}, {DynamicMark::kP, 5},   {DynamicMark::kMp, 6},
               {DynamicMark::kFp, 15}, {DynamicMark::kMf, 7}, {DynamicMark::kF, 8},
               {DynamicMark::kFf, 9},  {DynamicMark::kSfz, 11}, {DynamicMark::kSf, 12}};
  CMarkLists lists;
  int x = 40;
  for (const auto& c : cases) {
    CMarkList& list = lists.Dynamics(c.mark);
    // The item with the missing stave comes first, so the count of 1 also shows that skipping it
    // does not stop the items after it.
    list.AddItem(5, RECT{staff.left + x, staff.top + 70, staff.left + x + 20, staff.top + 90});  // no such stave
    list.AddItem(0, RECT{staff.left + x, staff.top + 70, staff.left + x + 20, staff.top + 90});
    EXPECT_EQ(list.OutputAll(header, 0), 1);
    // Marks are 20 wide and placed 40 apart, so they never overlap and their order from left to
    // right is the order of the cases, which the comparison of values relies on.
    x += 40;
  }
  const std::vector<uint8_t*> records = Dynamics();
  ASSERT_EQ(records.size(), std::size(cases));
  std::vector<int> values;
  for (uint8_t* rec : records) {
    values.push_back(rec[dynamic::kKind]);
    EXPECT_EQ(rec[dynamic::kVelocity], GetDynamicVelocity(rec[dynamic::kKind]));
  }
  std::vector<int> expected;
  for (const auto& c : cases) expected.push_back(c.value);
  EXPECT_EQ(values, expected);
  // The lists without a mark write nothing.
  lists.List(0).AddItem(0, RECT{staff.left + 10, staff.top, staff.left + 20, staff.top + 10});
  EXPECT_EQ(lists.List(0).OutputAll(header, 0), 0);
  EXPECT_EQ(Dynamics().size(), std::size(cases));
}

TEST(RegionMomentsTest, EmptyThinAndFullBoxes) {
  TestPage image(100, 100);
  image.Fill(10, 10, 14, 15);  // 4 x 5, black all over
  image.Fill(30, 10, 31, 20);  // one pixel wide
  RecognitionPage page;
  ASSERT_TRUE(image.Encode(page));
  RegionMoments empty;
  // With no ink there is no count to divide by, so the means and invariants must come out as plain
  // zeros.
  empty.Compute(page, 50, 50, 60, 60);
  EXPECT_EQ(empty.blackCount, 0);
  for (double v : {empty.meanX, empty.meanY, empty.Invariant1(), empty.Invariant2(), empty.Invariant3(),
                   empty.Invariant4(), empty.Invariant5(), empty.Invariant6()})
    EXPECT_EQ(v, 0.0);
  RegionMoments thin;
  thin.Compute(page, 30, 10, 31, 20);
  EXPECT_EQ(thin.blackCount, 10);
  // The ink spreads over ten rows, yet both second moments are expected to be zero for a box one
  // pixel wide.
  EXPECT_EQ(thin.m20, 0.0);
  EXPECT_EQ(thin.m02, 0.0);
  RegionMoments full;
  full.Compute(page, 10, 10, 14, 15);
  EXPECT_EQ(full.blackCount, 20);
  // Columns 10 to 13 average 11.5 while the centre is 10 + 4 / 2 = 12, hence -0.5 before scaling.
  // Rows 10 to 14 average 12 and the centre is 10 + 5 / 2 = 12, hence 0.
  const double scale = std::sqrt(16.0 + 25.0) / 2;
  EXPECT_NEAR(full.meanX, -0.5 / scale, 1e-12) << "even width: centre by integer halving";
  EXPECT_NEAR(full.meanY, 0.0, 1e-12) << "odd height";
  EXPECT_GT(full.Invariant1(), 0.0);
  // A shape without symmetry: the fifth and sixth stay non-negative.
  image.Fill(60, 60, 70, 62);
  image.Fill(60, 62, 62, 75);
  image.Fill(62, 73, 66, 75);
  RecognitionPage page2;
  // The first page was encoded before these fills, so the new shape needs an encoding of its own.
  ASSERT_TRUE(image.Encode(page2));
  RegionMoments l;
  l.Compute(page2, 60, 60, 70, 75);
  EXPECT_GE(l.Invariant5(), 0.0);
  EXPECT_GE(l.Invariant6(), 0.0);
  EXPECT_GT(l.Invariant3(), 0.0);
}

TEST(WavyVerticalLine, WavesOfTheExpectedPeriodPassAndOthersAreRefused) {
  // A line 3 wide whose middle swings by `amplitude` with the period, rows 20 to 20 + length.
  const auto draw = [](TestPage& image, int x, int length, double period, double amplitude) {
    for (int y = 20; y < 20 + length; ++y) {
      // With period 12 and amplitude 3 the centre is at x + 3 three rows down and at x - 3 nine
      // rows down, so the ink stays within columns 46 to 54, inside the box tested.
      const int c = x + static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * (y - 20) / period)));
      image.Fill(c - 1, y, c + 2, y + 1);
    }
  };
  const struct {
    const char* name;
    int length;
    double period, amplitude;
    int expected;  // the period the caller expects
    bool wavy;
  } cases[] = {
      {"waves", 120, 12, 3, 12, true},
      {"straight", 120, 12, 0, 12, false},
      {"one wave", 14, 12, 3, 12, false},
      {"too long a period", 120, 30, 3, 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPage image(100, 200);
    draw(image, 50, c.length, c.period, c.amplitude);
    RecognitionPage page;
    ASSERT_TRUE(image.Encode(page));
    std::vector<int16_t> buffer(400);
    // The call may tighten r, so a wavy result is also checked for staying within columns 40 to 61
    // and keeping more than half of the height.
    RECT r{40, 20, 61, 20 + c.length};
    EXPECT_EQ(IsWavyVerticalLine(page, r, buffer.data(), 400, c.expected), c.wavy);
    if (c.wavy) {
      EXPECT_GE(r.left, 40);
      EXPECT_LE(r.right, 61);
      EXPECT_GT(r.bottom - r.top, c.length / 2);
    }
  }
  // The barline finding's question: the period expected is a fifth of the candidate's height.
  for (const auto& [period, wavy] : std::vector<std::pair<double, bool>>{{20, true}, {40, false}}) {
    TestPage image(100, 200);
    // The box is 120 high, so the expected period is 24 and a wave of 20 is close enough. The 40
    // case is drawn with amplitude 0, so it is a straight line that gets refused.
    draw(image, 50, 120, period, period > 30 ? 0 : 3);
    RecognitionPage page;
    ASSERT_TRUE(image.Encode(page));
    WavyLineBarlineTest barlines;
    EXPECT_EQ(barlines.IsWavyBarlineCandidate(page, ShortRect{40, 20, 61, 140}), wavy ? 1 : 0) << period;
  }
  TestPage wide(100, 100);
  // A solid block 50 wide and 40 high has no swinging line in it and must be refused.
  wide.Fill(10, 10, 60, 50);
  RecognitionPage page;
  ASSERT_TRUE(wide.Encode(page));
  std::vector<int16_t> buffer(400);
  RECT r{10, 10, 60, 50};
  EXPECT_FALSE(IsWavyVerticalLine(page, r, buffer.data(), 400, 10));
}

}  // namespace
