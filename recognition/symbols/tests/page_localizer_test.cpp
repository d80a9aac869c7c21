// The stave store, the stave links, the look-ups and the bridges of the page localizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/page_image.h"
#include "platform/geometry.h"

namespace {

// Returns the name of the exception that GetStave throws, or an empty string when it throws none.
// With a valid index the call also makes the stave, so it changes the counts.
std::string StaveError(CPageLocalizer& loc, int n) {
  try {
    loc.GetStave(n);
  } catch (const CLocExc& e) {
    return e.GetName().toStdString();
  }
  return "";
}

// Copies the two link flags into a vector, so that gtest can compare them in one step and print
// them on failure.
std::vector<int> Links(CPageLocalizer& loc, int s) { return {loc.GetStaveLinks(s)[0], loc.GetStaveLinks(s)[1]}; }

class PageLocalizerTest : public LocalizerScore {
 protected:
  RecognitionContext session;
  // A reference into `session`, which must stay declared first because members are initialised in
  // order of declaration.
  CPageLocalizer& loc = session.Localizer();
};

TEST_F(PageLocalizerTest, StavesAreMadeOnDemandAndFreedByReset) {
  // 64 is one past the last slot. Neither refused index may leave a stave behind, which the count
  // of 0 checks.
  EXPECT_EQ(StaveError(loc, 64), "CLocExc_BadNumStave(64)");
  EXPECT_EQ(StaveError(loc, -1), "CLocExc_BadNumStave(-1)");
  EXPECT_EQ(loc.StaveCount(), 0);
  CLocStave* first = loc.GetStave(0);
  EXPECT_EQ(loc.GetStave(0), first);
  EXPECT_EQ(loc.StaveCount(), 1);
  loc.GetStave(2);
  // StaveCount counts the filled slots wherever they lie, here 0 and 2, while CountStaves stops at
  // the first empty slot and gives 1.
  EXPECT_EQ(loc.StaveCount(), 2);
  EXPECT_EQ(loc.CountStaves(), 1) << "slot 1 is empty";
  EXPECT_THROW(loc.GetStem(1, 0), CLocExc);
  loc.GetStave(0)->AppendStem().stem = RECT{1, 2, 3, 4};
  EXPECT_EQ(loc.GetStem(0, 0)->stem, (RECT{1, 2, 3, 4}));
  loc.RemoveStem(0, 0);
  EXPECT_EQ(loc.GetStave(0)->StemCount(), 0);

  // A page's worth: every list and stave filled, then emptied.
  for (int s = 0; s < 12; ++s) loc.GetStave(s)->AppendStem();
  ShortRect r{};
  r.Assign(10, 20, 30, 40);
  LocAddClef(loc, 0, r, 1);
  ShortRect parts[2] = {r, r};
  LocAddKeySignature(loc, 0, 0, 2, parts);
  LocAddGroupedSign(loc, 1, 0, r, 3, 4);
  LocAddBarline(loc, 0, r);
  LocAddKeyChangeArea(loc, -1, r);
  loc.textAreaList.AppendItem(-1, ToRect(r));
  LocAddLeftover(loc, -1, 10, 20, 30, 40);
  *loc.GetStaveLinks(3) = 0;
  loc.Reset();
  EXPECT_EQ(loc.CountStaves(), 0);
  EXPECT_EQ(loc.StaveCount(), 0);
  // Reset sets both links of every slot to 1. The first link of stave 3 was cleared above, so a
  // Reset that skipped the links would fail here.
  for (int s = 0; s < kLocStaves; ++s) ASSERT_EQ(Links(loc, s), (std::vector<int>{1, 1})) << s;
  // The lists differ in type, so each is cast to the common base to let one loop check them.
  for (const CSymbolList* list : {static_cast<const CSymbolList*>(&loc.clefList), static_cast<const CSymbolList*>(&loc.keySignatureList),
                                  static_cast<const CSymbolList*>(&loc.timeSignatureList), static_cast<const CSymbolList*>(&loc.barlineList),
                                  static_cast<const CSymbolList*>(&loc.keyCancelList), static_cast<const CSymbolList*>(&loc.textAreaList),
                                  static_cast<const CSymbolList*>(&loc.leftoverList)})
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(PageLocalizerTest, StaveLinksFollowTheSystems) {
  ASSERT_NO_FATAL_FAILURE(BuildSystems({1, 3, 2}));  // staves 0 | 1 2 3 | 4 5
  EXPECT_LE(LocSetStaveLinks(loc, header, 0), 0) << "ends on the missing fourth system";
  // The first flag is set when another stave of the same system follows, the second when one
  // precedes: a lone stave has {0, 0}, the middle of three {1, 1}. Stave 6 lies past the last
  // system and keeps the {1, 1} it started with.
  const std::vector<std::vector<int>> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 1}, {1, 1}};
  for (int s = 0; s < 7; ++s) EXPECT_EQ(Links(loc, s), expected[s]) << s;
}

TEST_F(PageLocalizerTest, ThreeStaffSystemFromStaveFour) {
  ASSERT_NO_FATAL_FAILURE(BuildSystems({4, 3}));
  LocSetStaveLinks(loc, header, 0);
  EXPECT_EQ(Links(loc, 4), (std::vector<int>{1, 0}));
  EXPECT_EQ(Links(loc, 5), (std::vector<int>{1, 1}));
  EXPECT_EQ(Links(loc, 6), (std::vector<int>{0, 1}));
}

TEST_F(PageLocalizerTest, LeftoversAndLookUps) {
  loc.AddLeftoverUnique(-1, RECT{100, 100, 200, 160});
  ASSERT_EQ(loc.leftoverList.GetCount(), 1);
  // The right and bottom sides are stored 3 larger than given: 200 becomes 203 and 160 becomes
  // 163.
  EXPECT_EQ(loc.leftoverList.GetItem(0)->rect, (RECT{100, 100, 203, 163}));
  loc.AddLeftoverUnique(-1, RECT{104, 96, 207, 167});  // 4 from the stored sides
  EXPECT_EQ(loc.leftoverList.GetCount(), 1);
  // Only the left side is off by more than 4, and that is enough to make this a new item.
  loc.AddLeftoverUnique(-1, RECT{105, 100, 203, 163});  // 5
  EXPECT_EQ(loc.leftoverList.GetCount(), 2);

  // The item is 63 high, a sixth of which is about 10, and the gap from 92 to 100 is 8. On a hit
  // the caller's rectangle is overwritten with the item's; on a miss, as with `far`, it stays as
  // it was.
  RECT above{150, 85, 160, 92};  // within a sixth of the height above the first
  EXPECT_TRUE(loc.FindLeftoverRect(&above));
  EXPECT_EQ(above, (RECT{100, 100, 203, 163}));
  RECT far{150, 60, 160, 80};
  EXPECT_FALSE(loc.FindLeftoverRect(&far));
  EXPECT_EQ(far, (RECT{150, 60, 160, 80}));
  // The gap to the item is 20 rows, the same as for `far`, but this look-up reaches further down.
  RECT over{150, 40, 160, 80};  // the item's top lies within half its height below
  EXPECT_TRUE(loc.FindLeftoverBelow(&over));

  loc.restList.AddSignItem(0, RECT{10, 10, 20, 30}, 4);
  // 0x15 passes as kind 5, so its higher bits play no part in the match. Both rests contain `hit`,
  // and the earlier one of kind 4 must be skipped.
  loc.restList.AddSignItem(0, RECT{12, 12, 22, 32}, 0x15);
  RECT hit{15, 15, 16, 16};
  EXPECT_TRUE(loc.FindRestRect(&hit));
  EXPECT_EQ(hit, (RECT{12, 12, 22, 32})) << "only kind 5 is found";
  ShortRect clef{};
  clef.Assign(300, 40, 320, 90);
  LocAddClef(loc, 0, clef, 1);
  RECT touching{320, 90, 330, 95};  // closed rectangles meet at the corner
  EXPECT_TRUE(loc.FindClefRect(&touching));
}

TEST_F(PageLocalizerTest, StaveParametersAndAverageHeadWidth) {
  // With no staves the average is 0 rather than a division by zero.
  EXPECT_EQ(LocAverageHeadWidth(loc), 0);
  StaffRecord staff;
  staff.sampleCount = 2;
  staff.leftX = 0;
  staff.rightX = 100;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 5; ++j) staff.sample(k)[1 + j] = 50 + 10 * j;
  staff.sample(1)[0] = 100;
  PageGeometryValues geometry;
  geometry.width = 200;
  geometry.height = 300;
  session.options.heavyBeams = false;
  session.options.articulationValues[0] = 72;
  EXPECT_EQ(LocSetUpStaveParams(loc, 0, staff, geometry, 12, 14), 1);
  // Changed between the two calls because each stave takes the option as it stands when its
  // parameters are set up: stave 0 keeps the normal thickness and stave 1 gets the heavy one.
  session.options.heavyBeams = true;  // the recognition option, not a pass's flag
  EXPECT_EQ(LocSetUpStaveParams(loc, 1, staff, geometry, 12, 17), 1);
  // An index out of range is reported by a result of 0, not by an exception as in GetStave, and
  // adds nothing to the average below.
  EXPECT_EQ(LocSetUpStaveParams(loc, 64, staff, geometry, 12, 17), 0);
  EXPECT_EQ(LocAverageHeadWidth(loc), 15);  // (14 + 17) / 2
  // The distance from the top line to the bottom one, 90 - 50.
  EXPECT_EQ(loc.GetStave(1)->params.H(), 40);
  EXPECT_EQ(loc.GetStave(0)->params.T(), 4);
  EXPECT_EQ(loc.GetStave(1)->params.T(), 5) << "4 * 13 / 10 for heavy beams";
  EXPECT_EQ(loc.GetStave(0)->params.articulationPlayback[0], 72) << "the output's playback values";
}

TEST_F(PageLocalizerTest, SavedImageIsExchangedForAScope) {
  // The image starts as all ink, bytes of 0x00, so that painted background shows up as 0xFF.
  TestPageImage image(32, 16, true);
  PageJobRecord job;
  job.image = image.Page();
  loc.occupancy.Init(&job, StaffList(), 3);
  // The copy must be taken before MarkRect, or it would hold the painted pixels too.
  loc.savedImage = CopyPageImage(loc.occupancy);
  ASSERT_NE(loc.savedImage, nullptr);
  // Kept only for comparison; `loc` still owns the copy.
  uint8_t* const saved = loc.savedImage.get();
  loc.occupancy.MarkRect(RECT{0, 0, 8, 16});  // paints the job's image only
  EXPECT_EQ(image.row(0)[0], 0xFF);
  {
    // While this object lives, both the job's rows and the occupancy's bits point at the copy.
    // Leaving the block puts both back on the painted image, and `loc` still holds the copy.
    ScopedSavedImageSwap untouched(loc);
    EXPECT_EQ(job.image.rows, saved);
    EXPECT_EQ(loc.occupancy.bits, saved);
    EXPECT_EQ(loc.occupancy.bits[0], 0x00) << "the copy is unpainted";
  }
  EXPECT_EQ(job.image.rows, image.bits());
  EXPECT_EQ(loc.occupancy.bits, image.bits());
  EXPECT_EQ(loc.savedImage.get(), saved);
}

}  // namespace
