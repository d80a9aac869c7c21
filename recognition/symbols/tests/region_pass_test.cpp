// The region pass's stem candidates: strokes beside a classifier's notes, seconds at one x, notes
// gathered into candidates, the candidates examined on the untouched page and inserted into the
// staves, and the page images exchanged back on every way out.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "recognition/page/page_job.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/stem_passes.h"
#include "recognition/symbols/tests/page_image.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// Stage stub that finds no heads but notes which page image was in place when it was asked for
// them. With fail set it throws from inside the pass, so the exit by exception can be tested as
// well as the normal return.
class RptThrowingStages : public LocalizerStages {
 public:
  explicit RptThrowingStages(CPageLocalizer& loc) : loc_(loc) {}
  int DetectNoteHeads(CLocStem&, CLocalizerBase&, int) override {
    seen = loc_.occupancy.job ? loc_.occupancy.job->image.rows : nullptr;
    if (fail) throw std::bad_alloc();
    return 0;
  }
  bool fail = false;
  // Compared only as an address and never read through; null when no job was attached at the time
  // of the call.
  const uint8_t* seen = nullptr;

 private:
  // Held by reference so that the image is looked up at call time, after the pass has exchanged
  // it.
  CPageLocalizer& loc_;
};

// A head box 24 x 20 centred at (x, y).
RECT rptHead(int x, int y) { return RECT{x - 12, y - 10, x + 12, y + 10}; }

class RegionPassTest : public testing::Test {
 protected:
  void SetUp() override {
    session.SetStages(&none);
    // Ledger lines above the staff at rows 80 and 60, below it at 200 and 220, around x 310.
    for (const int y : {60, 80, 200, 220}) scene.image.Fill(285, y, 336, y + 2);
    // Encoding comes after the ledger lines are drawn, since the tests measure strokes on the
    // encoded page and not on the drawing.
    ASSERT_TRUE(scene.Encode());
    localizer.GetStave(0)->params = scene.params;
  }

  // Declared ahead of the session, so it is destroyed after the session that was given its
  // address; localizer in turn must follow session, whose object it refers to.
  LocalizerStages none;
  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
  SymbolScene scene{600, 340};  // staff lines at rows 100 .. 180, space 20
};

TEST_F(RegionPassTest, StrokesAreTheLedgerLinesBetweenANoteAndTheStaff) {
  RegionStemCandidates candidates(localizer, scene.page);
  const struct {
    int code, x, y, strokes;
  } cases[] = {
      {128, 310, 180, 0}, {132, 310, 140, 0}, {136, 310, 100, 0},  // on the staff: none
      {140, 310, 60, 2},  {138, 310, 80, 1},                       // above: the ledger lines under the note
      {122, 310, 220, 2}, {124, 310, 200, 1},                      // below
      {140, 100, 60, 0},                                           // no ledger lines drawn there
  };
  for (const auto& c : cases)
    EXPECT_EQ(candidates.MeasureStrokes(c.code, rptHead(c.x, c.y), 0), c.strokes) << c.code << " at " << c.x;
  // The box is 3 pixels wide and spans the ledger lines at rows 60 and 80, so width alone brings
  // the count to 0.
  EXPECT_EQ(CLocStem().CountStrokes(scene.page, RECT{290, 58, 293, 90}, 5), 0) << "narrower than 4 pixels";
  // Both ledger lines lie in this box too, but counting ends at the last argument: 1, not 2.
  EXPECT_EQ(CLocStem().CountStrokes(scene.page, RECT{290, 50, 330, 90}, 1), 1) << "the limit";
}

TEST_F(RegionPassTest, OfTwoNotesASecondApartAtOneXTheOneOnALineGoes) {
  RegionStemCandidates candidates(localizer, scene.page);
  const struct {
    std::vector<int> codes;
    int shift;  // x of each further note
    std::vector<int> left;
  } cases[] = {
      {{130, 131}, 0, {131}},      {{131, 132}, 0, {131}},      {{129, 130, 131}, 0, {131, 129}},
      {{131, 132}, 10, {132, 131}}, {{130, 132}, 0, {132, 130}},
  };
  // Each code step is 10 rows up from code 128 at row 180, so 131 stands at row 150. Even codes
  // are on lines: 130 goes from 130+131, while 130+132 are a third apart and both stay.
  for (const auto& c : cases) {
    CLocStem stem;
    for (size_t k = 0; k < c.codes.size(); ++k)
      stem.AddNote(c.codes[k], rptHead(300 + int(k) * c.shift, 180 - 10 * (c.codes[k] - 128)));
    candidates.DropSecondNotes(stem);
    std::vector<int> left;
    // Read through the ordered index, which gives falling positions whatever order the notes were
    // added in: 129, 130, 131 leaves 131, 129.
    for (int k = 0; k < stem.noteCount; ++k) left.push_back(stem.notes[stem.ordered[k]].position);
    EXPECT_EQ(left, c.left) << c.codes.front() << "+" << c.shift;
  }
}

TEST_F(RegionPassTest, ResultsNearACandidateAddOnlyNewCodes) {
  RegionStemCandidates candidates(localizer, scene.page);
  const RECT boxes[] = {rptHead(310, 60), rptHead(310, 140)};
  const int32_t codes[] = {140, 132};
  EXPECT_TRUE(candidates.Add(0, 2, boxes, codes));
  const RECT more[] = {rptHead(312, 140), rptHead(312, 220)};
  const int32_t moreCodes[] = {132, 122};
  // Two pixels aside still joins the first candidate: 132 is a duplicate and 122 is new, making
  // three notes. Notes 140 and 122 have two strokes each, and the count stays 2 instead of summing
  // to 4.
  EXPECT_TRUE(candidates.Add(0, 2, more, moreCodes));
  const RECT far[] = {rptHead(100, 150)};
  const int32_t farCodes[] = {131};
  EXPECT_TRUE(candidates.Add(0, 1, far, farCodes));
  EXPECT_FALSE(candidates.Add(0, 0, far, farCodes));
  EXPECT_FALSE(candidates.Add(3, 1, far, farCodes)) << "no such stave";
  const auto& list = candidates.Candidates(0);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(list[0]->noteCount, 3);
  EXPECT_EQ(list[0]->notes[2].position, 122);
  EXPECT_EQ(list[0]->ledgerCount, 2) << "the larger stroke count";
  EXPECT_EQ(list[1]->noteCount, 1);
  EXPECT_EQ(list[1]->ledgerCount, 0);
}

TEST_F(RegionPassTest, CandidatesGoIntoTheStaveExceptOverATimeSignature) {
  CLocStave& stave = *localizer.GetStave(0);
  stave.AppendStem().stem = RECT{400, 80, 403, 160};
  stave.AppendStem().stem = RECT{150, 80, 153, 160};
  LocAddGroupedSign(localizer, 1, 0, ShortRect{40, 100, 70, 180}, 4, 4);
  RegionStemCandidates candidates(localizer, scene.page);
  const RECT boxes[] = {rptHead(310, 60), rptHead(55, 130), rptHead(500, 150)};
  const int32_t codes[] = {140, 133, 131};
  // One call per note, far apart in x, so each becomes its own candidate. The head at x 55 covers
  // columns 43 to 67, inside the signature's 40 to 70.
  for (int k = 0; k < 3; ++k) candidates.Add(0, 1, boxes + k, codes + k);
  // The result is not a count of insertions: two stems go in here and it is still 1.
  EXPECT_EQ(candidates.Process(), 1);
  std::vector<int> lefts;
  for (int i = 0; i < stave.StemCount(); ++i) lefts.push_back(stave.GetStem(i).stem.left);
  EXPECT_EQ(lefts, (std::vector<int>{488, 400, 298, 150})) << "falling x; none over the time signature";
  // Index 2 is the inserted candidate at left 298, which brings its stroke count along.
  EXPECT_EQ(stave.GetStem(2).ledgerCount, 2);
  candidates.Clear();
  EXPECT_EQ(candidates.Process(), 0) << "cleared: no arrays";
  EXPECT_FALSE(candidates.Add(0, 1, boxes, codes));
  EXPECT_EQ(stave.StemCount(), 4);
}

TEST_F(RegionPassTest, TheWipedPageIsBackOnEveryWayOut) {
  TestPageImage image(32, 16, true);
  PageJobRecord job;
  job.image = image.Page();
  CPageLocalizer& loc = localizer;
  loc.occupancy.Init(&job, StaffList(), 3);
  loc.savedImage = CopyPageImage(loc.occupancy);
  // Kept only to recognise the buffer later; savedImage still owns it.
  uint8_t* const saved = loc.savedImage.get();
  RptThrowingStages stages(loc);
  session.SetStages(&stages);
  for (const bool fail : {false, true}) {
    stages.fail = fail;
    // Cleared so that the throwing round cannot pass on the address seen in the round before.
    stages.seen = nullptr;
    RegionStemCandidates candidates(loc, scene.page);
    const RECT box = rptHead(310, 140);
    const int32_t code = 132;
    candidates.Add(0, 1, &box, &code);
    if (fail)
      EXPECT_THROW(candidates.Process(), std::bad_alloc);
    else
      EXPECT_EQ(candidates.Process(), 1);
    EXPECT_EQ(stages.seen, saved) << "the heads are sought on the untouched page";
    // The addresses are compared, not the pixels: the job must hold its own buffer again and
    // savedImage the copy, or the next round would start with the two exchanged.
    EXPECT_EQ(job.image.rows, image.bits()) << fail;
    EXPECT_EQ(loc.savedImage.get(), saved) << fail;
  }
  loc.ResetStaves();
  RegionStemCandidates none(loc, scene.page);
  EXPECT_EQ(none.Process(), 0) << "no staves";
  EXPECT_EQ(job.image.rows, image.bits());
  // The job and image are locals while the localizer belongs to the fixture and outlives them, so
  // it is reset before they go.
  loc.Reset();
}

}  // namespace
