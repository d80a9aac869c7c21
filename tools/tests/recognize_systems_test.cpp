// recognize --systems-json run as a program: a page made into a score page, written as ENF.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

namespace {

// Recognizes one page and checks the result from two sides: the barline types in the JSON on
// standard output, and the barline records enfdump prints from the ENF file. The dump depends on
// the first run having written that file. A last run expects --enf to be refused together with
// --staves-json.
TEST(RecognizeSystems, BarlineTypesOfAnEngravedPageAndItsEnf) {
  ScratchDir dir;
  const QString enf = dir.file(QStringLiteral("bars.enf"));
  const QString page = QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/bar_types.tif");
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                              {QStringLiteral("--systems-json"), page, QStringLiteral("--endings"),
                               QStringLiteral("--enf"), enf});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QStringList types;
  // Matches come in output order, so the joined string checks the sequence as well as the values.
  for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("\"type\": (\\d+)")).globalMatch(run.out))
    types << m.captured(1);
  EXPECT_EQ(types.join(' '), QStringLiteral("129 131 136 137 140 129 132")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("\"staff_kinds\": [[5, 84]]"))) << run.out.toStdString();

  const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
  ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
  // One record for each of the seven types matched above.
  EXPECT_EQ(dump.out.count(QStringLiteral(" barl ")), 7) << dump.out.toStdString();

  const ToolRun misused = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--staves-json"), page,
                                                                       QStringLiteral("--enf"), enf});
  EXPECT_EQ(misused.exitCode, 2) << "--enf belongs to --systems-json";
}

}  // namespace
