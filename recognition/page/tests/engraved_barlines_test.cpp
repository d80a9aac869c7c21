// Barlines of engraved pages (see data/make_barline_pages.sh) against the barlines measured from
// the engraver's own output (data/barlines.txt): positions, thin and thick, repeat dots, equal
// rows in a group, braces and brackets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/barline_services.h"
#include "recognition/page/barlines.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

namespace {

// One barline as engraved, read from an item such as "120.5:4:thin+dots", which gives x 120.5,
// width 4 and the kind "thin+dots". The x is in pixels of the clean page and is compared with the
// left edge of a measured barline.
struct TruthBar {
  double x = 0, width = 0;
  std::string kind;  // thin, thick or start, with +dots
};

// Staves keep the order of their lines in the truth file. A bracket or brace is a pair of staff
// indices, first and last, both included.
struct TruthPage {
  std::vector<std::vector<TruthBar>> staves;
  std::vector<std::pair<int, int>> brackets, braces;
};

// Reads the truth line by line; a staff, bracket or brace line belongs to the latest page line
// before it. A page enters the map with its first such line, not with the page line itself. A file
// that cannot be opened gives an empty map, which the tests catch by asserting on the map before
// they use it.
std::map<std::string, TruthPage> ReadTruth() {
  std::map<std::string, TruthPage> pages;
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/barlines.txt");
  std::string line, name;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "page") {
      s >> name;
    } else if (word == "staff") {
      // The index is read to step past it; the position in the staves vector comes from the order
      // of the lines.
      int index;
      s >> index;
      std::vector<TruthBar> bars;
      std::string item;
      while (s >> item) {
        TruthBar b;
        char kind[32] = {};
        // The limit of 31 characters leaves room for the terminating zero. An item that does not
        // give three fields is still added, with an empty kind, so the number of barlines stays
        // that of the file.
        if (std::sscanf(item.c_str(), "%lf:%lf:%31s", &b.x, &b.width, kind) == 3) b.kind = kind;
        bars.push_back(b);
      }
      pages[name].staves.push_back(bars);
    } else if (word == "bracket" || word == "brace") {
      int a, b;
      s >> a >> b;
      (word == "brace" ? pages[name].braces : pages[name].brackets).emplace_back(a, b);
    }
  }
  return pages;
}

// Where a clockwise rotation about the page centre puts a point of the clean page.
double Rotated(double angle, int width, int height, double x, double y) {
  // Rows grow downwards, so a positive angle moves a point above the centre to the right: at 1
  // degree, a point 1000 pixels above it moves by about 17.5 pixels. The centre lies at (width -
  // 1) / 2 because coordinates name pixels.
  const double t = angle * M_PI / 180.0;
  return (width - 1) / 2.0 + (x - (width - 1) / 2.0) * std::cos(t) - (y - (height - 1) / 2.0) * std::sin(t);
}

// The engraved barlines missed are truth minus matched; extra counts measured barlines that no
// engraved one claimed.
struct Result {
  int truth = 0, matched = 0, extra = 0;
};

// Matches the barlines of every staff; with `strict` every property is checked.
Result CompareBarlines(const RecognitionPage& page, const TruthPage& truth, double angle, bool strict) {
  Result result;
  const StaffList& list = *page.staffList;
  // A wrong staff count is recorded but does not stop the comparison, so the loop below is bounded
  // by both counts.
  EXPECT_EQ(list.count, static_cast<int>(truth.staves.size()));
  const int u = page.unit;
  for (int i = 0; i < list.count && i < static_cast<int>(truth.staves.size()); ++i) {
    SCOPED_TRACE("staff " + std::to_string(i));
    const BarlineEntry* row = page.barlines.bars->row(i);
    const int count = BarlineArray::Count(row);
    const StaffRecord& s = list.staves[i];
    // The third staff line at the first sample stands for the height of the staff. It is measured
    // on the rotated page, but at 1 degree an error of 20 pixels in y changes the rotated x by
    // only about 0.35.
    const double y = s.sample(0)[3];
    std::vector<bool> used(count, false);
    for (const TruthBar& bar : truth.staves[i]) {
      ++result.truth;
      const double x = angle == 0 ? bar.x : Rotated(angle, page.geometry.width, page.geometry.height, bar.x, y);
      int found = -1;
      // Entry 0 of a row is not a barline, so the search starts at 1. It takes the first free
      // entry within 2u, not the nearest, and marks it used: a thin and a thick line standing
      // close together need two entries to match.
      for (int j = 1; j < count; ++j)
        if (!used[j] && std::fabs(row[j].left - x) <= 2 * u) {
          found = j;
          break;
        }
      if (found < 0) {
        if (strict) ADD_FAILURE() << "barline at " << x << " (" << bar.kind << ") not found";
        continue;
      }
      used[found] = true;
      ++result.matched;
      if (!strict) continue;
      const int kind = row[found].kind;
      const bool thick = bar.kind.rfind("thick", 0) == 0;
      // In the kind, 2 stands for a thin line and 4 for a thick one. The truth is tested by its
      // beginning, so "thick+dots" is thick, while "start" is expected to measure as thin.
      EXPECT_EQ(kind & 6, thick ? 4 : 2) << "at " << x << ": " << bar.kind;
      const bool dots = bar.kind.find("+dots") != std::string::npos;
      EXPECT_EQ((kind & kBarRepeatDots) != 0, dots) << "at " << x << ": " << bar.kind;
    }
    for (int j = 1; j < count; ++j)
      if (!used[j]) {
        ++result.extra;
        if (strict) ADD_FAILURE() << "barline at " << row[j].left << " not engraved";
      }
  }
  return result;
}

// Bit 8 of the links ties a staff to the one above. Comparing each such staff with its predecessor
// makes the counts equal through a whole group; positions are not compared here.
void ExpectGroupsAligned(const RecognitionPage& page) {
  const StaffList& list = *page.staffList;
  for (int i = 1; i < list.count; ++i)
    if (list.staves[i].links & 8) {
      EXPECT_EQ(BarlineArray::Count(page.barlines.bars->row(i)), BarlineArray::Count(page.barlines.bars->row(i - 1)))
          << "staves " << i - 1 << " and " << i;
    }
}

// Builds the expected link of each staff from the index pairs: 4 means joined to the next staff, 8
// to the previous one. A bracket over staves 0 to 3 gives 4, 12, 12, 8, and staves outside any
// pair expect 0.
void ExpectStartMarks(const RecognitionPage& page, const TruthPage& truth) {
  const StaffList& list = *page.staffList;
  std::vector<int> bracket(list.count, 0), brace(list.count, 0);
  for (const auto& [a, b] : truth.brackets)
    for (int k = a; k <= b && k < list.count; ++k) bracket[k] = (k > a ? 8 : 0) | (k < b ? 4 : 0);
  for (const auto& [a, b] : truth.braces)
    for (int k = a; k <= b && k < list.count; ++k) brace[k] = (k > a ? 8 : 0) | (k < b ? 4 : 0);
  for (int i = 0; i < list.count; ++i) {
    EXPECT_EQ(list.staves[i].bracketLink, bracket[i]) << "bracket link of staff " << i;
    EXPECT_EQ(list.staves[i].braceLink, brace[i]) << "brace link of staff " << i;
  }
}

// Only a failure to read the image is reported here with its message. If the staff stages do not
// return 1 the result is just false, so callers have to assert on it.
bool Load(const std::string& name, TiffPage& image, RecognitionPage& page) {
  std::string error;
  if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) == 1;
}

TEST(EngravedBarlines, CleanPagesMatchTheEngraving) {
  const std::map<std::string, TruthPage> truth = ReadTruth();
  // Without this check a missing or shortened truth file would let the loop pass with few pages or
  // none.
  ASSERT_EQ(truth.size(), 5u);
  for (const auto& [name, expected] : truth) {
    SCOPED_TRACE(name);
    TiffPage image;
    RecognitionPage page;
    ASSERT_TRUE(Load(name, image, page));
    const Result r = CompareBarlines(page, expected, 0, true);
    EXPECT_EQ(r.matched, r.truth);
    EXPECT_EQ(r.extra, 0);
    ExpectGroupsAligned(page);
    ExpectStartMarks(page, expected);
  }
}

TEST(EngravedBarlines, RotatedPages) {
  // The figures reached on the rotated copies: every barline of both pages (on the choir page one
  // staff's final thin and thick lines are measured as one, and the alignment inserts the thick).
  struct Case {
    // The page names the rotated image and the engraving names the clean page whose truth applies
    // to it. The angle is positive for clockwise, as Rotated expects, and found is the least
    // number of matches accepted.
    const char* page;
    const char* engraving;
    double angle;
    int found;
  };
  const Case cases[] = {{"piano_rotated_cw", "piano", 1.0, 32}, {"choir_rotated_ccw", "choir", -1.0, 44}};
  const std::map<std::string, TruthPage> truth = ReadTruth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_EQ(truth.count(c.engraving), 1u);
    TiffPage image;
    RecognitionPage page;
    ASSERT_TRUE(Load(c.page, image, page));
    // Not strict, so a missed barline, a thickness or dots raise no failure of their own; the
    // totals below decide.
    const Result r = CompareBarlines(page, truth.at(c.engraving), c.angle, false);
    std::printf("%s: %d of %d barlines found, %d more\n", c.page, r.matched, r.truth, r.extra);
    EXPECT_GE(r.matched, c.found);
    EXPECT_EQ(r.extra, 0);
    ExpectGroupsAligned(page);
  }
}

// The flag is already set when Load returns, since the systems pass runs within the page setup; no
// further call is needed.
TEST(EngravedBarlines, EndBarlinesConfirmedForTheSystems) {
  // The systems pass confirms the end barlines running through the grand staves (group flag 2);
  // the choir's end barlines stop at every staff.
  for (const auto& [name, confirmed] : {std::pair{"piano", true}, std::pair{"choir", false}}) {
    SCOPED_TRACE(name);
    TiffPage image;
    RecognitionPage page;
    ASSERT_TRUE(Load(name, image, page));
    for (int i = 0; i < page.staffList->count; ++i)
      EXPECT_EQ((page.staffList->staves[i].group & 2) != 0, confirmed) << "staff " << i;
  }
}

}  // namespace
