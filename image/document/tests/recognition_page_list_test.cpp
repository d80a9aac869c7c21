// The recognition page list: its walk, the entries it owns (a score part with its pages), the
// entry texts and a page entry's image loaded on demand.
#include <gtest/gtest.h>

#include "image/document/recognition_page_list.h"

namespace {

TEST(RecognitionPageList, WalkOwnershipAndEntryTexts) {
  CRecognitionPageList list;
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetCurrent(), nullptr);
  auto* pages = new CRecognitionPageList;
  pages->Append(new RecognitionPageItem(QStringLiteral("/scans/a.tif"), 1, nullptr));
  auto* part = new RecognitionPageItem(QStringLiteral("Violin"), 0, pages);
  auto* loose = new RecognitionPageItem(QStringLiteral("/scans/b.tif"), 2, nullptr);
  list.Append(part);
  list.Append(loose);
  EXPECT_EQ(part->Kind(), 1);
  EXPECT_EQ(loose->Kind(), 2);
  EXPECT_EQ(list.GetFirst(), part);
  EXPECT_EQ(list.GetCurrent(), part);
  EXPECT_EQ(list.GetNext(), loose);
  EXPECT_EQ(list.GetCurrent(), loose);
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_EQ(list.GetCurrent(), nullptr);
  const std::vector<RecognitionPageItem*> taken = list.TakeAll();
  EXPECT_EQ(list.Count(), 0);
  for (RecognitionPageItem* item : taken) delete item;  // the part deletes its pages

  EXPECT_EQ(RecognitionEntryText(QStringLiteral("/scans/name.tif"), 1, 3), QStringLiteral("name.tif p  1"));
  EXPECT_EQ(RecognitionEntryText(QStringLiteral("/scans/name.tif"), 12, 12), QStringLiteral("name.tif p 12"));
  EXPECT_EQ(RecognitionEntryText(QStringLiteral("/scans/name.tif"), 1, 1), QStringLiteral("name.tif"));
}

TEST(RecognitionPageList, PageImageLoadedWhenFirstNeeded) {
  RecognitionPageItem item(QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/choir.tif"), 1, nullptr);
  EXPECT_EQ(item.pageImage.GetImage(), nullptr);
  const ImageRecord* image = item.GetPageImage()->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_GT(GetImageWidth(image), 1000);
  EXPECT_EQ(item.GetPageImage()->GetImage(), image) << "loaded once";
}

}  // namespace
