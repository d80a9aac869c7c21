/*
 * Checks that rectangles are cut to the page size in the score header, and that a record's extent
 * can be resized.
 */
#include <gtest/gtest.h>

#include "score/model/page_clip.h"
#include "score/model/score_store.h"

namespace {

TEST(ShortRect, ClippingToThePage) {
  ScoreHeader header{};
  header.enteredPageWidth = 10;
  header.enteredPageHeight = 10;
  ShortRect in{-5, -5, 20, 20}, out;
  EXPECT_EQ(ShortRectClipToPage(&header, &out, &in), 1);
  EXPECT_EQ(out, (ShortRect{0, 0, 10, 10}));
  ShortRect r{2, 2, 8, 8};
  EXPECT_EQ(ShortRectInflateClipped(&header, &r, 1, 1), 1);
  // By now r runs from 1 to 9; five more gives -4 to 14, which is cut to the page and reported as
  // 0.
  EXPECT_EQ(ShortRectInflateClipped(&header, &r, 5, 5), 0);
  EXPECT_EQ(r, (ShortRect{0, 0, 10, 10}));
  uint8_t record[16] = {};
  EXPECT_EQ(RecordSetExtentSize(record, 7, 3), 1);
  EXPECT_EQ(reinterpret_cast<ShortRect*>(record + 8)->right, 7);
  EXPECT_EQ(RecordSetExtentSize(nullptr, 7, 3), 0);
}

}  // namespace
