// The text recognizer's tools run as programs: recognize --text-json on the engraved song page,
// and a short fixed-seed pass of ocr_accuracy held to just under its measured figures.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ocr/word_dictionary.h"
#include "tools/tests/tool_run.h"

namespace {

const QString kSongPage = QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/tests/data/song/song.tif");

QJsonObject TextJson(const QStringList& extra, ToolRun* run) {
  *run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), QStringList{"--text-json", kSongPage} + extra);
  return QJsonDocument::fromJson(run->out.toUtf8()).object();
}

}  // namespace

TEST(RecognizeTextJson, TheSongPageGivesItsTitleAndSyllablesInReadingOrder) {
  ToolRun r;
  const QJsonObject page = TextJson({}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonArray lines = page["lines"].toArray();
  ASSERT_GE(lines.size(), 3);
  QStringList texts;
  for (const QJsonValue& line : lines) texts << line["text"].toString();
  // The title comes first, at the top of the page, joined by the composer's name level with it.
  EXPECT_TRUE(texts.front().startsWith(QStringLiteral("Evening Song Traditional"))) << texts.join('|').toStdString();
  EXPECT_LT(lines.first()["box"].toArray()[1].toInt(), 300);
  const QString all = texts.join(' ');
  // Sung hyphens read as hyphens, the short ones of the first lines as the long one of "val-ley,".
  for (const char* word : {"When the eve-ning shadows fall", "qui-et birds are still,", "song", "val-ley,", "field and hill."})
    EXPECT_TRUE(all.contains(QString::fromLatin1(word))) << word << " in " << all.toStdString();
  // The first lyric line lies below the title and above the second system's lyrics.
  const qsizetype when = texts.indexOf(QRegularExpression("^When.*"));
  const qsizetype gentle = texts.indexOf(QRegularExpression("^gen.*"));
  ASSERT_GE(when, 0);
  ASSERT_GT(gentle, when);
  for (const QJsonValue& word : lines[when]["words"].toArray()) {
    EXPECT_GT(word["confidence"].toInt(), 60);
    EXPECT_GT(word["point_size"].toInt(), 0);
  }
}

TEST(RecognizeTextJson, AreasEventsAndBadCommandLines) {
  ToolRun r;
  // The title's area alone.
  const QJsonObject title = TextJson({"--area", "900,80,700,150", "--events"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonArray lines = title["lines"].toArray();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0]["text"].toString(), QStringLiteral("Evening Song"));
  const QJsonArray events = title["events"].toArray();
  ASSERT_FALSE(events.isEmpty());
  EXPECT_EQ(events.last().toArray(), (QJsonArray{8, 2}));
  for (const QStringList& args : {QStringList{"--text-json", kSongPage, "--area", "1,2,3"},
                                  QStringList{"--text-json", kSongPage, "--area", "0,0,0,10"},
                                  QStringList{"--text-json", kSongPage, "--language", "latin"}}) {
    r = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), args);
    EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
  }
  r = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {"--text-json", "/nonexistent.tif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("cannot read")) << r.err.toStdString();
}

// A staff of a score page (its lines, stems and barlines one shape) is no text, even beside a
// brace or a beam that reads as a character: no word covers the music, so the page analysis keeps
// the rests and notes under it. The measure numbers stay words.
TEST(RecognizeTextJson, AStaffIsNoWordOfAScorePage) {
  const struct {
    const char* image;
    bool exact;  // the words are those given; else only no word is as high as a staff
    QStringList words;
  } kCases[] = {
      {"crops/rest_abc_quarter.tif", true, {}},                // read "1!" over both staves
      {"page_set/page_06.tif", true, {"5", "9", "13", "17"}},  // "!'" over the first system
      {"page_set/page_41_blur.tif", false, {}},                 // "1!" over the first system
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.image);
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                              {"--text-json", QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/") + c.image});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList words;
    for (const QJsonValue& line : QJsonDocument::fromJson(r.out.toUtf8()).object()["lines"].toArray())
      for (const QJsonValue& word : line["words"].toArray()) {
        words << word["text"].toString().trimmed();
        const QJsonArray rect = word["rect"].toArray();
        EXPECT_LT(rect[3].toInt() - rect[1].toInt(), 60) << words.last().toStdString();
      }
    if (c.exact) EXPECT_EQ(words, c.words);
  }
}

// The zone images go to an existing, writable folder, or the run says why and fails.
TEST(RecognizeTextJson, ZoneImagesThatCannotBeSavedFailTheRun) {
  QTemporaryDir dir;
  ToolRun r;
  TextJson({"--dump-zones", dir.path()}, &r);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  TextJson({"--dump-zones", dir.filePath("missing")}, &r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("no such folder")) << r.err.toStdString();
  // A folder where nothing can be written is like a full disk: every save fails.
  TextJson({"--dump-zones", "/proc/self"}, &r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("zone images could not be saved in /proc/self")) << r.err.toStdString();
}

TEST(OcrAccuracy, AShortFixedPassStaysAtItsMeasuredAccuracy) {
  struct Case {
    QStringList args;
    double exact;  // just under the measured word accuracy
    bool againWithoutDictionary;  // the dictionary must not make it worse
  };
  const Case cases[] = {
      {{"--dpi", "300", "--language", "english", "--noise", "10", "--seed", "5", "--lines", "6"}, 99, true},
      {{"--dpi", "200", "--language", "french", "--noise", "10", "--seed", "5", "--lines", "6"}, 99, false},
      {{"--dpi", "200", "--language", "dutch", "--noise", "10", "--seed", "5", "--lines", "6"}, 98, true},
  };
  const auto exactOf = [](QStringList args, double* exact) -> testing::AssertionResult {
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_OCR_ACCURACY), args);
    if (r.exitCode != 0) return testing::AssertionFailure() << r.err.toStdString();
    const QRegularExpressionMatch m = QRegularExpression(R"(exact ([0-9.]+) folded ([0-9.]+) cer ([0-9.]+))").match(r.out);
    if (!m.hasMatch()) return testing::AssertionFailure() << r.out.toStdString();
    *exact = m.captured(1).toDouble();
    if (m.captured(2).toDouble() < *exact) return testing::AssertionFailure() << "folded below exact: " << r.out.toStdString();
    return testing::AssertionSuccess();
  };
  for (const Case& c : cases) {
    double with = 0;
    ASSERT_TRUE(exactOf(c.args, &with));
    EXPECT_GE(with, c.exact) << c.args.join(' ').toStdString();
    if (!c.againWithoutDictionary) continue;
    double without = 0;
    ASSERT_TRUE(exactOf(c.args + QStringList{"--no-dictionary"}, &without));
    EXPECT_GT(with, without) << c.args.join(' ').toStdString();
  }
  const ToolRun bad = RunTool(QStringLiteral(ORVANTA_OCR_ACCURACY), {"--dpi", "150", "--language", "english"});
  EXPECT_EQ(bad.exitCode, 2);
}

TEST(WdcGenerate, SyllablesOfTheHyphenationPatternsBecomeWords) {
  QTemporaryDir dir;
  const auto write = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  };
  // n1d and r1f cut won-der-ful; 1f would also cut before the last letter, which the right
  // minimum of two letters forbids; the Latin-1 pattern o1ë cuts no-ël.
  ASSERT_TRUE(write("words.txt", "wonderful\nhalf\nno\xC3\xABl\n"));
  ASSERT_TRUE(write("patterns.dic", "ISO8859-1\nLEFTHYPHENMIN 2\nn1d\nr1f\n1f\no1\xEB\n"));
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_WDC_GENERATE),
                            {"--syllables", dir.filePath("patterns.dic"), dir.filePath("words.txt"),
                             dir.filePath("english.wdc")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("3 words, 5 syllables")) << r.out.toStdString();
  ocr::LoadDictionary("", 0);
  ASSERT_EQ(ocr::LoadDictionary(dir.path().toStdString(), 1), 0);
  const struct {
    const char* word;
    bool found;
  } cases[] = {{"wonderful", true}, {"won", true}, {"der", true}, {"ful", true},
               {"half", true},      {"hal", false}, {"f", false},  {"no", true}, {"wonder", false}};
  for (const auto& c : cases) EXPECT_EQ(ocr::IsInDict(c.word, false), c.found) << c.word;
  ocr::UnloadDictionary();

  const ToolRun missing = RunTool(QStringLiteral(ORVANTA_WDC_GENERATE),
                                  {"--syllables", dir.filePath("none.dic"), dir.filePath("words.txt"),
                                   dir.filePath("english.wdc")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains("hyphenation patterns")) << missing.err.toStdString();
}
