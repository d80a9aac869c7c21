// Barline finding on small hand-drawn pages and hand-filled barline rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "recognition/page/barline_profiles.h"
#include "recognition/page/barlines.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"

namespace {

// A page whose staves are drawn and entered in the staff list by hand: every test controls the
// spacing and the barline threshold.
class HandStaffPage {
 public:
  HandStaffPage(int width, int height, int dpi = 300) : image(width, height, dpi) {}

  // Five lines two pixels thick from x0 to x1, the top one at y (its upper row; with `lowerRow`
  // its lower row, where the staff finding puts a two-row line); returns the staff's index.
  int AddStaff(int x0, int x1, int y, int spacing, int threshold, int links = 0, bool lowerRow = false) {
    image.Staff(x0, x1, lowerRow ? y - 1 : y, spacing, 2);
    staves_.push_back({x0, x1, y, spacing, threshold, links});
    return static_cast<int>(staves_.size()) - 1;
  }

  bool Ready() {
    if (!image.Encode(page) || !AllocateStaffList(page) || !AllocateBarlineArrays(page)) return false;
    StaffList& list = *page.staffList;
    for (const Spec& s : staves_) {
      StaffRecord& r = list.staves[list.count++];
      r.leftX = s.x0;
      r.rightX = s.x1;
      r.spacing = s.spacing;
      r.barThreshold = s.threshold;
      r.links = s.links;
      r.sampleCount = 2;
      for (int k = 0; k < 2; ++k) {
        int32_t* sample = r.sample(k);
        sample[0] = k ? s.x1 : s.x0;
        for (int j = 0; j < 5; ++j) sample[1 + j] = s.y + j * s.spacing;
      }
    }
    slotSize_ = std::max(image.width(), image.height()) + 8;
    buffer_.assign(static_cast<size_t>(slotSize_) * barline_profiles::kSlotCount, 0);
    context = std::make_unique<BarlineContext>(BarlineContext{
        {page, buffer_.data(), slotSize_}, *page.barlines.bars, *page.barlines.gaps, *page.barlines.runs});
    return true;
  }

  // Makes staff i current with a single candidate run.
  void SetRun(int staff, int x, int width) {
    barline_profiles::SetCurrent(*context, staff);
    BarlineCandidateList& runs = *page.barlines.runs;
    runs.v[0] = 2;
    runs.v[2] = static_cast<int16_t>(x);
    runs.v[3] = static_cast<int16_t>(width);
    BarlineArray::SetCount(page.barlines.bars->row(staff), 1);
  }

  TestPage image;
  RecognitionPage page;
  std::unique_ptr<BarlineContext> context;

 private:
  struct Spec {
    int x0, x1, y, spacing, threshold, links;
  };
  std::vector<Spec> staves_;
  std::vector<int16_t> buffer_;
  int slotSize_ = 0;
};

TEST(BarlineRuns, ProfileRunsAtTheLevelUpToNinetyNine) {
  struct Case {
    const char* name;
    std::vector<int16_t> profile;
    int level;
    std::vector<std::pair<int, int>> runs;  // (x, width), rectangle from x = 10
  };
  std::vector<int16_t> comb(400, 0);
  for (int k = 0; k < 200; ++k) comb[2 * k] = 9;
  std::vector<std::pair<int, int>> ninetyNine;
  for (int k = 0; k < 99; ++k) ninetyNine.emplace_back(10 + 2 * k, 1);
  const Case cases[] = {
      {"two runs", {0, 5, 5, 0, 5}, 5, {{11, 2}, {14, 1}}},
      {"below the level", {0, 5, 5, 0, 5}, 6, {}},
      {"a run to the end", {5, 5, 5}, 1, {{10, 3}}},
      {"the 100th run is not recorded", comb, 9, ninetyNine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarlineCandidateList list;
    const ShortRect r{10, 0, static_cast<int16_t>(10 + c.profile.size()), 50};
    EXPECT_EQ(FindProfileRuns(c.level, r, c.profile.data(), list), 2 * static_cast<int>(c.runs.size()));
    ASSERT_EQ(list.count(), static_cast<int>(c.runs.size()));
    for (int k = 1; k <= list.count(); ++k) {
      EXPECT_EQ(list.x(k), c.runs[k - 1].first) << "run " << k;
      EXPECT_EQ(list.width(k), c.runs[k - 1].second) << "run " << k;
    }
  }
}

TEST(BarlineRuns, SingleStaffLevelByResolution) {
  struct Case {
    int dpi, T, l, level;
  };
  const Case cases[] = {
      {192, 20, 20, 38},  // 2T - T/8 even below 2l
      {200, 20, 20, 40},  // at least 2l above 192 dpi
      {200, 40, 10, 75},
      {150, 9, 30, 17},  // T/8 truncated
  };
  for (const Case& c : cases) {
    RecognitionPage page;
    page.SetValues(100, 100, c.dpi);
    StaffRecord s;
    s.barThreshold = c.T;
    s.spacing = c.l;
    EXPECT_EQ(StaffBarlineLevel(page, s), c.level) << c.dpi << " dpi, T " << c.T << ", l " << c.l;
  }
}

TEST(BarlineCandidates, KindsOfStrokesAcrossAJoinedStaff) {
  // Staff lines at 100, 120, ..., 180; u = 4, T = 16, l = 20: thin below T + 1.5l = 46 black
  // pixels gives 1, thick there 0.
  struct Case {
    const char* name;
    int x0, y0, x1, y1;  // the stroke
    int kind;
  };
  const Case cases[] = {
      {"thin through the staff", 400, 96, 404, 184, kBarThin},
      {"thick through the staff", 400, 96, 412, 184, kBarThick},
      {"thin shorter than T + 1.5l", 400, 100, 404, 138, kBarStartLine},
      {"thick shorter than T + 1.5l", 400, 100, 412, 138, 0},
      {"stem running on above the staff (a beam's end)", 400, 60, 403, 160, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(800, 300);
    hand.AddStaff(100, 700, 100, 20, 16, 4);
    hand.image.Fill(c.x0, c.y0, c.x1, c.y1);
    if (c.y0 == 60) hand.image.Fill(c.x0 - 150, 60, c.x1, 70);  // the beam
    ASSERT_TRUE(hand.Ready());
    hand.SetRun(0, c.x0, c.x1 - c.x0);
    BarlineEntry e;
    EXPECT_EQ(ClassifyBarlineCandidate(*hand.context, 1, 1, 16 / 8 + 20, e), c.kind);
  }
}

TEST(BarlineCandidates, StemBesideAFilledHeadIsNoBarline) {
  for (const bool lone : {false, true}) {
    SCOPED_TRACE(lone ? "lone staff" : "joined staff");
    HandStaffPage hand(800, 300);
    hand.AddStaff(100, 700, 100, 20, 16, lone ? 0 : 4);
    hand.image.Fill(400, 96, 403, 184);  // stem through the staff
    for (int y = 0; y < 18; ++y)          // filled head left of its foot
      for (int x = 0; x < 24; ++x) {
        const double dx = (x - 11.5) / 12.0, dy = (y - 8.5) / 9.0;
        if (dx * dx + dy * dy <= 1.0) hand.image.Ink(380 + x, 166 + y);
      }
    ASSERT_TRUE(hand.Ready());
    hand.SetRun(0, 400, 3);
    BarlineEntry e;
    const int kind = lone ? ClassifyLoneStaffCandidate(*hand.context, 1, 1, 22, e)
                          : ClassifyBarlineCandidate(*hand.context, 1, 1, 22, e);
    EXPECT_EQ(kind, 0);
  }
}

TEST(BarlineCandidates, LoneStaffLineBrokenByNoiseInEveryColumn) {
  // Staff lines at 100, 120, ..., 180 (l = 20, u = 4): a line 4 pixels wide through the staff
  // whose columns each lose one pixel, the lost pixels a diagonal chain as impulse noise leaves
  // it, or one row lost by all. A stroke shorter than 3.5l stays refused however it is broken.
  struct Case {
    const char* name;
    int y0, y1;      // the stroke
    int breakRow;    // its first column's lost pixel (0: none)
    int rowStep;     // the next column's lost pixel lies this many rows lower
    int kind;
  };
  // The line runs from the top line's first row to the bottom line's last (82 rows, 3.5l = 70):
  // a chain a sixth of the way from either end leaves no column a run of 3.5l.
  const Case cases[] = {
      {"whole", 100, 182, 0, 0, kBarThin},
      {"chain falling near the top", 100, 182, 114, 1, kBarThin},
      {"chain rising near the top", 100, 182, 117, -1, kBarThin},
      {"chain falling near the bottom", 100, 182, 165, 1, kBarThin},
      {"chain rising at the middle", 100, 182, 142, -1, kBarThin},
      {"one row lost by every column", 100, 182, 130, 0, kBarThin},
      {"three spaces tall, whole", 100, 160, 0, 0, 0},
      {"three spaces tall, chain", 100, 160, 118, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(800, 300);
    hand.AddStaff(100, 700, 100, 20, 16, 0);
    for (int i = 0; i < 4; ++i) {
      const int lost = c.breakRow ? c.breakRow + i * c.rowStep : c.y1;
      hand.image.Fill(400 + i, c.y0, 401 + i, lost);
      hand.image.Fill(400 + i, std::min(lost + 1, c.y1), 401 + i, c.y1);
    }
    ASSERT_TRUE(hand.Ready());
    hand.SetRun(0, 400, 4);
    BarlineEntry e;
    EXPECT_EQ(ClassifyLoneStaffCandidate(*hand.context, 1, 1, 22, e), c.kind);
  }
}

TEST(BarlineCandidates, LoneStaffStemWithItsHeadInAnOuterSpace) {
  // A 200-dpi copy (l = 11, u = 3, lines of two rows placed at their lower row as the staff
  // finding places them): a half note in the top space whose stem runs down to the bottom line
  // spans the staff as a barline does. Its head, as the page shows it (the stem its first two
  // columns), touches the line in the top space only; turned over, the stem of a note in the
  // bottom space runs up to the top line. Ink crossing the line (a slur) or apart from it (the
  // next note) leaves a barline standing.
  static const char* const kHead[] = {
      "..############",  //
      ".######......#",  //
      ".#####.......##",  //
      "####........###",  //
      "###........####",  //
      "##........####",   //
      "##......######",   //
      "##....#######",    //
      "#############",    //
  };
  struct Case {
    const char* name;
    int head;      // 0 none, 1 right of the top end, -1 left of the bottom end (turned over)
    int inkRow;    // a 2-row stroke across the top space from this row (0: none)
    int inkFrom;   // its first column relative to the line's; it ends 10 columns past the line
                   // (crossing it) or past its own start (apart from it)
    int kind;
  };
  const Case cases[] = {
      {"line alone", 0, 0, 0, kBarThin},
      {"open head right of the top end", 1, 0, 0, 0},
      {"open head left of the bottom end", -1, 0, 0, 0},
      {"slur crossing the top space", 0, 105, -8, kBarThin},
      {"a stroke apart from the line", 0, 105, 5, kBarThin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(800, 300, 200);
    hand.AddStaff(100, 700, 100, 11, 11, 0, true);
    hand.image.Fill(400, 99, 402, 145);
    for (int r = 0; c.head && r < 9; ++r)
      for (int k = 0; kHead[r][k]; ++k)
        if (kHead[r][k] == '#') {
          if (c.head > 0) hand.image.Ink(400 + k, 101 + r);
          else hand.image.Ink(401 - k, 142 - r);
        }
    if (c.inkRow) hand.image.Fill(400 + c.inkFrom, c.inkRow, 410 + (c.inkFrom < 0 ? 0 : c.inkFrom), c.inkRow + 2);
    ASSERT_TRUE(hand.Ready());
    hand.SetRun(0, 400, 2);
    BarlineEntry e;
    EXPECT_EQ(ClassifyLoneStaffCandidate(*hand.context, 1, 1, 22, e), c.kind);
  }
}

TEST(BarlineCandidates, AJoinedStaffsLineSteppingSidewaysAtItsEnds) {
  // Staff lines at 100, 120, ..., 180 (l = 20, u = 4): a line 3 pixels wide from the top line to
  // the bottom line's last row that steps a column sideways, as a page turned back by shears
  // leaves it, is full over fewer columns at its ends than it is wide (here 3 of the u = 4 its
  // ends must give). A stroke that slants on over the staff is no barline however wide its rows
  // are.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pieces;  // (first row, left column) of each piece, top down
    int kind;
  };
  const Case cases[] = {
      {"straight", {{100, 400}}, kBarThin},
      {"a step in the upper quarter, two in the lower", {{100, 401}, {108, 400}, {170, 401}, {172, 402}}, kBarThin},
      {"two steps in the upper quarter, one in the lower", {{100, 398}, {107, 399}, {111, 400}, {172, 401}}, kBarThin},
      {"slanting a column every 4 rows",
       {{100, 390}, {104, 391}, {108, 392}, {112, 393}, {116, 394}, {120, 395}, {124, 396}, {128, 397}, {132, 398},
        {136, 399}, {140, 400}, {144, 401}, {148, 402}, {152, 403}, {156, 404}, {160, 405}, {164, 406}, {168, 407},
        {172, 408}, {176, 409}, {180, 410}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(800, 300);
    hand.AddStaff(100, 700, 100, 20, 16, 4);
    int left = 800, right = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const auto [row, x] = c.pieces[i];
      const int end = i + 1 < c.pieces.size() ? c.pieces[i + 1].first : 182;
      hand.image.Fill(x, row, x + 3, end);
      left = std::min(left, x), right = std::max(right, x + 3);
    }
    ASSERT_TRUE(hand.Ready());
    hand.SetRun(0, left, right - left);
    BarlineEntry e;
    EXPECT_EQ(ClassifyBarlineCandidate(*hand.context, 1, 1, 22, e), c.kind);
  }
}

TEST(BarlineCandidates, RepeatDotsNeedTheMiddleSpacesOnly) {
  struct Case {
    const char* name;
    std::vector<int> spaces;  // spaces holding a dot, 0 = top
    int found;
  };
  const Case cases[] = {
      {"both middle spaces", {1, 2}, 1},
      {"one middle space", {1}, 0},
      {"an outer space too", {0, 1, 2}, 0},
      {"all four", {0, 1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(800, 300);
    hand.AddStaff(100, 700, 100, 20, 16);
    hand.image.Fill(400, 100, 404, 182);  // thin line
    for (const int k : c.spaces) hand.image.Fill(410, 106 + 20 * k, 418, 116 + 20 * k);
    ASSERT_TRUE(hand.Ready());
    barline_profiles::SetCurrent(*hand.context, 0);
    BarlineEntry e{400, 96, 404, 186, kBarThin};
    EXPECT_EQ(FindRepeatDots(*hand.context, e, 1, kBarThin), c.found);
    EXPECT_EQ((e.kind & kBarRepeatDots) != 0, c.found == 1);
  }
}

// Round dots stand as far from the staff lines as the staff interval allows: on a 200-dpi scan
// (interval 12) two rows apart, where a margin of 3 rows reached into the line above them. A pixel
// of noise left just above the line below a dot, apart from it, does not stretch the dot to the
// line.
TEST(BarlineCandidates, RoundRepeatDotsKeepTheirGapToTheLinesAtEveryResolution) {
  struct Case {
    const char* name;
    int dpi, spacing, dotSide, gap;  // gap: empty rows between a line and the dot below it
    bool speck;                      // a pixel two rows above the line below the lower dot
    int found;
  };
  const Case cases[] = {
      {"300 dpi, 3 rows apart", 300, 20, 8, 3, false, 1},
      {"200 dpi, 2 rows apart", 200, 12, 6, 2, false, 1},
      {"200 dpi, touching the line above", 200, 12, 6, 0, false, 0},
      {"300 dpi, a speck above the line below", 300, 20, 8, 3, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(800, 300, c.dpi);
    hand.AddStaff(100, 700, 100, c.spacing, 16);
    const int bottom = 100 + 4 * c.spacing + 2;
    hand.image.Fill(400, 100, 402, bottom);  // thin line
    for (const int k : {1, 2}) {
      const int top = 100 + k * c.spacing + 2 + c.gap;  // below line k, two rows thick
      hand.image.Fill(406, top, 406 + c.dotSide, top + c.dotSide);
    }
    if (c.speck) hand.image.Ink(409, 100 + 3 * c.spacing - 2);
    ASSERT_TRUE(hand.Ready());
    barline_profiles::SetCurrent(*hand.context, 0);
    BarlineEntry e{400, 96, 402, static_cast<int16_t>(bottom + 4), kBarThin};
    EXPECT_EQ(FindRepeatDots(*hand.context, e, 1, kBarThin), c.found);
  }
}

// On a turned page a staff line steps a row toward the dots between the barline and them, its
// ink then on the first or last row of the dot's space: the dots stand when empty rows part them
// from it, and not when they touch it.
TEST(BarlineCandidates, RepeatDotsBesideAStaffLineSteppedByATurn) {
  struct Case {
    const char* name;
    int stepTop;      // first of the four rows the stepped line covers over the dots
    int firstDotTop;  // top row of the dot in the second space
    int found;
  };
  // Lines at 100, 125, 150, 175, 200, two rows thick where they were drawn.
  const Case cases[] = {
      {"line 2 stepped down, dots apart", 124, 133, 1},
      {"line 3 stepped up, dots apart", 147, 133, 1},
      {"line 2 stepped down onto the dot", 124, 128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(800, 300);
    hand.AddStaff(100, 700, 100, 25, 16);
    hand.image.Fill(400, 100, 403, 202);  // thin line
    hand.image.Fill(405, c.stepTop, 425, c.stepTop + 4);
    hand.image.Fill(409, c.firstDotTop, 419, c.firstDotTop + 10);
    hand.image.Fill(409, 158, 419, 168);
    ASSERT_TRUE(hand.Ready());
    barline_profiles::SetCurrent(*hand.context, 0);
    BarlineEntry e{400, 96, 403, 206, kBarThin};
    EXPECT_EQ(FindRepeatDots(*hand.context, e, 1, kBarThin), c.found);
  }
}

// Rows of hand-made barlines: left x and width per staff.
void FillRows(HandStaffPage& hand, const std::vector<std::vector<std::pair<int, int>>>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    BarlineEntry* row = hand.page.barlines.bars->row(static_cast<int>(i));
    BarlineArray::SetCount(row, 1);
    for (const auto& [x, w] : rows[i])
      AppendBarline(row, BarlineEntry{static_cast<int16_t>(x), 90, static_cast<int16_t>(x + w), 190, kBarThin});
  }
}

TEST(BarlineGroups, WidthClustersSplitThinAndThick) {
  // u = 4: widths within 2 of a cluster's mean join it; means at least max(3, 3/4 of the
  // smaller) apart split at their midpoint.
  struct Case {
    const char* name;
    std::vector<int> widths;
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {"one cluster: all thin", {4, 4, 5, 4, 6}, {2, 2, 2, 2, 2}},
      {"thin and thick", {4, 4, 12, 4, 13}, {2, 2, 4, 2, 4}},
      {"means 3 apart split", {3, 3, 6, 3, 6}, {2, 2, 4, 2, 4}},
      {"means 4 apart below 3/4 of 8", {8, 8, 12, 8, 12}, {2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandStaffPage hand(2000, 300);
    hand.AddStaff(100, 1900, 100, 20, 16);
    ASSERT_TRUE(hand.Ready());
    std::vector<std::pair<int, int>> row;
    for (size_t k = 0; k < c.widths.size(); ++k) row.emplace_back(300 + 300 * static_cast<int>(k), c.widths[k]);
    FillRows(hand, {row});
    UnifyBarlineWidths(*hand.context, 0, 1);
    const BarlineEntry* out = hand.page.barlines.bars->row(0);
    for (size_t k = 0; k < c.kinds.size(); ++k) EXPECT_EQ(out[k + 1].kind, c.kinds[k]) << "barline " << k;
  }
}

TEST(BarlineGroups, AlignmentQuorumAndMissingEnd) {
  // Groups of n staves: a barline needs (n/4 + n)/2 staves (and two); one missing at the end of a
  // shorter row is inserted there, u wide.
  struct Case {
    const char* name;
    std::vector<std::vector<std::pair<int, int>>> rows;
    std::vector<int> lefts;  // every row after the alignment
    std::vector<int> systems = {};  // staff counts of the score's systems; none: one staff group
    std::vector<int> counts = {};   // row counts when they differ by system
  };
  const std::pair<int, int> a{500, 4}, b{900, 4}, c{1300, 4};
  const Case cases[] = {
      {"4 staves, in one: removed", {{a, b}, {a}, {a}, {a}}, {500}},
      {"4 staves, in two: kept, inserted", {{a, b}, {a, b}, {a}, {a}}, {500, 900}},
      {"8 staves, in four: removed", {{a, b}, {a, b}, {a, b}, {a, b}, {a}, {a}, {a}, {a}}, {500}},
      {"8 staves, in five: kept, inserted",
       {{a, b}, {a, b}, {a, b}, {a, b}, {a, b}, {a}, {a}, {a}},
       {500, 900}},
      {"missing at the end of one row", {{a, b, c}, {a, b, c}, {a, b, c}, {a, b}}, {500, 900, 1300}},
      {"two systems of two staves", {{a, b}, {a, b}, {a}, {a}}, {500, 900}, {2, 2}, {3, 3, 2, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int n = static_cast<int>(k.rows.size());
    HandStaffPage hand(2000, 300 + 150 * n);
    for (int i = 0; i < n; ++i) hand.AddStaff(100, 1900, 100 + 150 * i, 20, 16, (i > 0 ? 8 : 0) | (i + 1 < n ? 4 : 0));
    ASSERT_TRUE(hand.Ready());
    FillRows(hand, k.rows);
    if (k.systems.empty()) AlignGroupBarlines(*hand.context, nullptr);
    else ASSERT_EQ(AlignSystemBarlines(hand.page, k.systems), 1);
    for (int i = 0; i < n; ++i) {
      const BarlineEntry* row = hand.page.barlines.bars->row(i);
      const int count = k.counts.empty() ? static_cast<int>(k.lefts.size()) + 1 : k.counts[i];
      ASSERT_EQ(BarlineArray::Count(row), count) << "staff " << i;
      for (int j = 0; j + 1 < count; ++j) {
        EXPECT_EQ(row[j + 1].left, k.lefts[j]) << "staff " << i << " barline " << j;
        EXPECT_GE(row[j + 1].right - row[j + 1].left, 4);
      }
    }
  }
}

TEST(BarlineGroups, AlignmentIntoAFullRowWritesNothingBeyondIt) {
  HandStaffPage hand(2000, 600);
  for (int i = 0; i < 4; ++i) hand.AddStaff(100, 1900, 100 + 120 * i, 20, 16, (i > 0 ? 8 : 0) | (i < 3 ? 4 : 0));
  ASSERT_TRUE(hand.Ready());
  std::vector<std::pair<int, int>> full, missing;
  for (int k = 0; k < kBarlineRowEntries - 1; ++k) full.emplace_back(110 + 12 * k, 3);
  // The last staff lacks one barline in the middle: the insert finds its row full.
  missing = full;
  missing.erase(missing.begin() + 70);
  missing.emplace_back(1895, 3);
  FillRows(hand, {full, full, full, missing});
  hand.page.barlines.bars->row(4)[0].left = 77;  // the next row's header must stay as it is
  AlignGroupBarlines(*hand.context, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_LE(BarlineArray::Count(hand.page.barlines.bars->row(i)), kBarlineRowEntries);
  EXPECT_EQ(hand.page.barlines.bars->row(4)[0].left, 77);
  BarlineEntry* row = hand.page.barlines.bars->row(0);
  EXPECT_FALSE(AppendBarline(row, BarlineEntry{}) && BarlineArray::Count(row) > kBarlineRowEntries);
}

TEST(BarlinePages, ManyStrokesStayWithinTheRows) {
  // A group of three staves whose two gaps are crossed by 100 strokes each, interleaved: the
  // merged row would hold 200 pieces; and a lone staff crossed by 160 strokes.
  TestPage image(3000, 900);
  image.Staff(100, 2900, 100, 20, 2);
  image.Staff(100, 2900, 250, 20, 2);
  image.Staff(100, 2900, 400, 20, 2);
  image.Fill(100, 100, 103, 482);  // the group's start line
  for (int k = 0; k < 100; ++k) {
    image.Fill(200 + 26 * k, 100, 203 + 26 * k, 332);  // staves 1 and 2
    image.Fill(213 + 26 * k, 250, 216 + 26 * k, 482);  // staves 2 and 3
  }
  image.Staff(100, 2900, 650, 20, 2);
  for (int k = 0; k < 160; ++k) image.Fill(150 + 17 * k, 650, 153 + 17 * k, 732);
  RecognitionPage page;
  ASSERT_GE(SetUpPageStaves(page, image.bits(), image.width(), image.height(), 300), 0);
  ASSERT_NE(page.staffList, nullptr);
  ASSERT_NE(page.barlines.bars, nullptr);
  for (int i = 0; i < kMaxStaves; ++i) {
    EXPECT_LE(BarlineArray::Count(page.barlines.bars->row(i)), kBarlineRowEntries) << "staff " << i;
    EXPECT_LE(BarlineArray::Count(page.barlines.gaps->row(i)), kBarlineRowEntries) << "gap " << i;
  }
}

TEST(BarlinePages, GapPiecesLinkJoinedStaves) {
  struct Case {
    const char* name;
    bool endBarline;
    bool linked;
  };
  const Case cases[] = {
      {"start line only: one gap piece", false, false},
      {"start line and a barline through", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPage image(1200, 700);
    image.Staff(100, 1100, 200, 20, 3);
    image.Staff(100, 1100, 400, 20, 3);
    image.Fill(100, 200, 103, 483);
    if (c.endBarline) image.Fill(600, 200, 604, 483);
    RecognitionPage page;
    ASSERT_EQ(SetUpPageStaves(page, image.bits(), image.width(), image.height(), 300), 1);
    const StaffList& list = *page.staffList;
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ((list.staves[0].barlineFlags & 4) != 0, c.linked);
    EXPECT_EQ((list.staves[1].barlineFlags & 8) != 0, c.linked);
  }
}

TEST(BarlinePages, OnlyTheBarlineOfAStaffWithStemsBeamsAndABrace) {
  TestPage image(1200, 400);
  image.Staff(200, 1100, 150, 20, 2);
  image.Fill(700, 150, 704, 232);  // the barline
  image.Fill(450, 140, 453, 222);  // stem with a filled head at its foot
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x) {
      const double dx = (x - 11.5) / 12.0, dy = (y - 8.5) / 9.0;
      if (dx * dx + dy * dy <= 1.0) image.Ink(427 + x, 205 + y);
    }
  image.Fill(900, 100, 903, 200);   // stem of a beamed note running up out of the staff
  image.Fill(760, 100, 903, 110);   // its beam
  for (int y = 120; y < 262; ++y) {  // a brace left of the staff
    const double t = (y - 191) / 71.0;
    const int x = 170 + static_cast<int>(14 * t * t);
    image.Fill(x - 3 + (std::abs(y - 191) < 10 ? -4 : 0), y, x + 3, y + 1);
  }
  RecognitionPage page;
  ASSERT_EQ(SetUpPageStaves(page, image.bits(), image.width(), image.height(), 300), 1);
  ASSERT_EQ(page.staffList->count, 1);
  const BarlineEntry* row = page.barlines.bars->row(0);
  ASSERT_EQ(BarlineArray::Count(row), 2);
  EXPECT_NEAR(row[1].left, 700, 4);
  EXPECT_EQ(row[1].kind & 6, kBarThin);
}

TEST(BarlinePages, WideStartStrokeNarrowedToOneUnit) {
  TestPage image(1200, 400);
  image.Staff(200, 1100, 150, 20, 2);
  image.Fill(200, 150, 212, 232);  // a start stroke 3u wide
  image.Fill(700, 150, 704, 232);
  RecognitionPage page;
  ASSERT_EQ(SetUpPageStaves(page, image.bits(), image.width(), image.height(), 300), 1);
  const StaffRecord& s = page.staffList->staves[0];
  const BarlineEntry* row = page.barlines.bars->row(0);
  ASSERT_EQ(BarlineArray::Count(row), 3);
  EXPECT_EQ(row[1].left, s.leftX);
  EXPECT_EQ(row[1].right - row[1].left, page.unit);
  EXPECT_NEAR(row[2].left, 700, 4);
}

TEST(BarlinePages, ProfileBufferFailure) {
  TestPage image(1200, 400);
  image.Staff(200, 1100, 150, 20, 2);
  RecognitionPage page;
  ASSERT_EQ(SetUpPageStaves(page, image.bits(), image.width(), image.height(), 300), 1);
  MessageCatcher messages(page);
  MemFailNextAllocations(1);
  EXPECT_EQ(GetBarlines(page), 0);
  MemFailNextAllocations(0);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "ERROR: Get barlines: Not enough memory");
  EXPECT_EQ(GetBarlines(page), 1);
}

TEST(BarlinePages, NoStaffLeavesEmptyRows) {
  TestPage image(600, 400);
  image.Fill(100, 100, 104, 300);
  RecognitionPage page;
  SetUpPageStaves(page, image.bits(), image.width(), image.height(), 300);
  ASSERT_NE(page.barlines.bars, nullptr);
  for (int i = 0; i < kMaxStaves; ++i) EXPECT_EQ(BarlineArray::Count(page.barlines.bars->row(i)), 0);
}

}  // namespace
