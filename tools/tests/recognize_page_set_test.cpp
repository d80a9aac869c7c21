// The recognition page set end to end: every engraved page recognised by `recognize --score`,
// played by `enfdump --midi` and compared with LilyPond's MIDI of the same music by note_match.py
// (notes matched by pitch and onset in beats), with the staves, systems and measures found.
// The thresholds stand just under the figures measured when the set was made.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

#include "tools/tests/tool_run.h"

namespace {

const QString kPageSet = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set");

struct PageSetCase {
  const char* name;
  double precision, recall;  // at least
  int staves, systems;       // found exactly
  int measures;              // at least
};

// Measured precision / recall beside each row. A negative precision: `enfdump --midi` cannot play
// the recognised score yet (a time overflow while rendering it), so only the page's structure is
// held.
constexpr PageSetCase kPageSetCases[] = {
    {"page_01", 0.80, 0.80, 5, 5, 20},    // 0.818 / 0.818, 21 measures
    {"page_02", 0.98, 0.93, 5, 5, 20},    // 1.000 / 0.948
    {"page_03", 0.60, 0.56, 8, 4, 12},    // 0.614 / 0.578
    {"page_04", 0.59, 0.54, 8, 4, 12},    // 0.610 / 0.555
    {"page_05", -1, -1, 12, 3, 9},        // SATB
    {"page_06", 0.97, 0.92, 5, 5, 20},    // 0.989 / 0.935
    {"page_07", 0.98, 0.98, 5, 5, 20},    // 1.000 / 1.000
    {"page_08", 0.43, 0.38, 8, 4, 12},    // 0.447 / 0.398
    {"page_09", -1, -1, 8, 4, 12},        // piano
    {"page_10", -1, -1, 12, 3, 9},        // SATB
    {"page_11", 0.24, 0.23, 12, 3, 9},    // 0.253 / 0.245
    {"page_12", 0.43, 0.30, 8, 4, 12},    // 0.442 / 0.318
};

TEST(RecognizePageSet, NotesStavesSystemsAndMeasuresOfEveryPage) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  for (const PageSetCase& c : kPageSetCases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    const QString enf = scratch.filePath(name + QStringLiteral(".enf"));
    const QString ours = scratch.filePath(name + QStringLiteral(".mid"));
    const QString dump = scratch.filePath(name + QStringLiteral(".txt"));
    const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                                {QStringLiteral("--score"), enf, kPageSet + QLatin1Char('/') + name + ".tif"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const ToolRun text = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.out.toUtf8());
    file.close();
    const QString script = kPageSet + QStringLiteral("/note_match.py");
    QStringList args = {script, QStringLiteral("--dump"), dump};
    if (c.precision >= 0) {
      const ToolRun midi = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {QStringLiteral("--midi"), ours, enf});
      ASSERT_EQ(midi.exitCode, 0) << midi.err.toStdString();
      args = QStringList{script, ours, kPageSet + QLatin1Char('/') + name + ".mid", dump};
    }
    const ToolRun compare = RunTool(QStringLiteral("/usr/bin/python3"), args);
    ASSERT_EQ(compare.exitCode, 0) << compare.err.toStdString();
    const QJsonObject r = QJsonDocument::fromJson(compare.out.toUtf8()).object();
    std::printf("%s: %s", c.name, compare.out.toLocal8Bit().constData());
    if (c.precision >= 0) {
      EXPECT_GE(r.value(QStringLiteral("precision")).toDouble(), c.precision);
      EXPECT_GE(r.value(QStringLiteral("recall")).toDouble(), c.recall);
    }
    EXPECT_EQ(r.value(QStringLiteral("staves")).toInt(), c.staves);
    EXPECT_EQ(r.value(QStringLiteral("systems")).toInt(), c.systems);
    EXPECT_GE(r.value(QStringLiteral("measures")).toInt(), c.measures);
  }
}

}  // namespace
