// The recognition page set end to end: every engraved page recognised by `recognize --score`,
// played by `enfdump --midi` and compared with LilyPond's MIDI of the same music by note_match.py
// (notes matched by pitch and onset in beats), with the staves, systems and measures found.
// The thresholds stand just under the figures measured when the set was made.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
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

// Measured precision / recall beside each row.
constexpr PageSetCase kPageSetCases[] = {
    {"page_01", 0.81, 0.81, 5, 5, 20},    // 0.831 / 0.831, 21 measures
    {"page_02", 0.98, 0.94, 5, 5, 20},    // 1.000 / 0.961
    {"page_03", 0.97, 0.96, 8, 4, 12},    // 0.977 / 0.963
    {"page_04", 0.95, 0.93, 8, 4, 12},    // 0.954 / 0.936 (no naturals or notes read as treble clef changes)
    {"page_05", 0.97, 0.97, 12, 3, 9},    // 0.975 / 0.975, SATB (no key sharp taken for a barline)
    {"page_06", 0.97, 0.95, 5, 5, 20},    // 0.989 / 0.967
    {"page_07", 0.98, 0.98, 5, 5, 20},    // 1.000 / 1.000
    {"page_08", 0.92, 0.94, 8, 4, 12},    // 0.924 / 0.948 (a chord read in a time signature's digit goes)
    {"page_09", 0.87, 0.91, 8, 4, 12},    // 0.887 / 0.929
    {"page_10", 0.84, 0.85, 12, 3, 9},    // 0.841 / 0.858, SATB
    {"page_11", 0.90, 0.91, 12, 3, 9},    // 0.909 / 0.918
    {"page_12", 0.92, 0.91, 8, 4, 12},    // 0.939 / 0.924
    // Other engravers (abc_pages.txt): verovio with Leipzig and Gootville, abcm2ps.
    {"page_13", 0.97, 0.87, 2, 2, 25},    // 0.973 / 0.878, verovio, upbeat
    {"page_14", 0.89, 0.91, 5, 5, 14},    // 0.900 / 0.915, abcm2ps, 9/8
    {"page_15", 0.99, 0.99, 2, 2, 13},    // 1.000 / 1.000, verovio
    {"page_27", 0.96, 0.95, 4, 4, 25},    // 0.966 / 0.955, verovio at 14 pt, six sharps
    {"page_28", 0.46, 0.45, 6, 3, 10},    // 0.461 / 0.456, abcm2ps piano
    {"page_29", 0.99, 0.87, 3, 3, 16},    // 1.000 / 0.873, verovio, Gootville
};

// Recognises `image` into `scratch`, plays it and compares it with the page's MIDI (or `truth`):
// note_match.py's figures.
QJsonObject PageRates(const QTemporaryDir& scratch, const QString& name, const QString& image,
                      const QString& truth = {}) {
  const QString enf = scratch.filePath(name + QStringLiteral(".enf"));
  const QString ours = scratch.filePath(name + QStringLiteral(".mid"));
  const QString dump = scratch.filePath(name + QStringLiteral(".txt"));
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--score"), enf, image});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const ToolRun text = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
  EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
  QFile file(dump);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.out.toUtf8());
  file.close();
  const QString script = kPageSet + QStringLiteral("/note_match.py");
  const ToolRun midi = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {QStringLiteral("--midi"), ours, enf});
  EXPECT_EQ(midi.exitCode, 0) << midi.err.toStdString();
  const QStringList args{script, ours, truth.isEmpty() ? kPageSet + QLatin1Char('/') + name + ".mid" : truth, dump};
  const ToolRun compare = RunTool(QStringLiteral("/usr/bin/python3"), args);
  EXPECT_EQ(compare.exitCode, 0) << compare.err.toStdString();
  std::printf("%s: %s", qPrintable(QFileInfo(image).fileName()), compare.out.toLocal8Bit().constData());
  return QJsonDocument::fromJson(compare.out.toUtf8()).object();
}

double Value(const QJsonObject& r, const char* key) { return r.value(QLatin1String(key)).toDouble(); }

TEST(RecognizePageSet, NotesStavesSystemsAndMeasuresOfEveryPage) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  for (const PageSetCase& c : kPageSetCases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    const QJsonObject r = PageRates(scratch, name, kPageSet + QLatin1Char('/') + name + ".tif");
    if (::testing::Test::HasFailure()) return;
    EXPECT_GE(Value(r, "precision"), c.precision);
    EXPECT_GE(Value(r, "recall"), c.recall);
    EXPECT_EQ(r.value(QStringLiteral("staves")).toInt(), c.staves);
    EXPECT_EQ(r.value(QStringLiteral("systems")).toInt(), c.systems);
    EXPECT_GE(r.value(QStringLiteral("measures")).toInt(), c.measures);
  }
}

// The PDF that LilyPond made of a page, imported as the program imports PDF files, recognises as
// close to the page's TIFF (rendered bilevel by the interpreter it lost about a sixth of the notes).
TEST(RecognizePageSet, APdfPageReadsAsItsTiff) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString pdf = scratch.filePath(QStringLiteral("page_03.pdf"));  // its TIFF goes beside it
  ASSERT_TRUE(QFile::copy(kPageSet + QStringLiteral("/page_03.pdf"), pdf));
  const QJsonObject tiff = PageRates(scratch, QStringLiteral("page_03"), kPageSet + QStringLiteral("/page_03.tif"));
  const QJsonObject fromPdf = PageRates(scratch, QStringLiteral("page_03"), pdf);
  ASSERT_FALSE(HasFailure());
  // The PDF's own measured figures (0.9545 / 0.933, 126 of 135 notes); the TIFF reads 0.977 / 0.963
  // since open heads are measured on their full height, which the PDF's rendering does not gain from.
  EXPECT_GE(Value(fromPdf, "precision"), 0.95);
  EXPECT_GE(Value(fromPdf, "recall"), 0.93);
  EXPECT_GE(Value(fromPdf, "recall"), Value(tiff, "recall") - 0.04);
  EXPECT_EQ(fromPdf.value(QStringLiteral("measures")).toInt(), tiff.value(QStringLiteral("measures")).toInt());
}

// Pages rendered at 600 dpi from their PDFs (staff intervals of 33 and 46 pixels) are recognised
// reduced to the working resolution and read as the 300-dpi pages. Measured at full size they
// gave 0.940 / 0.926 (125 in time) and 0.858 / 0.917 (43 in time).
TEST(RecognizePageSet, A600DpiPageReadsAsAt300) {
  struct Case {
    const char* name;
    double precision, recall;  // at least
    int inTime, staves;
  };
  constexpr Case kCases[] = {
      {"page_03", 0.96, 0.95, 128, 8},  // 0.970 / 0.963, 130 in time
      {"page_12", 0.94, 0.94, 123, 8},  // 0.947 / 0.947, 125 in time
  };
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    const QJsonObject r = PageRates(scratch, name, kPageSet + QLatin1Char('/') + name + QStringLiteral("_600.tif"));
    if (HasFailure()) return;
    EXPECT_GE(Value(r, "precision"), c.precision);
    EXPECT_GE(Value(r, "recall"), c.recall);
    EXPECT_GE(r.value(QStringLiteral("in_time")).toInt(), c.inTime);
    EXPECT_EQ(r.value(QStringLiteral("staves")).toInt(), c.staves);
    EXPECT_EQ(r.value(QStringLiteral("systems")).toInt(), 4);
  }
}

// Short engraved strips (tools/recognize/crops), each showing one kind of symbol that engraved
// pages lost: the notes matched by pitch and onset as played, and how many of them in time.
struct CropCase {
  const char* name;
  double precision, recall;  // at least
  int inTime;                // matched notes whose onsets agree within a sixteenth, at least
};

// Measured figures beside each row.
constexpr CropCase kCropCases[] = {
    // Half, dotted-half and whole notes at 14 pt, on lines, in spaces and on ledger lines (the
    // hollow measured on the head's full height, across a ledger line's thickness).
    {"open_heads", 1.0, 0.84, 21},  // 1.000 / 0.846, 22 matched, 21 in time (19, 18 in time, before)
    {"flags", 1.0, 1.0, 26},        // unbeamed eighths and sixteenths at 20 pt: no flag taken for a head
    {"start_clefs", 1.0, 1.0, 20},  // alto and tenor clefs at 14 pt read as no chord (20 of 20 matched)
    // Treble clefs with an 8 under and over, a bass clef with an 8 under: every note in its octave.
    {"octave_clefs", 1.0, 1.0, 27},  // 27 of 27 matched (3 when the 8 was not read)
    // A choir in D major whose barlines stop at each staff: the key's sharps are no barline, so the
    // first measure keeps its barline; the tenor's octave clef is read too.
    {"choir_sharps", 0.96, 0.94, 49},  // 0.961 / 0.942, 49 of 52 matched and in time (31, 12 in time, before)
};

TEST(RecognizeCrops, NotesOfEachCrop) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString crops = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/crops/");
  for (const CropCase& c : kCropCases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    const QJsonObject r = PageRates(scratch, name, crops + name + ".tif", crops + name + ".mid");
    if (::testing::Test::HasFailure()) return;
    EXPECT_GE(Value(r, "precision"), c.precision);
    EXPECT_GE(Value(r, "recall"), c.recall);
    EXPECT_GE(r.value(QStringLiteral("in_time")).toInt(), c.inTime);
  }
}

}  // namespace
