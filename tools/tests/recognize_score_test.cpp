// recognize --score run as a program: an engraved page recognised into an ENF file with its notes,
// stems and beams, without loading the synthesizer and with the program's dictionaries; a page
// without staves fails with the batch's message and writes nothing.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

namespace {

TEST(RecognizeScore, PagesBecomeScoresOrFail) {
  const struct {
    const char* page;
    int exitCode;
    int stems;  // at least; -1 no file
  } cases[] = {{"/recognition/symbols/tests/data/dense_piano.tif", 0, 400},
               {"/ocr/tests/data/zones/english_300.tif", 1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    ScratchDir dir;
    const QString enf = dir.file(QStringLiteral("page.enf"));
    const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                                {QStringLiteral("--score"), enf, QStringLiteral(ORVANTA_SOURCE_DIR) + c.page});
    ASSERT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    // Nothing plays: no sound font loads and no audio opens (whose failures ALSA prints), and the
    // words are read with the program's dictionaries, which the tool finds.
    EXPECT_FALSE(run.err.contains(QStringLiteral("ALSA lib"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("LoadDictionary"))) << run.err.toStdString();
    if (c.stems < 0) {
      EXPECT_TRUE(run.err.contains(QStringLiteral("Recognition failed for this page"))) << run.err.toStdString();
      EXPECT_FALSE(QFileInfo::exists(enf));
      continue;
    }
    const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    const int stems = int(dump.out.count(QStringLiteral(" stem ")));
    EXPECT_GE(stems, c.stems);
    EXPECT_GE(dump.out.count(QStringLiteral(" not~ ")), stems);
    EXPECT_GT(dump.out.count(QStringLiteral(" beam ")), 0);
    EXPECT_GT(dump.out.count(QStringLiteral(" clef ")), 0);
  }
}

// The engraved bar's unbeamed eighth chord is drawn with its flag: the rendering into a song that
// follows the recognition marks it, and leaves the beamed eighths and the longer notes without.
TEST(RecognizeScore, AnUnbeamedEighthIsDrawnWithItsFlag) {
  const ToolRun run =
      RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
              {QStringLiteral("--symbols-json"), QStringLiteral(ORVANTA_SOURCE_DIR "/recognition/symbols/tests/data/one_bar_20.tif")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QJsonParseError error;
  const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  QStringList chords;  // duration, flag, beamed
  for (const QJsonValue& system : json.value(QStringLiteral("systems")).toArray())
    for (const QJsonValue& staff : system.toObject().value(QStringLiteral("staves")).toArray())
      for (const QJsonValue& v : staff.toObject().value(QStringLiteral("symbols")).toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("kind")).toString() != QStringLiteral("chord")) continue;
        chords << QStringLiteral("%1%2%3")
                      .arg(s.value(QStringLiteral("duration")).toInt())
                      .arg(s.value(QStringLiteral("flag")).toInt() ? "f" : "")
                      .arg(s.contains(QStringLiteral("beam_group")) ? "b" : "");
      }
  EXPECT_EQ(chords.join(' '), QStringLiteral("4 3 5b 5b 4 5f 4"));
}

}  // namespace
