// recognize --batch and --symbols-json run as programs: loose pages and a named part become the
// parts of one score, a page without music is reported as failed (answered OK), a run without any
// page recognised exits 1; the symbols of a recognised page come out per system and staff.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

namespace {

// Runs recognize on stored page images and reads its results in three ways: from the printed text,
// from the saved score dumped by enfdump, and from JSON on standard output. The batch tests follow
// the page counts of each part, with a page of plain text serving as the one that fails. The JSON
// test walks systems, staves and symbols and mostly sets lower bounds.
const QString kBatchPages = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/");

TEST(RecognizeBatch, LoosePagesAndPartsBecomeOneScore) {
  ScratchDir dir;
  const QString enf = dir.file(QStringLiteral("batch.enf"));
  // The order of the arguments decides the parts: page_07 and page_06 stand before --part and are
  // loose, while page_04 and the text page follow the name and belong to "Piano".
  const ToolRun run = RunTool(
      QStringLiteral(ORVANTA_RECOGNIZE),
      {QStringLiteral("--batch"), enf, kBatchPages + "page_07.tif", kBatchPages + "page_06.tif", QStringLiteral("--part"),
       QStringLiteral("Piano"), kBatchPages + "page_04.tif",
       QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/tests/data/zones/english_300.tif")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The loose pages share one part, which is named after the first of them.
  EXPECT_TRUE(run.out.contains(QStringLiteral("part \"page_07\": recognised 2, failed 0, retried for skew 0")))
      << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("part \"Piano\": recognised 1, failed 1, retried for skew 0")))
      << run.out.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("Recognition of file: \npage_06.tif\nPlease wait...")));
  const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
  ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
  EXPECT_TRUE(dump.out.contains(QStringLiteral("part 0 \"page_07\" pages 2")));
  // Two pages were given to "Piano", but only the recognised one is in the score.
  EXPECT_TRUE(dump.out.contains(QStringLiteral("part 1 \"Piano\" pages 1")));

  const QString none = dir.file(QStringLiteral("none.enf"));
  const ToolRun nothing = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                                  {QStringLiteral("--batch"), none,
                                   QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/tests/data/zones/english_300.tif")});
  // The same text page failed in the run above too, yet that run exited 0 because other pages were
  // recognised. Here it is the only page.
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_TRUE(nothing.out.contains(QStringLiteral("recognised 0, failed 1"))) << nothing.out.toStdString();
}

// 65 pages for one part: said before the run starts, and the part stops at its 64th page.
TEST(RecognizeBatch, MoreThan64PagesAreSaidBeforeTheRun) {
  ScratchDir dir;
  QStringList args{QStringLiteral("--batch"), dir.file(QStringLiteral("long.enf"))};
  for (int i = 0; i < 65; ++i) args << QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/tests/data/zones/long.tif");
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), args);
  const qsizetype said = run.err.indexOf(QStringLiteral("a score part holds at most 64 pages: part \"long\" has 65"));
  ASSERT_GE(said, 0) << run.err.toStdString();
  // Both positions are in the same stream, so they can be compared. If the second text were
  // missing, indexOf would give -1 and the check would fail, so it also shows that the run began.
  EXPECT_LT(said, run.err.indexOf(QStringLiteral("Recognition process"))) << run.err.toStdString();
  // 65 pages went in and 64 are counted, so the last was not tried. The comma after 64 keeps a
  // longer number from matching.
  EXPECT_TRUE(run.out.contains(QStringLiteral("part \"long\": recognised 0, failed 64,"))) << run.out.toStdString();
}

TEST(RecognizeSymbolsJson, SystemsStavesAndTheirSymbols) {
  const ToolRun run =
      RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--symbols-json"), kBatchPages + "page_07.tif"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QJsonParseError error;
  // Text that does not parse gives an empty object here, and the error is tested on the next line
  // before any value is used.
  const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonArray systems = json.value(QStringLiteral("systems")).toArray();
  ASSERT_EQ(systems.size(), 5);
  int clefs = 0, times = 0, chords = 0, pitched = 0;
  for (const QJsonValue& system : systems)
    for (const QJsonValue& staff : system.toObject().value(QStringLiteral("staves")).toArray())
      for (const QJsonValue& v : staff.toObject().value(QStringLiteral("symbols")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString kind = s.value(QStringLiteral("kind")).toString();
        // The comparison adds 1 when it holds and 0 when not.
        clefs += kind == QStringLiteral("clef");
        times += kind == QStringLiteral("time");
        // Only chords go on to the notes below; other symbols end here, after the two counts.
        if (kind != QStringLiteral("chord")) continue;
        ++chords;
        for (const QJsonValue& n : s.value(QStringLiteral("notes")).toArray())
          pitched += n.toObject().value(QStringLiteral("pitch")).toInt() > 0;
      }
  EXPECT_GE(clefs, 1);
  EXPECT_EQ(times, 1);
  EXPECT_GE(chords, 40);
  // A comparison of totals: 40 chords need at least 40 notes with a pitch above 0. A chord with
  // two such notes can make up for one with none.
  EXPECT_GE(pitched, chords);
}

}  // namespace
