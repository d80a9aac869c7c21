// recognize's staff and text roads on a page whose resolution is outside 100..1200 dpi: the page is set up
// at an estimate with one line on standard error, never a crash.
#include <gtest/gtest.h>

#include <string>

#include <QFile>

#include "image/image_api.h"
#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

namespace {

TEST(RecognizeResolution, BlankPageAtAnImpossibleResolution) {
  ScratchDir dir;
  const QString page = dir.file(QStringLiteral("blank.tif"));
  ImageRecord blank{};
  ASSERT_EQ(CreateImage(&blank, 64, 64, IMAGE_BILEVEL), 0);
  for (const int dpi : {40000, 65535}) {
    SCOPED_TRACE(dpi);
    SetImageXResolution(&blank, dpi);
    SetImageYResolution(&blank, dpi);
    ASSERT_EQ(ImgSave(QFile::encodeName(page).constData(), &blank, IMG_FORMAT_TIFF_G4), 0);
    for (const char* road : {"--staves-json", "--systems-json", "--text-json"}) {
      SCOPED_TRACE(road);
      const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QString::fromLatin1(road), page});
      // A blank page has no staves: the systems road says so and fails, it never crashes.
      if (std::string(road) != "--systems-json") {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("\"resolution\": 300"))) << run.out.toStdString();
      } else {
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("no staves found"))) << run.err.toStdString();
      }
      EXPECT_EQ(run.err.count(QStringLiteral("is outside 100-1200 dpi: recognised at 300 dpi")), 1) << run.err.toStdString();
    }
  }
  FreeImageData(&blank);
}

}  // namespace
