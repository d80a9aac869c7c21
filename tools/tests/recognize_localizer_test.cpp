// recognize --localizer-json run as a program: the dump comes from the page driver's run. The time
// changes after the barlines are found, voted on and written only by the driver's bar loop; the
// rests come from its one region pass, each once; a page the driver fails gives no dump.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <string>

#include "tools/tests/tool_run.h"

namespace {

QJsonObject rlDump(const char* page, std::string* failure) {
  const ToolRun run =
      RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--localizer-json"), QLatin1String(page)});
  QJsonParseError error;
  const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
  if (run.exitCode != 0) *failure = run.err.toStdString();
  else if (error.error != QJsonParseError::NoError) *failure = error.errorString().toStdString();
  return json;
}

TEST(RecognizeLocalizer, TheDumpComesFromTheDriversRun) {
  std::string failure;
  const QJsonObject json = rlDump(ORVANTA_SOURCE_DIR "/recognition/symbols/tests/data/times_20.tif", &failure);
  ASSERT_EQ(failure, "");
  for (const char* field : {"staves", "lists", "marks", "rest_regions", "beams", "start_signs", "systems", "bar_signs",
                            "heads", "lines", "claims", "dyns", "pedl", "passes", "sign_records", "line_records"})
    EXPECT_TRUE(json.contains(QLatin1String(field))) << field;
  // Time signatures after barlines on most of the ten lines, written right of the start signs.
  int barTimes = 0;
  for (const QJsonValue& sign : json.value(QStringLiteral("bar_signs")).toArray())
    barTimes += sign.toObject().value(QStringLiteral("time")).toInt() != 0;
  EXPECT_GE(barTimes, 8);
  int writtenInside = 0;
  for (const QJsonValue& record : json.value(QStringLiteral("sign_records")).toArray()) {
    const QJsonArray r = record.toArray();
    writtenInside += r.at(1).toString() == QStringLiteral("time") && r.at(2).toInt() > 300;
  }
  EXPECT_GE(writtenInside, 8);
  // The stems are dumped before the output wrote them, and the output ran after.
  int stems = 0;
  for (const QJsonValue& stave : json.value(QStringLiteral("staves")).toArray())
    stems += stave.toObject().value(QStringLiteral("stems")).toInt();
  EXPECT_GT(stems, 50);
  EXPECT_GT(json.value(QStringLiteral("passes")).toObject().value(QStringLiteral("heads")).toInt(), 0);
}

// The rests of a choir page: the driver's one region pass enters each rest once, and each is one
// the rest classifier took.
TEST(RecognizeLocalizer, RestsComeFromTheOneRegionPass) {
  std::string failure;
  const QJsonObject json = rlDump(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/page_02.tif", &failure);
  ASSERT_EQ(failure, "");
  const QJsonArray rests = json.value(QStringLiteral("lists")).toObject().value(QStringLiteral("rests")).toArray();
  EXPECT_GE(rests.size(), 8);
  EXPECT_EQ(rests.size(), json.value(QStringLiteral("rest_regions")).toArray().size());
  QSet<QString> seen;
  for (const QJsonValue& rest : rests) {
    const QString key = QString::fromUtf8(QJsonDocument(rest.toArray()).toJson(QJsonDocument::Compact));
    EXPECT_FALSE(seen.contains(key)) << key.toStdString();
    seen.insert(key);
  }
}

// A page without staves fails in the driver: no dump, the batch's message, exit 1.
TEST(RecognizeLocalizer, APageWithoutStavesFailsWithoutADump) {
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                              {QStringLiteral("--localizer-json"),
                               QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/tests/data/zones/english_300.tif")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Recognition failed for this page"))) << run.err.toStdString();
  EXPECT_FALSE(run.out.contains(QStringLiteral("\"staves\"")));
}

}  // namespace
