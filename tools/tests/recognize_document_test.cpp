// recognize --document runs the program's road over several files and parts: three one-staff pages
// give one part of three pages whose System Report counts fifteen one-staff systems; the clean-up
// passes and the unify result are printed and the score is saved.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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

// Two pieces in one PDF, a page each (tools/recognize/crops/two_pieces.ly): unified after the
// recognition on the topmost staff line of each system, the second page keeps its own 2/4 instead
// of the first piece's 3/4, so its notes play on their beats (22 of 41 on time, before).
TEST(RecognizeDocument, ASecondPiecesPageKeepsItsOwnTime) {
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("two_pieces.pdf"));  // its pages' TIFFs go beside it
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/crops/two_pieces.pdf"), pdf));
  const QString enf = dir.file(QStringLiteral("pieces.enf")), mid = dir.file(QStringLiteral("pieces.mid"));
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--document"), enf, pdf});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_TRUE(run.out.contains(QStringLiteral("unify after recognition: unified"))) << run.out.toStdString();
  const ToolRun midi = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {QStringLiteral("--midi"), mid, enf});
  ASSERT_EQ(midi.exitCode, 0) << midi.err.toStdString();
  const ToolRun compare =
      RunTool(QStringLiteral("/usr/bin/python3"),
              {kDocumentPages + "note_match.py", mid, QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/crops/two_pieces.mid")});
  ASSERT_EQ(compare.exitCode, 0) << compare.err.toStdString();
  const QJsonObject r = QJsonDocument::fromJson(compare.out.toUtf8()).object();
  EXPECT_EQ(r.value(QStringLiteral("matched")).toInt(), 41) << compare.out.toStdString();
  EXPECT_EQ(r.value(QStringLiteral("on_time")).toInt(), 41) << compare.out.toStdString();
}

}  // namespace
