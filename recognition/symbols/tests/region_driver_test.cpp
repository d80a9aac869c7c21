// The region driver: cutting of the gaps and bands into boxes, box merging, the classifiers' order
// with fakes in place of the rest and region classifiers, the pair pass, and the failures: a page
// without staves and a profile buffer that cannot grow.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/mark_lists.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"

namespace {

// A page with staves of spacing 10 (lines one row thick) whose top lines lie at the given rows.
class RdScene {
 public:
  RdScene(int width, int height, std::vector<int> tops) : image(width, height), tops_(std::move(tops)) {
    for (int top : tops_) image.Staff(20, width - 20, top, 10, 1);
  }
  // Encodes the drawing and fills the staff list (two samples each; `drift` lowers the last).
  bool Encode(int drift = 0) {
    if (!image.Encode(page) || !AllocateStaffList(page)) return false;
    StaffList& list = *page.staffList;
    list.count = static_cast<int>(tops_.size());
    for (size_t i = 0; i < tops_.size(); ++i) {
      StaffRecord& r = list.staves[i];
      r.spacing = 10;
      r.barThreshold = 5;
      r.leftX = 20;
      r.rightX = image.width() - 20;
      r.sampleCount = 2;
      for (int k = 0; k < 2; ++k) {
        int32_t* s = r.sample(k);
        s[0] = k ? image.width() - 20 : 20;
        for (int j = 0; j < 5; ++j) s[1 + j] = tops_[i] + 10 * j + (k ? drift : 0);
      }
    }
    return true;
  }
  TestPage image;
  RecognitionPage page;

 private:
  std::vector<int> tops_;
};

// What the fakes were asked; the driver owns and deletes the fakes themselves.
struct RdLog {
  bool restAcceptsUnion = false;
  bool regionTakes = false;
  RECT rest{100, 110, 110, 130};
  std::vector<RECT> restAsked;
  std::vector<int> regionStaves;
};

class RdFakeRest : public CRestClassifier {
 public:
  explicit RdFakeRest(RdLog& log) : log_(log) {}
  bool Classify(RECT& box, int, int& kind, int& extra) override {
    log_.restAsked.push_back(box);
    extra = 0;
    kind = 5;
    const RECT& r = log_.rest;
    if (box.left == r.left && box.top == r.top && box.right == r.right && box.bottom == r.bottom) return true;
    if (!log_.restAcceptsUnion || box.bottom != r.bottom || box.top >= r.top) return false;
    box.left -= 1;  // the classifier may rewrite the box
    return true;
  }

 private:
  RdLog& log_;
};

class RdFakeRegion : public CRegionClassifier {
 public:
  explicit RdFakeRegion(RdLog& log) : log_(log) {}
  bool Classify(RECT&, int stave, int&, int&, CLocalizerBase&) override {
    log_.regionStaves.push_back(stave);
    return log_.regionTakes;
  }

 private:
  RdLog& log_;
};

class RdFakeFactory : public RegionClassifierFactory {
 public:
  std::unique_ptr<CRestClassifier> MakeRestClassifier(const RecognitionPage&, int16_t*) override {
    ++restsMade;
    return makeRest ? std::make_unique<RdFakeRest>(log) : nullptr;
  }
  std::unique_ptr<CRegionClassifier> MakeRegionClassifier(const RecognitionPage&, int16_t*) override {
    ++regionsMade;
    return makeRegion ? std::make_unique<RdFakeRegion>(log) : nullptr;
  }
  bool makeRest = false, makeRegion = false;
  RdLog log;
  int restsMade = 0, regionsMade = 0;
};

class RdCountingProgress : public RecognitionProgress {
 public:
  int GetPos() override { return 0; }
  void SetStep(int) override { ++calls; }
  void Step() override { ++calls; }
  int calls = 0;
};

class RdFollower : public RegionClassifierFollower {
 public:
  void AddClassifierResult(int stave, CRegionClassifier&) override { staves.push_back(stave); }
  std::vector<int> staves;
};

std::vector<RECT> RdBoxes(const CRegionDriver& d) {
  std::vector<RECT> out;
  for (const RegionBox& b : d.boxes) out.push_back(RECT{b.realLeft(), b.top, b.right, b.bottom});
  return out;
}

// The driver over a session without classifiers unless a case gives its own.
class RegionDriver : public testing::Test {
 protected:
  void SetUp() override { session.SetClassifiers(&none); }
  RegionClassifierFactory none;
  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
};

TEST_F(RegionDriver, ARiseOfFourColumnsCutsASliceAndThreeDoNot) {
  for (const int rows : {3, 4}) {
    SCOPED_TRACE(rows);
    RdScene scene(200, 200, {100});
    scene.image.Fill(60, 40, 66, 40 + rows);
    ASSERT_TRUE(scene.Encode());
    CRegionDriver d(scene.page, localizer, nullptr);
    d.Split(20, 0, 180, 100, 20);
    if (rows == 3) {
      EXPECT_TRUE(d.boxes.empty());
    } else {
      ASSERT_EQ(d.boxes.size(), 1u);
      const RECT b = RdBoxes(d)[0];
      EXPECT_EQ(b.top, 40);
      EXPECT_EQ(b.bottom, 44);
      EXPECT_GE(b.left, 59);
      EXPECT_LE(b.right, 66);
    }
  }
}

TEST_F(RegionDriver, ARiseWithoutAFallWithinHalfTheStaffHeightCutsNothing) {
  RdScene scene(300, 200, {100});
  scene.image.Fill(40, 30, 100, 36);   // falls 60 columns after its rise: h is 20
  scene.image.Fill(150, 30, 160, 36);  // falls within h
  ASSERT_TRUE(scene.Encode());
  CRegionDriver d(scene.page, localizer, nullptr);
  d.Split(20, 0, 280, 100, 20);
  const std::vector<RECT> boxes = RdBoxes(d);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_GE(boxes[0].left, 149);
  EXPECT_LE(boxes[0].right, 160);
}

TEST_F(RegionDriver, BoxesMeetingAtACornerMergeAndACrossStaysTwo) {
  RdScene scene(100, 100, {60});
  ASSERT_TRUE(scene.Encode());
  const struct {
    RegionBox a, b;
    size_t count;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 10, 20, 20}, 1},  // corner on corner
      {{0, 0, 10, 10}, {5, 5, 30, 30}, 1},    // a corner inside
      {{0, 5, 20, 8}, {8, 0, 11, 20}, 2},     // a plus sign
      {{0, 0, 10, 10}, {11, 0, 20, 10}, 2},   // apart
  };
  for (const auto& c : cases) {
    CRegionDriver d(scene.page, localizer, nullptr);
    d.boxes.push_back(c.a);
    if (!d.AddOrMergeBox(c.b)) d.boxes.push_back(c.b);
    ASSERT_EQ(d.boxes.size(), c.count);
    if (c.count == 1) {
      const RECT u = RdBoxes(d)[0];
      EXPECT_EQ(u.left, 0);
      EXPECT_EQ(u.top, 0);
      EXPECT_EQ(u.right, std::max(c.a.right, c.b.right));
      EXPECT_EQ(u.bottom, std::max(c.a.bottom, c.b.bottom));
    }
  }
  // A chain collapses: the union meets a third box.
  CRegionDriver d(scene.page, localizer, nullptr);
  d.boxes = {{0, 0, 10, 10}, {40, 40, 50, 50}};
  EXPECT_EQ(d.AddOrMergeBox({10, 10, 40, 40}), 1);
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0].right, 50);
}

TEST_F(RegionDriver, TheSymbolDriversFlagsCutOnlyTheGapsAndMakeNoRestOrRegionClassifier) {
  RdScene scene(300, 300, {100, 200});
  scene.image.Fill(60, 30, 70, 50);    // above the first staff
  scene.image.Fill(60, 155, 70, 170);  // between the staves
  scene.image.Fill(100, 112, 108, 128);  // inside the first staff's band
  ASSERT_TRUE(scene.Encode());
  RdFakeFactory factory;
  session.SetClassifiers(&factory);
  CRegionDriver d(scene.page, localizer, nullptr);
  d.flags = region_flags::kSymbolDriver;
  d.Run();
  EXPECT_EQ(factory.restsMade, 0);
  EXPECT_EQ(factory.regionsMade, 0);
  for (const RECT& b : RdBoxes(d)) EXPECT_FALSE(b.top >= 100 && b.bottom <= 140) << b.left << "," << b.top;

  CRegionDriver all(scene.page, localizer, nullptr);
  all.flags = region_flags::kBands | region_flags::kGaps | region_flags::kRests | region_flags::kRegions;
  all.Run();
  EXPECT_EQ(factory.restsMade, 1);
  EXPECT_EQ(factory.regionsMade, 1);
  bool inBand = false;
  for (const RECT& b : RdBoxes(all)) inBand |= b.left >= 99 && b.right <= 108 && b.top >= 100 && b.bottom <= 140;
  EXPECT_TRUE(inBand);
}

TEST_F(RegionDriver, TheGapsStopAtTheStaffLinesNearestThem) {
  RdScene scene(300, 400, {100, 200});
  ASSERT_TRUE(scene.Encode(6));  // the last samples lie 6 rows lower
  CRegionDriver d(scene.page, localizer, nullptr);
  const struct {
    int region;
    RECT r;
    int H;
  } cases[] = {
      {0, {20, 0, 280, 100}, 40},       // above the first staff: to its top line's higher end
      {1, {20, 80, 280, 166}, 40},      // the first band: H / 2 beyond the lines
      {2, {20, 140, 280, 206}, 40},     // between: upper staff's higher bottom, lower's lower top
      {4, {20, 246, 280, 400}, 40},     // below the last: from its bottom line's lower end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    RECT r;
    int H = 0;
    ASSERT_TRUE(d.RegionRect(c.region, r, H));
    EXPECT_EQ(r.left, c.r.left);
    EXPECT_EQ(r.top, c.r.top);
    EXPECT_EQ(r.right, c.r.right);
    EXPECT_EQ(r.bottom, c.r.bottom);
    EXPECT_EQ(H, c.H);
  }
  RECT r;
  int H = 0;
  EXPECT_FALSE(d.RegionRect(5, r, H));
}

TEST_F(RegionDriver, ABoxHalfwayBetweenTwoStavesGoesToTheUpper) {
  RdScene scene(200, 400, {100, 200});
  ASSERT_TRUE(scene.Encode());
  CRegionDriver d(scene.page, localizer, nullptr);
  // Staff middles at 120 and 220.
  EXPECT_EQ(d.NearestStave(RECT{50, 160, 60, 180}), 0);  // middle 170
  EXPECT_EQ(d.NearestStave(RECT{50, 162, 60, 180}), 1);  // middle 171
  EXPECT_EQ(d.NearestStave(RECT{50, 0, 60, 10}), 0);
  EXPECT_EQ(d.NearestStave(RECT{50, 300, 60, 310}), 1);
}

TEST_F(RegionDriver, ARestOfKindFiveGrowsUpwardsOnlyWhenTheUnionIsARest) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    localizer.Reset();
    RdScene scene(300, 300, {100});
    ASSERT_TRUE(scene.Encode());
    RdFakeFactory factory;
    factory.makeRest = factory.makeRegion = true;
    factory.log.restAcceptsUnion = accept;
    factory.log.regionTakes = true;
    session.SetClassifiers(&factory);
    CRegionDriver d(scene.page, localizer, nullptr);
    d.flags = region_flags::kRests | region_flags::kRegions;
    // The rest (20 high, 10 wide), then a box 6 rows above it and within half its width.
    d.boxes = {{100, 110, 110, 130}, {97, 98, 112, 104}, {200, 98, 210, 104}};
    d.ClassifyAll();
    ASSERT_EQ(localizer.restList.GetCount(), 1);
    const RECT stored = localizer.restList.GetItem(0)->rect;
    if (accept) {
      EXPECT_EQ(stored.left, 96);
      EXPECT_EQ(stored.top, 98);
      EXPECT_EQ(stored.bottom, 130);
      EXPECT_TRUE(d.boxes[1].consumed());
      EXPECT_EQ(factory.log.regionStaves.size(), 1u) << "only the far box is left for the region classifier";
    } else {
      EXPECT_EQ(stored.left, 100);
      EXPECT_EQ(stored.top, 110);
      EXPECT_EQ(factory.log.regionStaves.size(), 2u) << "the box above stays for the other classifiers";
    }
    EXPECT_GE(factory.log.restAsked.size(), 2u);
  }
}

TEST_F(RegionDriver, TheRegionClassifiersHitGoesToTheFollower) {
  RdScene scene(300, 300, {100});
  ASSERT_TRUE(scene.Encode());
  RdFakeFactory factory;
  factory.makeRegion = true;
  factory.log.regionTakes = true;
  session.SetClassifiers(&factory);
  RdFollower follower;
  CRegionDriver d(scene.page, localizer, &follower);
  d.flags = region_flags::kRegions;
  d.boxes = {{100, 10, 110, 30}, {100, 150, 110, 170}};
  d.ClassifyAll();
  EXPECT_EQ(follower.staves, (std::vector<int>{0, 0}));
  EXPECT_TRUE(d.boxes[0].consumed() && d.boxes[1].consumed());
}

TEST_F(RegionDriver, ThePairPassOffersUnionsWithinFourLineSpacings) {
  RdScene scene(300, 300, {100});
  ASSERT_TRUE(scene.Encode());
  RdFakeFactory factory;
  factory.makeRegion = true;
  session.SetClassifiers(&factory);
  CRegionDriver d(scene.page, localizer, nullptr);
  d.flags = region_flags::kRegions | region_flags::kPairs;
  // Two boxes whose union is 40 wide (the limit 4 x 10), a third too far, one inside another.
  d.boxes = {{100, 10, 110, 30}, {130, 10, 140, 30}, {190, 10, 200, 30}, {102, 12, 104, 14}};
  d.ClassifyAll();
  // Singles: 4; pairs: (0, 1) and (0, 2)? too wide; (1, 2) 70 wide; (1, 3) 38 wide.
  EXPECT_EQ(factory.log.regionStaves.size(), 4u + 2u);
}

TEST_F(RegionDriver, APageWithoutStavesReturnsAtOnce) {
  RdScene scene(100, 100, {});
  ASSERT_TRUE(scene.Encode());
  RdCountingProgress progress;
  session.SetProgress(&progress);
  EXPECT_EQ(RunRegionDriver(localizer, scene.page), 0);
  EXPECT_EQ(progress.calls, 0);
  RecognitionPage empty;
  EXPECT_EQ(RunRegionDriver(localizer, empty), 0);
}

int16_t* RdFailingAllocator(size_t) { return nullptr; }

TEST_F(RegionDriver, AProfileBufferThatCannotGrowFailsThePassAndFreesTheDriver) {
  RdScene scene(300, 300, {100});
  scene.image.Fill(60, 30, 70, 50);
  ASSERT_TRUE(scene.Encode());
  RdCountingProgress progress;
  session.SetProgress(&progress);
  session.regionAllocator = RdFailingAllocator;
  const int failed = RunRegionDriver(localizer, scene.page);
  session.regionAllocator = nullptr;
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(RunRegionDriver(localizer, scene.page), 1);
  // Every region steps the progress, twice the staves and one more.
  EXPECT_GE(progress.calls, 4);
}

}  // namespace
