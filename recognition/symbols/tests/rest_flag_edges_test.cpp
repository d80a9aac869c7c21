// The flagged rest scorers' rejections on an engraved rest (rests_20.tif) changed by hand: an eighth
// rest whose head is lifted more than half a spacing off its stem. Unchanged, it is an eighth rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/rest_classifier.h"

namespace {

// Rows bottom-up, a set bit is background.
bool RfeInk(const TiffPage& p, int x, int y) {
  return !(p.bits[size_t(p.height - 1 - y) * size_t(p.stride) + size_t(x >> 3)] & (0x80 >> (x & 7)));
}
void RfeSet(TiffPage& p, int x, int y, bool ink) {
  uint8_t& byte = p.bits[size_t(p.height - 1 - y) * size_t(p.stride) + size_t(x >> 3)];
  const uint8_t bit = uint8_t(0x80 >> (x & 7));
  byte = ink ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
}

// Moves the pixels of [left, right) x [top, bottom) by (dx, dy), leaving white behind.
void RfeMove(TiffPage& p, const RECT& r, int dx, int dy) {
  std::vector<uint8_t> ink;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      ink.push_back(RfeInk(p, x, y));
      RfeSet(p, x, y, false);
    }
  size_t k = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (ink[k++]) RfeSet(p, x + dx, y + dy, true);
}

// The geometry the eighth scorer leaves: the gap from the head's bottom to the stem's top.
struct RfeShape {
  int gap = 0;
};

RfeShape RfeScore(TiffPage& image, const RECT& truth) {
  RecognitionPage page;
  RfeShape shape;
  if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0) return shape;
  CStaveRestClassifier classifier(page);
  RECT box{truth.left - 1, truth.top - 1, truth.right + 1, truth.bottom + 1};
  classifier.LoadStave(box, 0);
  classifier.ScoreEighthRest(box);
  shape.gap = classifier.stemBox.top - classifier.headBox[0].bottom;
  return shape;
}

int RfeClassify(TiffPage& image, const RECT& truth) {
  RecognitionPage page;
  if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0) return -1;
  CStaveRestClassifier classifier(page);
  RECT box{truth.left - 1, truth.top - 1, truth.right + 1, truth.bottom + 1};
  int kind = 0, confidence = 0;
  return classifier.Classify(box, 0, kind, confidence) ? kind : 0;
}

TEST(RestFlagEdges, AnEighthHeadLiftedOffItsStemIsRefused) {
  TiffPage image;
  std::string error;
  ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/rests_20.tif", 0, image, error)) << error;
  const int s = 21;  // the page's spacing at 20 pt
  const RECT eighth{1388, 141, 1409, 180};
  {
    TiffPage page = image;
    ASSERT_EQ(RfeClassify(page, eighth), 5);
  }
  {
    // The eighth's head (its upper left, down to 0.6 s) lifted by 0.6 s: a gap opens to the stem.
    TiffPage page = image;
    RfeMove(page, RECT{eighth.left, eighth.top, eighth.left + (eighth.right - eighth.left) * 6 / 10, eighth.top + 12}, 0,
            -13);
    const RECT lifted{eighth.left, eighth.top - 13, eighth.right, eighth.bottom};
    EXPECT_NE(RfeClassify(page, lifted), 5);
    EXPECT_GT(RfeScore(page, lifted).gap, s / 2);
  }
}

// verovio's sixteenth rests at 200 dpi (s = 14), cut from page_15_200 (rows 30 to 350): the upper
// flag head measures 6 px high (0.43 s), a pixel under its window, and the third rest's also 5 px
// wide. Each is a sixteenth rest.
TEST(RestFlagEdges, SixteenthRestsWithHeadsAPixelShortAt200Dpi) {
  TiffPage image;
  std::string error;
  ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/rest_sixteenths_page15_200.tif", 0, image, error))
      << error;
  RecognitionPage page;
  ASSERT_GT(SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi), 0);
  ASSERT_TRUE(page.staffList);
  ASSERT_EQ(page.staffList->count, 2);
  const struct {
    RECT box;  // the region the region pass hands over
    int stave;
  } kCases[] = {
      {{641, 71, 658, 109}, 0},
      {{814, 241, 832, 279}, 1},
      {{325, 241, 343, 279}, 1},
  };
  CStaveRestClassifier classifier(page);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.box.left);
    RECT box = c.box;
    int kind = 0, confidence = 0;
    EXPECT_TRUE(classifier.Classify(box, c.stave, kind, confidence));
    EXPECT_EQ(kind, 6);
  }
}

}  // namespace
