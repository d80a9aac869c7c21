// The pedal-down and pedal-release lists: their size gates, moment distances and shape tests on
// drawn marks; the table of mark kinds; the "pedl" records the lists write, one staff seek per
// stave and nothing after a failed seek.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/tests/one_staff_scene.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/pedal_marks.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// One staff (spacing 10, lines at rows 100 to 140) on a page of 300 x 300.
using PmScene = OneStaffScene;

// A "Ped."-like mark in [x, x + 30] x [y, y + 20]: a stem at the left over the upper part and a
// foot along the bottom, white from the left past the middle in between.
void PmDrawDown(TestPage& image, int x, int y, bool stemToFoot = false) {
  image.Fill(x + 2, y, x + 5, stemToFoot ? y + 21 : y + 13);
  image.Fill(x, y + 18, x + 31, y + 21);
}

// A round blob of radius 5 centred at (x, y).
void PmDrawRelease(TestPage& image, int x, int y) {
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx)
      if (dx * dx + dy * dy <= 25) image.Fill(x + dx, y + dy, x + dx + 1, y + dy + 1);
}

TEST(PedalMarkKinds, TheFirstEntryOfAKindWins) {
  const struct {
    int kind;
    const char* tag;
    int value, glyph;
  } cases[] = {
      {16532, "pedl", 1, 115}, {16533, "pedl", 0, 116}, {16549, "bowg", 0, 121}, {16550, "bowg", 1, 122},
      {16551, "brth", 0, 123}, {16536, "fing", 1, 105}, {16545, "fing", 10, 114}, {16546, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const MarkKindEntry* e = FindMarkKind(c.kind);
    if (!c.tag) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->tag, 4), c.tag);
    EXPECT_EQ(e->value, c.value);
    EXPECT_EQ(e->glyph, c.glyph);
  }
}

TEST(PedalMarkDistance, GatesMomentsAndShapes) {
  PmScene scene;
  PmDrawDown(scene.image, 50, 150);            // below the staff
  PmDrawDown(scene.image, 50, 60);             // above it
  PmDrawDown(scene.image, 150, 150, true);     // the stem runs into the foot
  PmDrawRelease(scene.image, 220, 160);        // a release star's body
  PmDrawRelease(scene.image, 220, 220);
  scene.image.Fill(220, 200, 222, 232);        // ... crossed by a tall line
  ASSERT_TRUE(scene.Encode());
  CMarkLists lists;
  CMarkCandidate object(scene.page, lists);
  CPedalList down(CPedalList::Mark::kDown), release(CPedalList::Mark::kRelease);
  std::vector<int16_t> buffer(400);
  down.Wire(&scene.page, buffer.data(), 400);
  release.Wire(&scene.page, buffer.data(), 400);
  const int32_t downRef[6] = {278, 167, 25, 13, 0, 5}, releaseRef[6] = {227, 8, 5, 2, 0, 0};
  const struct {
    const char* name;
    bool isDown;
    RECT box;
    int32_t shift[6];  // added to the reference moments
    int stave;
    int expected;
  } cases[] = {
      {"down at the reference", true, {50, 150, 80, 170}, {}, 0, 0},
      {"down at 5", true, {50, 150, 80, 170}, {3, 4}, 0, 5},
      {"down at 45", true, {50, 150, 80, 170}, {27, 36}, 0, 45},
      {"down beyond 45", true, {50, 150, 80, 170}, {27, 37}, 0, -1},
      {"down 4 spacings wide", true, {50, 150, 90, 170}, {}, 0, -1},
      {"down too low a box", true, {50, 150, 80, 165}, {}, 0, -1},
      {"down above the staff", true, {50, 60, 80, 80}, {}, 0, -1},
      {"down without a foot apart", true, {150, 150, 180, 170}, {}, 0, -1},
      {"down on a stave the page lacks", true, {50, 150, 80, 170}, {}, 1, -1},
      {"down on stave -1", true, {50, 150, 80, 170}, {}, -1, -1},
      {"release at 35", false, {214, 155, 226, 165}, {21, 28}, 0, 35},
      {"release at 36", false, {214, 155, 226, 165}, {36}, 0, -1},
      {"release too narrow", false, {218, 155, 224, 165}, {}, 0, -1},
      {"release with a row full across", false, {215, 155, 225, 165}, {}, 0, -1},
      {"release crossed by a tall line", false, {214, 215, 226, 225}, {}, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    object.Measure(c.box);
    for (int k = 0; k < 6; ++k) object.invariants[k] = (c.isDown ? downRef : releaseRef)[k] + c.shift[k];
    CPedalList& list = c.isDown ? down : release;
    EXPECT_EQ(list.Distance(c.box, c.stave, object), c.expected);
  }
}

// A mark list of a pedal kind that counts its staff seeks.
class PmCountingList : public CMarkList {
 public:
  explicit PmCountingList(int kind) : CMarkList(kind) {}
  int seeks = 0;

 protected:
  int SeekStave(ScoreHeader* header, int row, int n) override {
    ++seeks;
    return CMarkList::SeekStave(header, row, n);
  }
};

class PedalOutput : public LocalizerScore {
 protected:
  void Build() { ASSERT_NO_FATAL_FAILURE(BuildOneStaffPage(staff)); }
  std::vector<int> PedalValues() {
    std::vector<int> out;
    if (SeekPageStaff(header, 0, 0) != 1 || !S()) return out;
    int at = 0;
    for (uint8_t* rec = StreamRecordAt(S(), 0); rec; rec = StreamStepRecord(S(), &at))
      if (RecordGetKind(rec) == kKindPedl) out.push_back(rec[mark::kValue]);
    return out;
  }
  RECT At(int x) const { return RECT{staff.left + x, staff.top + 80, staff.left + x + 30, staff.top + 100}; }
  ShortRect staff{};
};

TEST_F(PedalOutput, MarksOfAStaveShareOneSeekAndAFailedSeekWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Build());
  PmCountingList down(16532), release(16533);
  down.AddItem(0, At(40));
  down.AddItem(0, At(200));
  down.AddItem(3, At(120));  // a stave the page lacks
  release.AddItem(3, At(300));
  EXPECT_EQ(down.OutputAll(header, 0), 2);
  EXPECT_EQ(down.seeks, 2);
  EXPECT_EQ(release.OutputAll(header, 0), 0);
  EXPECT_EQ(release.seeks, 1);
  EXPECT_EQ(PedalValues(), (std::vector<int>{1, 1}));
  release.Clear();
  release.AddItem(0, At(120));
  EXPECT_EQ(release.OutputAll(header, 0), 1);
  EXPECT_EQ(PedalValues(), (std::vector<int>{1, 0, 1}));
  // A list without a kind of the table writes nothing.
  PmCountingList none(0);
  none.AddItem(0, At(300));
  EXPECT_EQ(none.OutputAll(header, 0), 0);
  EXPECT_EQ(none.seeks, 0);
}

}  // namespace
