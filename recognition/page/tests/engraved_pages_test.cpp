// The staff stages on engraved pages (see data/make_pages.sh): staves, systems and spacing as
// engraved, line positions within a pixel of the measured ones, rotated pages included.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "image/tiff_page.h"

namespace {

struct ExpectedStaff {
  double left = 0, right = 0;  // on the clean page
  double a[5] = {}, b[5] = {};  // line j: y = a + b x
  double y(int j, double x) const { return a[j] + b[j] * x; }
};

struct ExpectedPage {
  std::string name;
  int width = 0, height = 0;
  double angle = 0;  // degrees, clockwise, about the page centre
  int staves = 0, systems = 0;
  double spacing = 0;
  std::vector<ExpectedStaff> staffs;
};

std::vector<ExpectedPage> ReadExpectations() {
  std::vector<ExpectedPage> pages;
  std::string path = ORVANTA_TEST_DATA;
  path += "/pages.txt";
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "page") {
      ExpectedPage p;
      std::string key;
      s >> p.name >> key >> p.width >> key >> p.height >> key >> p.angle >> key >> p.staves >> key >> p.systems >>
          key >> p.spacing;
      pages.push_back(p);
    } else if (word == "staff" && !pages.empty()) {
      ExpectedStaff st;
      s >> st.left >> st.right;
      for (int j = 0; j < 5; ++j) {
        std::string line;
        s >> line;
        const size_t colon = line.find(':');
        st.a[j] = std::stod(line.substr(0, colon));
        if (colon != std::string::npos) st.b[j] = std::stod(line.substr(colon + 1));
      }
      pages.back().staffs.push_back(st);
    }
  }
  return pages;
}

// Where the page's rotation puts a point of the clean page.
double RotatedX(const ExpectedPage& p, double x0, double y0) {
  const double t = p.angle * M_PI / 180.0;
  const double cx = (p.width - 1) / 2.0, cy = (p.height - 1) / 2.0;
  return cx + (x0 - cx) * std::cos(t) - (y0 - cy) * std::sin(t);
}

TEST(EngravedPages, StavesSystemsAndLinesAsEngraved) {
  const std::vector<ExpectedPage> pages = ReadExpectations();
  ASSERT_EQ(pages.size(), 8u);
  for (const ExpectedPage& p : pages) {
    SCOPED_TRACE(p.name);
    TiffPage image;
    std::string error;
    std::string path = ORVANTA_TEST_DATA;
    path += "/" + p.name + ".tif";
    ASSERT_TRUE(LoadTiffPage(path, 0, image, error)) << error;
    EXPECT_EQ(image.dpi, 300);
    RecognitionPage page;
    ASSERT_EQ(SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi), 1);
    const StaffList& list = *page.staffList;
    ASSERT_EQ(list.count, p.staves);
    int systems = 0;
    for (int i = 0; i < list.count; ++i) {
      SCOPED_TRACE("staff " + std::to_string(i));
      const StaffRecord& s = list.staves[i];
      const ExpectedStaff& e = p.staffs[i];
      systems += (s.links & 8) == 0;
      // The spacing is a running mean of whole-pixel line distances, truncated at each step.
      EXPECT_NEAR(s.spacing, p.spacing, 1.5);
      EXPECT_NEAR(s.leftX, RotatedX(p, e.left, e.a[0]), 2 * page.unit);
      EXPECT_NEAR(s.rightX, RotatedX(p, e.right, e.a[0]), 2 * page.unit);
      // Line heights are read over bands up to 2 S wide: on a rotated page a line drifts by up
      // to S tan(angle) within the band.
      const double tolerance = 1.0 + page.sixthInch * std::fabs(std::tan(p.angle * M_PI / 180.0));
      for (int k = 0; k < s.samples(); ++k) {
        const int32_t* sample = s.sample(k);
        for (int j = 0; j < 5; ++j)
          EXPECT_NEAR(sample[1 + j], e.y(j, sample[0]), tolerance) << "line " << j << " of sample " << k << " at x " << sample[0];
      }
    }
    EXPECT_EQ(systems, p.systems);
    // The skew measure: horizontal run per pixel of drift, signed like the drift.
    if (p.angle == 0) EXPECT_EQ(list.skew, 0);
    else EXPECT_NEAR(list.skew, 1.0 / std::tan(p.angle * M_PI / 180.0), 6.0);
  }
}

}  // namespace
