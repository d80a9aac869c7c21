/*
 * Checks that a page image holder reports bits only while its image has a bitmap, taking one
 * holder through no image, an empty one, a filled one and freed bits.
 */
#include <gtest/gtest.h>

#include "image/image_api.h"
#include "score/document/page_image_holder.h"

namespace {

TEST(PageImageHolder, HasBitsOnlyWithAnImageThatHasBits) {
  CPageImageHolder holder;
  EXPECT_FALSE(holder.HasBits()) << "no image";
  holder.SetImage(ImgNewEmpty());
  EXPECT_FALSE(holder.HasBits()) << "an image without a bitmap";
  holder.SetImage(ImgNew(8, 16));  // frees the empty one
  ASSERT_NE(holder.GetImage(), nullptr);
  EXPECT_TRUE(holder.HasBits());
  FreeImageData(holder.GetImage());
  EXPECT_FALSE(holder.HasBits()) << "bits freed";
  holder.SetImage(nullptr);
  EXPECT_EQ(holder.GetImage(), nullptr);

  // The constructor takes an image as well.
  const CPageImageHolder owning(ImgNew(4, 4));
  EXPECT_TRUE(owning.HasBits());
}

}  // namespace
