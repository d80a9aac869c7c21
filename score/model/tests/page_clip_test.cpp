#include <gtest/gtest.h>

#include "score/model/page_clip.h"
#include "score/model/score_store.h"

namespace {

ShortRect R(int l, int t, int r, int b) {
  ShortRect x;
  x.Assign(l, t, r, b);
  return x;
}

bool Same(const ShortRect& a, const ShortRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ShortRect, ClippingToThePage) {
  RecogPageHeader.width = 10;
  RecogPageHeader.height = 10;
  ShortRect in = R(-5, -5, 20, 20), out{};
  EXPECT_EQ(ShortRectClipToPage(&out, &in), 1);
  EXPECT_TRUE(Same(out, R(0, 0, 10, 10)));
  ShortRect r = R(2, 2, 8, 8);
  EXPECT_EQ(ShortRectInflateClipped(&r, 1, 1), 1);
  EXPECT_EQ(ShortRectInflateClipped(&r, 5, 5), 0);
  EXPECT_TRUE(Same(r, R(0, 0, 10, 10)));
  uint8_t record[16] = {};
  EXPECT_EQ(RecordSetExtentSize(record, 7, 3), 1);
  EXPECT_EQ(reinterpret_cast<ShortRect*>(record + 8)->right, 7);
  EXPECT_EQ(RecordSetExtentSize(nullptr, 7, 3), 0);
}

}  // namespace
