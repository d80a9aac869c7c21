// The beam list: records and their links, the build from the stems' beam links, the renumbering
// while stems are removed or inserted, and the clean-up passes at their boundaries.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/symbols/tests/stem_test_records.h"
#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// Writes the links straight into the record, past the checks of AddLink, so a test can set up any
// combination. It has no bound of its own: callers pass at most kMaxBeamLinks links. A test that
// depends on firstLinkCount has to set it afterwards.
CBeamRecord blRecord(std::vector<CBeamStemLink> links, int below = 1, int above = 1) {
  CBeamRecord r;
  r.Reset();
  r.hasStaveBelow = below;
  r.hasStaveAbove = above;
  for (const CBeamStemLink& l : links) r.links[r.linkCount++] = l;
  return r;
}

std::vector<int> blStems(const CBeamRecord& r) {
  std::vector<int> out;
  for (int i = 0; i < r.linkCount; ++i) out.push_back(r.links[i].stem);
  return out;
}


TEST(BeamRecords, AddLinkBoundsAndStaveFlags) {
  // The loop fills the record exactly to its limit; the next link must be refused with 0 and leave
  // the count alone, since a write there would run past the array.
  CBeamRecord full = blRecord({});
  for (int i = 0; i < kMaxBeamLinks; ++i) ASSERT_EQ(full.AddLink(0, i, 0), 1);
  EXPECT_EQ(full.AddLink(0, 32, 0), 0) << "the 33rd stem of one beam";
  EXPECT_EQ(full.linkCount, kMaxBeamLinks);
  // The flags limit a beam only on the side where no neighbour stave exists. A record on stave 3
  // without a stave below refuses stave 4 but still takes 3. One that spans staves 0 to 2 with
  // none above refuses stave 3 although a stave lies below, and still takes stave 1.
  const struct {
    CBeamRecord record;
    int stave, added;
    const char* what;
  } cases[] = {
      {blRecord({{3, 1, 0}}, 0, 1), 4, 0, "a beam of the lowest stave takes nothing below"},
      {blRecord({{3, 1, 0}}, 0, 1), 3, 1, "nor refuses its own stave"},
      {blRecord({{0, 1, 0}}, 1, 0), 1, 1, "the top stave of a grand staff takes the stave below"},
      {blRecord({{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}, 1, 0), 3, 0, "three staves spanned: none beyond"},
      {blRecord({{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}, 1, 0), 1, 1, "three staves spanned: one inside"},
      {blRecord({{0, 1, 0}}), 5, 1, "a stave with neighbours both ways takes any"},
  };
  // Each case is copied, because AddLink changes the record it is called on.
  for (auto c : cases) EXPECT_EQ(c.record.AddLink(c.stave, 9, 0), c.added) << c.what;
}

TEST(BeamRecords, MajorityLookupsAndRemoval) {
  // The first case ties twice: staves 2 and 3 have two links each, and each has one link at either
  // end. The stave met first wins, and the end comes out as 1. The return value repeats the end.
  const struct {
    std::vector<CBeamStemLink> links;
    int stave, end;
  } cases[] = {
      {{{2, 1, 0}, {3, 2, 0}, {3, 3, 1}, {2, 4, 1}}, 2, 1},  // a tie goes to the stave met first
      {{{1, 1, 0}, {2, 2, 0}, {2, 3, 0}}, 2, 0},
      {{{4, 1, 1}}, 4, 1},
  };
  for (const auto& c : cases) {
    int stave = -1, end = -1;
    EXPECT_EQ(blRecord(c.links).MajorityStave(&stave, &end), c.end);
    EXPECT_EQ(stave, c.stave);
    EXPECT_EQ(end, c.end);
  }
  int stave = 0, end = 0;
  // A record without links has no majority, so the call throws instead of leaving the two outputs
  // unset.
  EXPECT_THROW(blRecord({}).MajorityStave(&stave, &end), CLocExc);
  CBeamRecord r = blRecord({{1, 3, 0}, {0, 5, 1}, {1, 8, 0}});
  int at = -1;
  EXPECT_EQ(r.FindLink(0, 5, 1, &at), 1);
  EXPECT_EQ(at, 1);
  // Stave, stem and end must all match. A miss still writes the position, one past the last link,
  // here 3.
  EXPECT_EQ(r.FindLink(0, 5, 0, &at), 0);
  EXPECT_EQ(at, 3);
  r.SortLinks();
  // Links sort by rising stave and, within a stave, by falling stem: stave 0 with stem 5 first,
  // then stave 1 with stems 8 and 3.
  EXPECT_EQ(blStems(r), (std::vector<int>{5, 8, 3}));
  r.RemoveLink(0);
  // The links behind the removed one move up and the freed slot is marked with stave -1. Only two
  // links are left, so index 2 is out of range for the next removal.
  EXPECT_EQ(r.links[2].stave, -1);
  EXPECT_THROW(r.RemoveLink(2), CLocExc);
  EXPECT_THROW(r.SetLink(-1, 0, 0, 0), CLocExc);
}

class BeamListPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.Encode());
    session = std::make_unique<RecognitionContext>();
    localizer = &session->Localizer();
    for (int s = 0; s < 2; ++s) localizer->GetStave(s)->params = scene.params;
  }
  // A stem of stave s at x (2 wide) from top to bottom.
  CLocStem& Stem(int s, int x, int top, int bottom) {
    CLocStem& stem = localizer->GetStave(s)->AppendStem();
    stem.stem = RECT{x, top, x + 2, bottom};
    return stem;
  }
  SymbolScene scene{800, 400};
  std::unique_ptr<RecognitionContext> session;
  CPageLocalizer* localizer = nullptr;
};

TEST_F(BeamListPage, BuildJoinsLinksOfOneBeamAndSplitsAStemsTwoSlots) {
  // The beams of a and b overlap on one row, 100 to 200 and 150 to 250, and become one record from
  // 100 to 250. The two slots of c hold the same beam, yet each makes a record, because the slot
  // number becomes the end of the link and the two ends of a stem are never joined.
  CBeamList list(localizer);
  CLocStem& a = Stem(0, 100, 50, 150);
  a.beamLinks[0] = TestBeamLink(100, 50, 200, 50, 8);
  CLocStem& b = Stem(0, 200, 50, 150);
  b.beamLinks[0] = TestBeamLink(150, 50, 250, 50, 8);
  CLocStem& c = Stem(0, 350, 50, 150);
  c.beamLinks[0] = TestBeamLink(300, 60, 400, 60, 8);
  c.beamLinks[1] = TestBeamLink(300, 60, 400, 60, 8);
  for (int j = 0; j < 3; ++j) list.AddStemToBeams(scene.page, localizer->GetStave(0)->GetStem(j), scene.params, 0, j);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(blStems(list.Record(0)), (std::vector<int>{0, 1}));
  EXPECT_EQ(list.Record(0).beam.x1, 250) << "the record widened";
  EXPECT_EQ(blStems(list.Record(1)), std::vector<int>{2});
  EXPECT_EQ(list.Record(1).links[0].end, 0);
  EXPECT_EQ(list.Record(2).links[0].end, 1) << "the second slot starts a record of its own";
  // Equal left ends keep the order they were placed in.
  CBeamRecord later = list.Record(1);
  later.links[0].stem = 5;
  later.beam.x0 = 350;
  list.Records().push_back(later);
  list.ReSort(list.Count() - 1);
  later.links[0].stem = 7;
  later.beam.x0 = 300;
  list.Records().push_back(later);
  list.ReSort(list.Count() - 1);
  EXPECT_EQ(list.Record(1).links[0].stem, 2);
  EXPECT_EQ(list.Record(2).links[0].stem, 2);
  EXPECT_EQ(list.Record(3).links[0].stem, 7);
  EXPECT_EQ(list.Record(4).links[0].stem, 5);
}

TEST_F(BeamListPage, RenumberingFollowsRemovedAndInsertedStems) {
  CBeamList list(localizer);
  list.Records().push_back(blRecord({{1, 3, 0}, {1, 5, 0}, {1, 8, 0}, {0, 9, 0}}));
  list.Records().push_back(blRecord({{1, 5, 1}}));
  // Links to stave 1, stem 5 disappear and higher stems of that stave drop by one, 8 to 7. Stem 3
  // lies below the removed index and stem 9 belongs to stave 0, so both keep their numbers.
  list.RemoveStem(1, 5);
  ASSERT_EQ(list.Count(), 1) << "a record without links goes";
  EXPECT_EQ(blStems(list.Record(0)), (std::vector<int>{3, 7, 9}));
  list.Records() = {blRecord({{1, 5, 0}, {1, 5, 1}, {1, 7, 0}, {1, 4, 1}, {0, 6, 0}})};
  // With true, stem 5 is being split: its end-0 link stays at 5, its end-1 link moves to the new
  // stem 6, and stem 7 becomes 8. Stem 4 and the link of stave 0 do not move.
  list.InsertStem(1, 5, true);
  EXPECT_EQ(blStems(list.Record(0)), (std::vector<int>{5, 6, 8, 4, 6}));
  // With false, a separate stem takes index 5, so every link of stave 1 from 5 on moves by one
  // whatever its end: 5, 6, 8 become 6, 7, 9.
  list.InsertStem(1, 5, false);
  EXPECT_EQ(blStems(list.Record(0)), (std::vector<int>{6, 7, 9, 4, 6}));
  int end[2] = {};
  EXPECT_EQ(list.GetLinkCount(0), 5);
  // Only record 0 exists; these lookups answer an index out of range with -1 and do not throw.
  EXPECT_EQ(list.GetLinkCount(1), -1);
  EXPECT_EQ(list.GetLeftEnd(3, end), -1);
  EXPECT_EQ(list.GetMajority(0, end), 1);
}

TEST_F(BeamListPage, StemMeetsBeamAtTheBoundaries) {
  // H 80: f = max(4, 90 / 20) = 4. A beam from x 100 to 200 at rows 50..58; an inked run beside
  // its right end at rows 250..258 for the bridged case.
  scene.image.Fill(200, 250, 212, 258);
  // SetUp encoded the page before this ink was drawn, so it has to be encoded again for the gap
  // check to see it.
  ASSERT_TRUE(scene.Encode());
  CBeamList list(localizer);
  CBeamRecord flat = blRecord({{0, 0, 0}, {0, 1, 0}});
  flat.beam = TestBeamLink(100, 50, 200, 50, 8);
  CBeamRecord inked = flat;
  inked.beam = TestBeamLink(100, 250, 200, 250, 8);
  // The gap cases lie on either side of f = 4: 203 - 200 = 3 passes without a look at the page,
  // 205 - 200 = 5 needs ink between. For crossing stems the middles are compared without losing
  // the half row: 4 + 104 = 108 equals the beam's 50 + 58 and gives end 1, while 5 + 104 = 109
  // gives end 0, though both halve to 54 in integers.
  const struct {
    const CBeamRecord* record;
    RECT stem;
    int meets, end;
    const char* what;
  } cases[] = {
      {&flat, RECT{203, 50, 205, 150}, 1, 0, "3 pixels off the end: no gap check"},
      {&flat, RECT{205, 50, 207, 150}, 0, 0, "5 pixels off across white"},
      {&inked, RECT{205, 250, 207, 350}, 1, 0, "5 pixels off across ink"},
      {&flat, RECT{150, 54, 152, 150}, 1, 0, "the top on the beam"},
      {&flat, RECT{150, 0, 152, 58}, 1, 1, "the bottom on the beam"},
      {&flat, RECT{150, 4, 152, 104}, 1, 1, "crossing with its middle at the beam's middle"},
      {&flat, RECT{150, 5, 152, 104}, 1, 0, "crossing a row lower"},
      {&flat, RECT{300, 50, 302, 150}, 0, 0, "far right of the beam"},
  };
  for (const auto& c : cases) {
    int end = -1;
    EXPECT_EQ(list.StemMeetsBeam(scene.page, *c.record, c.stem, 20, scene.params, &end), c.meets != 0) << c.what;
    // The end is checked only for a stem that meets the beam; otherwise the output has no promised
    // value.
    if (c.meets) {
      EXPECT_EQ(end, c.end) << c.what;
    }
  }
}

TEST_F(BeamListPage, DropAndAbsorbBoundaries) {
  // The records below name stems 0 to 3 of stave 0, so those stems must exist before the pass
  // looks them up.
  for (int j = 0; j < 4; ++j) Stem(0, 100 + 10 * j, 50, 150);
  // Staff height 80: two-stem records need more than (80 + 2) / 3 = 27 pixels.
  const struct {
    std::vector<CBeamStemLink> links;
    int firstLinks, length, kept;
    const char* what;
  } cases[] = {
      {{{0, 0, 0}}, 1, 300, 0, "one link, however long"},
      {{{0, 0, 0}, {0, 1, 0}}, 2, 27, 0, "two stems, (S + 2) / 3"},
      {{{0, 0, 0}, {0, 1, 0}}, 2, 28, 1, "a pixel longer"},
      {{{0, 0, 0}, {0, 1, 0}}, 1, 40, 0, "attached later: (S + 1) / 2"},
      {{{0, 0, 0}, {0, 1, 0}}, 1, 41, 1, "a pixel longer"},
  };
  for (const auto& c : cases) {
    CBeamList list(localizer);
    CBeamRecord r = blRecord(c.links);
    r.firstLinkCount = c.firstLinks;
    r.beam = TestBeamLink(100, 50, 100 + c.length, 50, 8);
    list.Records().push_back(r);
    list.DropAndAbsorb();
    EXPECT_EQ(list.Count(), c.kept) << c.what;
  }
  // Overlapping records that share no stem stay apart; sharing one, the lower absorbs the higher.
  CBeamList list(localizer);
  CBeamRecord q = blRecord({{0, 0, 0}, {0, 1, 0}}), r = blRecord({{0, 2, 0}, {0, 3, 0}});
  // Both beams are 40 long. With two first links they pass the limit of 27; with one they would be
  // dropped at 40, and the test would no longer show anything about overlaps.
  q.firstLinkCount = r.firstLinkCount = 2;
  q.beam = TestBeamLink(100, 50, 140, 50, 8);
  r.beam = TestBeamLink(110, 60, 150, 60, 8);
  list.Records() = {q, r};
  list.DropAndAbsorb();
  EXPECT_EQ(list.Count(), 2);
  // Stem 1 is now on both records. The merged record lists it once, followed by stem 3, which only
  // the absorbed record had.
  r.links[0] = CBeamStemLink{0, 1, 0};
  list.Records() = {q, r};
  list.DropAndAbsorb();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(blStems(list.Record(0)), (std::vector<int>{0, 1, 3})) << "end 0 beams: the higher one takes the links";
}

TEST_F(BeamListPage, EvenBeamThicknessOnlyForStavesOfOneSize) {
  // Against a height of 60, a stave of 71 is too different and both keep their own thickness; at
  // 69 both get the mean, (6 + 10) / 2 = 8.
  const struct {
    int h1, changed;
  } cases[] = {{71, 0}, {69, 1}};
  for (const auto& c : cases) {
    // A session for each case, so that the thicknesses evened out in one case do not reach the
    // next; it hides the fixture's session of the same name.
    auto session = std::make_unique<RecognitionContext>();
    CPageLocalizer* local = &session->Localizer();
    for (int s = 0; s < 2; ++s) {
      CLocalizerBase& p = local->GetStave(s)->params;
      p.staffHeight = s == 0 ? 60 : c.h1;
      p.ResetBeamThickness(s == 0 ? 6 : 10);
      p.AddBeamThickness(s == 0 ? 6 : 10, 1);
    }
    CBeamList list(local);
    list.EvenBeamThickness();
    EXPECT_EQ(local->GetStave(0)->params.T(), c.changed ? 8 : 6) << c.h1;
    EXPECT_EQ(local->GetStave(1)->params.T(), c.changed ? 8 : 10) << c.h1;
  }
}

TEST_F(BeamListPage, CheckLinksKeepsTheStemsTheBeamReaches) {
  // Beam thickness 6 with the stave's 2 gives t = 3: a side counts from 5 pixels beyond the stem.
  localizer->GetStave(0)->params.ResetBeamThickness(2);
  Stem(0, 100, 50, 150);
  Stem(0, 150, 50, 150);
  Stem(0, 196, 50, 150);
  CBeamList list(localizer);
  CBeamRecord r = blRecord({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
  // The beam falls from row 50 to 60 over 100 columns, so at x 150, halfway, it lies at row 55,
  // where the top of the middle stem is expected to move. Stem 2 ends at x 198, which leaves 2
  // pixels on its right, but its left side reaches far enough to keep the link.
  r.beam = TestBeamLink(100, 50, 200, 60, 6);
  list.Records() = {r, blRecord({{0, 2, 1}})};
  // Both sides fall short of the 5 pixels needed, so this link is removed and its record with it.
  list.Records()[1].beam = TestBeamLink(193, 150, 200, 150, 6);  // 3 and 2 beyond stem 2's sides
  list.CheckLinks();
  ASSERT_EQ(list.Count(), 1) << "a record left without links goes";
  EXPECT_EQ(blStems(list.Record(0)), (std::vector<int>{2, 1, 0})) << "sorted, stems falling";
  const CLocStem& middle = localizer->GetStave(0)->GetStem(1);
  EXPECT_EQ(middle.beamStacks[0].leftCount, 1);
  EXPECT_EQ(middle.beamStacks[0].rightCount, 1);
  EXPECT_EQ(middle.stem.top, 55) << "the stem moved onto the beam";
  // Stem 0 stands at the beam's left end: nothing lies to its left, while the beam runs on for 98
  // pixels to its right.
  EXPECT_EQ(localizer->GetStave(0)->GetStem(0).beamStacks[0].leftCount, 0);
  EXPECT_EQ(localizer->GetStave(0)->GetStem(0).beamStacks[0].rightCount, 1);
}

TEST_F(BeamListPage, AttachStemsLinksTheStemsThatMeetABeamAtTheirEnd) {
  // A beam from x 100 to 300 at rows 50..58; c = H / 4 = 20.
  Stem(0, 100, 50, 150);  // already on the record
  Stem(0, 200, 54, 150);  // its top on the beam
  Stem(0, 260, 120, 200);  // below the beam, not reaching it
  Stem(0, 400, 50, 150);  // beyond the right end
  Stem(1, 150, 0, 54);  // a stem of the next stave with its bottom on the beam
  CBeamList list(localizer);
  CBeamRecord r = blRecord({{0, 0, 0}});
  r.beam = TestBeamLink(100, 50, 300, 50, 8);
  list.Records() = {r};
  list.AttachStems(scene.page);
  ASSERT_EQ(list.Count(), 1);
  const CBeamRecord& got = list.Record(0);
  // The count is taken before stems are attached, and DropAndAbsorb later asks for a longer beam
  // when it is below two.
  EXPECT_EQ(got.firstLinkCount, 1) << "the links it had before";
  ASSERT_EQ(got.linkCount, 3);
  // The stem already on the record is not linked twice. The end tells which tip touches the beam:
  // 0 for the top of stem 1, 1 for the bottom of the stem from the next stave.
  const CBeamStemLink want[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got.links[i].stave, want[i].stave) << i;
    EXPECT_EQ(got.links[i].stem, want[i].stem) << i;
    EXPECT_EQ(got.links[i].end, want[i].end) << i;
  }
}

TEST_F(BeamListPage, JoinBeamsAcrossInkedGapsAndSwallowsBeamsInside) {
  // Two pieces of a beam 8 rows deep 10 pixels apart: across white at row 50, across ink at row 200.
  scene.image.Fill(100, 50, 200, 58);
  scene.image.Fill(210, 50, 300, 58);
  scene.image.Fill(200, 200, 400, 208);
  ASSERT_TRUE(scene.Encode());
  // The stems go in from right to left, at x 600, 560, 520 and 480, so stem 3 is the leftmost; the
  // last part relies on these positions.
  for (int j = 0; j < 4; ++j) Stem(0, 600 - 40 * j, 50, 150);
  // Two pieces of one row, x to x + 100 and x + 110 to x + 200, each with one stem. The 10 columns
  // between them are inked in the strip at row 200 and white at row 50, which is the only thing
  // that decides whether they join.
  const auto pieces = [](int y, int x) {
    CBeamRecord a = blRecord({{0, 0, 0}}), b = blRecord({{0, 1, 0}});
    a.beam = TestBeamLink(x, y, x + 100, y, 8);
    b.beam = TestBeamLink(x + 110, y, x + 200, y, 8);
    return std::vector<CBeamRecord>{a, b};
  };
  const struct {
    std::vector<CBeamRecord> records;
    int count, x1;
    const char* what;
  } cases[] = {
      {pieces(200, 200), 1, 400, "an inked gap joins"},
      {pieces(50, 100), 2, 200, "a white gap keeps them apart"},
  };
  for (const auto& c : cases) {
    CBeamList list(localizer);
    list.Records() = c.records;
    list.JoinBeams(scene.page);
    ASSERT_EQ(list.Count(), c.count) << c.what;
    EXPECT_EQ(list.Record(0).beam.x1, c.x1) << c.what;
    if (c.count == 1) {
      EXPECT_EQ(blStems(list.Record(0)), (std::vector<int>{0, 1})) << c.what;
    }
  }
  // A thin piece inside a beam whose stems reach it goes into that record without moving its ends;
  // an overlapping piece of the same thickness then extends it.
  CBeamList list(localizer);
  // Stems 0 and 3 stand at 600 and 480, both on the beam from 480 to 640. The thin piece, 500 to
  // 540, adds only its stem. The last piece, 520 to 700, moves the right end to 700, and the four
  // links end up in one record.
  CBeamRecord whole = blRecord({{0, 0, 0}, {0, 3, 0}}), inside = blRecord({{0, 1, 0}}), after = blRecord({{0, 2, 0}});
  whole.beam = TestBeamLink(480, 50, 640, 50, 8);
  inside.beam = TestBeamLink(500, 51, 540, 51, 3);
  after.beam = TestBeamLink(520, 52, 700, 52, 8);
  list.Records() = {whole, inside, after};
  list.JoinBeams(scene.page);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Record(0).beam.x0, 480);
  EXPECT_EQ(list.Record(0).beam.x1, 700);
  EXPECT_EQ(list.Record(0).linkCount, 4);
}

TEST_F(BeamListPage, LocalizerInsertionsMoveTheBeamLinks) {
  for (int x : {300, 200, 100}) Stem(0, x, 50, 150);
  Stem(1, 400, 50, 150);
  // Lists the links of all records as stave, stem and end, reading the localizer's list anew at
  // each call, so the same lambda shows the state after every insertion.
  const auto links = [&] {
    std::vector<std::vector<int>> out;
    for (const CBeamRecord& r : localizer->beamList.Records())
      for (int i = 0; i < r.linkCount; ++i) out.push_back({r.links[i].stave, r.links[i].stem, r.links[i].end});
    return out;
  };
  // This is the localizer's own beam list, not a local one as in the other tests, since its
  // insertions renumber that list.
  localizer->beamList.Records() = {blRecord({{0, 1, 0}, {0, 1, 1}, {0, 2, 1}, {1, 0, 0}})};
  // A split stem's lower half goes in behind it and takes its end-1 link.
  CLocStem half;
  half.stem = RECT{200, 100, 202, 150};
  // The new stem becomes index 2. The end-1 link of stem 1 goes over to it, the former stem 2
  // becomes 3, and the end-0 link stays with the upper half. The link of stave 1 is untouched.
  ASSERT_EQ(localizer->InsertStemAfter(0, 1, half), 1);
  EXPECT_EQ(links(), (std::vector<std::vector<int>>{{0, 1, 0}, {0, 2, 1}, {0, 3, 1}, {1, 0, 0}}));
  EXPECT_EQ(localizer->GetStem(0, 2)->stem.top, 100);
  // A stem found later goes in by its x: every link from its index on moves.
  CLocStem found;
  found.stem = RECT{250, 60, 252, 150};
  // Stems are kept by falling x, so 250 goes between 300 and 200, at index 1, and that index is
  // returned. Here both ends of the stem at that index move on, because the new stem is not a part
  // of it.
  EXPECT_EQ(localizer->InsertStemInOrder(0, found), 1);
  EXPECT_EQ(links(), (std::vector<std::vector<int>>{{0, 2, 0}, {0, 3, 1}, {0, 4, 1}, {1, 0, 0}}));
  EXPECT_EQ(localizer->GetStave(0)->StemCount(), 5);
  found.stem = RECT{50, 60, 52, 150};
  EXPECT_EQ(localizer->InsertStemInOrder(0, found), 5) << "left of all: at the end";
  // The two insertions report failure differently: this one returns an index, so it uses -1, while
  // InsertStemAfter returns 1 or 0.
  EXPECT_EQ(localizer->InsertStemInOrder(9, found), -1) << "a stave that does not exist";
  EXPECT_EQ(localizer->InsertStemAfter(0, 9, half), 0) << "past the stave's stems";
}

}  // namespace
