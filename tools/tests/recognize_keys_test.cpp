// recognize --localizer-json --clef run as a program: the fifteen engraved keys read from the
// staff starts and written into the score as key signature records.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tools/tests/tool_run.h"

namespace {

TEST(RecognizeKeys, StartKeysOfAnEngravedPageAndTheirRecords) {
  const QString page = QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/symbols/tests/data/keys_treble_20.tif");
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                              {QStringLiteral("--localizer-json"), page, QStringLiteral("--clef"), QStringLiteral("1")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Seven flats (0x200 | n) to seven sharps (0x100 | n).
  EXPECT_TRUE(run.out.contains(
      QStringLiteral("\"start_keys\": [519, 518, 517, 516, 515, 514, 513, 0, 257, 258, 259, 260, 261, 262, 263]")))
      << run.out.toStdString();
  // Key records: type 1 for flats, 16 for sharps, and the count.
  QStringList keys;
  for (const QRegularExpressionMatch& m :
       QRegularExpression(QStringLiteral("\\[\\d+, \"key\", -?\\d+, (\\d+), (\\d+)\\]")).globalMatch(run.out))
    keys << m.captured(1) + '/' + m.captured(2);
  EXPECT_EQ(keys.join(' '), QStringLiteral("1/7 1/6 1/5 1/4 1/3 1/2 1/1 16/1 16/2 16/3 16/4 16/5 16/6 16/7"));

  for (const char* bad : {"0", "x", "256"}) {
    const ToolRun misused = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--localizer-json"), page,
                                                                         QStringLiteral("--clef"), QLatin1String(bad)});
    EXPECT_EQ(misused.exitCode, 2) << bad;
    EXPECT_TRUE(misused.err.contains(QStringLiteral("--clef takes a clef value"))) << bad;
  }
}

}  // namespace
