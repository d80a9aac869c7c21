// The recognition page list: its walk, the entries it owns (a score part with its pages), the
// entry texts, a page entry's image loaded on demand, and Save As.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "image/document/recognition_page_list.h"
#include "image/page/page_holder.h"
#include "platform/testing/scratch_dir.h"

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

namespace {

int rplPages(const QString& path) {
  int count = 0;
  CountImageFilePages(QFile::encodeName(path).constData(), &count);
  return count;
}

// Save As: a new file, onto an existing file (no work file left), and with a page that cannot be
// loaded (the target keeps its pages, the work file goes, the message names the file).
TEST(RecognitionPageList, SaveAsReplacesTheTargetOnlyWhenEveryPageWasWritten) {
  ScratchDir dir;
  const QString choir = QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/choir.tif");
  const QString target = dir.file(QStringLiteral("pages.TIF"));
  const auto listOf = [&](std::initializer_list<QString> paths) {
    auto* list = new CRecognitionPageList;
    for (const QString& p : paths) list->Append(new RecognitionPageItem(p, 1, nullptr));
    return list;
  };
  QString error;
  std::unique_ptr<CRecognitionPageList> two(listOf({choir, choir}));
  ASSERT_TRUE(SaveRecognitionPages(*two, target, 0x40028, &error)) << error.toStdString();
  EXPECT_EQ(rplPages(target), 2);
  std::unique_ptr<CRecognitionPageList> three(listOf({choir, choir, choir}));
  ASSERT_TRUE(SaveRecognitionPages(*three, target, 0x40028, &error)) << error.toStdString();
  EXPECT_EQ(rplPages(target), 3);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pages.TIF")}) << "no work file left";
  std::unique_ptr<CRecognitionPageList> failing(listOf({choir, dir.file(QStringLiteral("missing.tif"))}));
  EXPECT_FALSE(SaveRecognitionPages(*failing, target, 0x40028, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Warning: File save failed\n"))) << error.toStdString();
  EXPECT_TRUE(error.endsWith(target));
  EXPECT_EQ(rplPages(target), 3) << "the target keeps its pages";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pages.TIF")});
}

}  // namespace
