// recognize --document runs the program's road over several files and parts: three one-staff pages
// give one part of three pages whose System Report counts fifteen one-staff systems; the clean-up
// passes and the unify result are printed and the score is saved.
#include <gtest/gtest.h>

#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

namespace {

const QString kDocumentPages = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/");

TEST(RecognizeDocument, ThreeOneStaffPagesThroughTheRoad) {
  ScratchDir dir;
  const QString enf = dir.file(QStringLiteral("road.enf"));
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                              {QStringLiteral("--document"), enf, kDocumentPages + "page_01.tif",
                               kDocumentPages + "page_02.tif", kDocumentPages + "page_06.tif"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral(
      "system report: 15 systems on 3 pages; largest 1 staves in 15 systems, first on page 1; smallest 1 staves in "
      "15 systems, first on page 1")))
      << run.out.toStdString();
  for (const char* pass : {"match guitar chords", "stem ends", "signatures", "notes, slurs and ties at system ends",
                           "beams and slurs", "stem notes", "final pass"})
    EXPECT_TRUE(run.out.contains(QStringLiteral("finishing: ") + pass)) << pass;
  EXPECT_TRUE(run.out.contains(QStringLiteral("unify after recognition: "))) << run.out.toStdString();
  const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
  ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
  EXPECT_TRUE(dump.out.contains(QStringLiteral("part 0 \"page_01\" pages 3"))) << dump.out.left(400).toStdString();

  // A file that lists no page: the command line is refused before any road.
  const ToolRun refused = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                                  {QStringLiteral("--document"), dir.file(QStringLiteral("none.enf")),
                                   dir.file(QStringLiteral("missing.tif"))});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("none.enf"))));
}

}  // namespace
