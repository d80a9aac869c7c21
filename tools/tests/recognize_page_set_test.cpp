// The recognition page set end to end: every engraved page recognised by `recognize --score`,
// played by `enfdump --midi` and compared with LilyPond's MIDI of the same music by note_match.py
// (notes matched by pitch and onset in beats), with the staves, systems and measures found.
// The thresholds stand just under the figures measured when the set was made.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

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
    {"page_01", 0.97, 0.99, 5, 5, 20},    // 0.975 / 1.000 (0.924 / 0.948 with a sixteenth chord's flat and natural lost; 0.896 / 0.896 with a stem read as a barline)
    {"page_02", 0.98, 0.94, 5, 5, 20},    // 1.000 / 0.961
    {"page_03", 0.97, 0.96, 8, 4, 12},    // 0.977 / 0.963
    {"page_04", 0.99, 0.97, 8, 4, 12},    // 0.991 / 0.973 (no naturals or notes read as treble clef changes)
    {"page_05", 0.97, 0.97, 12, 3, 9},    // 0.975 / 0.975, SATB (no key sharp taken for a barline)
    {"page_06", 0.99, 0.97, 5, 5, 20},    // 1.000 / 0.978 (0.989 / 0.967 with a 3 across staff lines unread)
    {"page_07", 0.98, 0.98, 5, 5, 20},    // 1.000 / 1.000
    {"page_08", 0.97, 0.99, 8, 4, 12},    // 0.980 / 1.000 (a chord read in a time signature's digit goes)
    // page_09: 0.902 / 0.945 before its flags crossing a staff line were followed past the line.
    // 0.947 / 0.976 while the flag tracer took a run ending a pixel past the stem for the flag.
    {"page_09", 0.96, 1.0, 8, 4, 12},     // 0.969 / 1.000 (0.887 / 0.929 with the key read as one sharp)
    {"page_10", 0.96, 0.99, 12, 3, 9},    // 0.964 / 0.992, SATB (0.853 / 0.871 with triplets across staff lines unread)
    {"page_11", 0.93, 0.94, 12, 3, 9},    // 0.931 / 0.946 (0.909 / 0.918 with a second flag lost)
    {"page_12", 0.97, 0.969, 8, 4, 12},   // 0.977 / 0.970 (0.962 / 0.962 with a down stem's flag read as a flat on the next head; 0.955 / 0.955 with a natural's stroke read as a flat before a whole note; 0.932 / 0.932 with no accidental read before one)
    // Other engravers (abc_pages.txt): verovio with Leipzig and Gootville, abcm2ps.
    // page_13, redrawn with its chords' written lengths (verovio had drawn every chord as a
    // sixteenth): 0.973 / 0.878, 25 measures and 20 notes in time before; a beamed stem read as a
    // barline had made a 25th measure. Its short last system, three measures left of the page's
    // middle, was not found: 2 systems, 22 measures, 1.000 / 0.805 and 66 notes in time (58
    // before its triplets under sloped beams were read); 78 in time since it is.
    {"page_13", 0.99, 0.98, 3, 3, 25},    // 1.000 / 0.988, verovio, upbeat (0.970 / 0.781 before the triplets)
    {"page_14", 1.0, 1.0, 5, 5, 14},      // 1.000 / 1.000, abcm2ps, 9/8 (0.900 / 0.915 with 9/8 unread; 1.000 / 0.983 with a wide-holed whole note lost)
    {"page_15", 0.99, 0.99, 2, 2, 13},    // 1.000 / 1.000, verovio
    {"page_27", 1.0, 1.0, 4, 4, 25},      // 1.000 / 1.000, verovio at 14 pt, six sharps (0.989 recall while a bar ended a whole unit before its barline)
    // page_28: 0.944 / 0.933 while a ledger line crossing a stem was taken for a flag.
    {"page_28", 1.0, 1.0, 6, 3, 10},      // 1.000 / 1.000, abcm2ps piano (0.899 / 0.889 before; 0.461 / 0.456 with its treble clefs read as alto; 1.000 / 0.989 with a wide-holed whole note lost)
    // page_29: a beamed stem read as a barline made a 16th measure; the page has 15 (its upbeat and
    // 14 more): 1.000 / 0.873 and 35 in time before, 45 now.
    // 1.000 / 0.905 before the slit's pointed end, running into the stem's edge, counted as hollow.
    {"page_29", 1.0, 1.0, 3, 3, 15},      // 1.000 / 1.000, verovio, Gootville (0.889 before; 0.873 with its slanted half heads lost)
};

// A page or crop to recognise: its name in the scratch folder, its image, and the MIDI file of its
// music (empty: the page set's NAME.mid).
struct RatesJob {
  QString name, image, truth;
};

// Recognises each job's image into `scratch`, plays the scores (one run of enfdump for all of them)
// and compares each with its MIDI: note_match.py's figures, in the jobs' order. With `counts`, each
// score's staves, systems and measures as well (one more run of enfdump each, which the crops,
// holding a staff or two, do without).
std::vector<QJsonObject> RatesOfEach(const QTemporaryDir& scratch, const std::vector<RatesJob>& jobs,
                                     bool counts = true) {
  QStringList pairs{QStringLiteral("--midi-each")};
  for (const RatesJob& job : jobs) {
    const QString enf = scratch.filePath(job.name + QStringLiteral(".enf"));
    const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE), {QStringLiteral("--score"), enf, job.image});
    EXPECT_EQ(run.exitCode, 0) << job.name.toStdString() << ": " << run.err.toStdString();
    pairs << scratch.filePath(job.name + QStringLiteral(".mid")) << enf;
  }
  const ToolRun midi = RunTool(QStringLiteral(ORVANTA_ENFDUMP), pairs, 600000);
  EXPECT_EQ(midi.exitCode, 0) << midi.err.toStdString();
  const QString script = kPageSet + QStringLiteral("/note_match.py");
  std::vector<QJsonObject> rates;
  for (const RatesJob& job : jobs) {
    const QString enf = scratch.filePath(job.name + QStringLiteral(".enf"));
    QStringList args{script, scratch.filePath(job.name + QStringLiteral(".mid")),
                     job.truth.isEmpty() ? kPageSet + QLatin1Char('/') + job.name + ".mid" : job.truth};
    if (counts) {
      const QString dump = scratch.filePath(job.name + QStringLiteral(".txt"));
      const ToolRun text = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
      EXPECT_EQ(text.exitCode, 0) << job.name.toStdString() << ": " << text.err.toStdString();
      QFile file(dump);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text.out.toUtf8());
      file.close();
      args << dump;
    }
    const ToolRun compare = RunTool(QStringLiteral("/usr/bin/python3"), args);
    EXPECT_EQ(compare.exitCode, 0) << job.name.toStdString() << ": " << compare.err.toStdString();
    std::printf("%s: %s", qPrintable(QFileInfo(job.image).fileName()), compare.out.toLocal8Bit().constData());
    rates.push_back(QJsonDocument::fromJson(compare.out.toUtf8()).object());
  }
  return rates;
}

// One page's figures (RatesOfEach).
QJsonObject PageRates(const QTemporaryDir& scratch, const QString& name, const QString& image) {
  return RatesOfEach(scratch, {{name, image, {}}}).front();
}

double Value(const QJsonObject& r, const char* key) { return r.value(QLatin1String(key)).toDouble(); }

TEST(RecognizePageSet, NotesStavesSystemsAndMeasuresOfEveryPage) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  std::vector<RatesJob> jobs;
  for (const PageSetCase& c : kPageSetCases) {
    const QString name = QString::fromLatin1(c.name);
    jobs.push_back({name, kPageSet + QLatin1Char('/') + name + ".tif", {}});
  }
  const std::vector<QJsonObject> rates = RatesOfEach(scratch, jobs);
  if (::testing::Test::HasFailure()) return;
  for (size_t i = 0; i < rates.size(); ++i) {
    const PageSetCase& c = kPageSetCases[i];
    const QJsonObject& r = rates[i];
    SCOPED_TRACE(c.name);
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
  // The PDF's own measured figures (0.962 / 0.941, 127 of 135 notes); the TIFF reads 0.977 / 0.963
  // since open heads are measured on their full height, which the PDF's rendering does not gain from.
  EXPECT_GE(Value(fromPdf, "precision"), 0.96);
  EXPECT_GE(Value(fromPdf, "recall"), 0.94);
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
      {"page_03", 0.98, 0.97, 132, 8},  // 0.985 / 0.978, 132 in time
      {"page_12", 0.96, 0.97, 129, 8},  // 0.970 / 0.977, 129 in time (126 with no accidental before a whole note)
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

// Engraved strips (tools/recognize/crops, make_crops.py) whose layout lost time or a system: the
// systems found and the notes on time as played, repeats and all.
TEST(RecognizeLayouts, ShortMeasuresRepeatsAndLastSystems) {
  struct Case {
    const char* name;
    int systems;
    double precision, recall;  // at least
    int onTime;                // closer than half a sixteenth, at least
  };
  // Measured figures beside each row.
  constexpr Case kCases[] = {
      // A 6/8 tune with an eighth upbeat, a five-eighth measure at a double repeat and the eighth
      // pickup after it, by LilyPond and abcm2ps: each repeat returns to its section's first
      // measure and no measure plays twice a pass, so every note is matched. Locked to the time
      // signature (the design's), the short measures after the upbeat last a whole 6/8: the notes
      // after the first one are late, on time only up to it.
      {"repeat_jig_pickups", 2, 1.0, 1.0, 30},        // 1.000 / 1.000 (0.851 / 0.851 before)
      {"repeat_jig_pickups_abc", 2, 0.98, 0.98, 30},  // 0.982 / 0.982 (0.842 / 0.842 before)
      // LilyPond's last system of one measure, 290 pixels long: found (2 systems and 19 of 20
      // notes before).
      {"last_system_one_measure", 3, 1.0, 1.0, 20},
  };
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString crops = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/crops/");
  std::vector<RatesJob> jobs;
  for (const Case& c : kCases) {
    const QString name = QString::fromLatin1(c.name);
    jobs.push_back({name, crops + name + ".tif", crops + name + ".mid"});
  }
  const std::vector<QJsonObject> rates = RatesOfEach(scratch, jobs);
  if (::testing::Test::HasFailure()) return;
  for (size_t i = 0; i < rates.size(); ++i) {
    const Case& c = kCases[i];
    const QJsonObject& r = rates[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.value(QStringLiteral("systems")).toInt(), c.systems);
    EXPECT_GE(Value(r, "precision"), c.precision);
    EXPECT_GE(Value(r, "recall"), c.recall);
    EXPECT_GE(r.value(QStringLiteral("on_time")).toInt(), c.onTime);
  }
}

// Short engraved strips (tools/recognize/crops), each showing one kind of symbol that engraved
// pages lost: the notes matched by pitch and onset as played, and how many of them in time.
struct CropCase {
  const char* name;
  double precision, recall;  // at least
  int inTime;                // matched notes whose onsets agree within a sixteenth, at least
  int onTime = 0;            // ... closer than half a sixteenth, at least
};

// Measured figures beside each row.
constexpr CropCase kCropCases[] = {
    // Half, dotted-half and whole notes at 14 pt, on lines, in spaces and on ledger lines (the
    // hollow measured on the head's full height, across a ledger line's thickness).
    {"open_heads", 1.0, 0.84, 21},  // 1.000 / 0.846, 22 matched, 21 in time (19, 18 in time, before)
    {"flags", 1.0, 1.0, 26},        // unbeamed eighths and sixteenths at 20 pt: no flag taken for a head
    // Unbeamed stems down at 22 pt, quarters and chords beside flagged notes: no head right of the
    // stem counted as a flag.
    {"stem_down_flags", 1.0, 1.0, 34},  // 34 of 34 matched and in time (31 in time, before)
    // E major at 22 pt, chords whose naturals follow a barline: no key cancellation read there, so the
    // notes after them keep the key's sharps; each of a chord's naturals in its column, also in
    // front of a head left of the stem.
    {"chord_naturals", 1.0, 1.0, 32},  // 32 of 32 in time (26 matched, before; 30 with the key only)
    // Whole notes at 18 pt, alone and stacked, in spaces and on ledger lines. The two lone notes on
    // one ledger line are still lost (read as words by the text recognition and wiped).
    {"whole_notes", 1.0, 0.93, 29},  // 1.000 / 0.935, 29 of 31 (28 before: a on two ledger lines)
    {"start_clefs", 1.0, 1.0, 20},  // alto and tenor clefs at 14 pt read as no chord (20 of 20 matched)
    // Treble clefs with an 8 under and over, a bass clef with an 8 under: every note in its octave.
    {"octave_clefs", 1.0, 1.0, 27},  // 27 of 27 matched (3 when the 8 was not read)
    // A choir in D major whose barlines stop at each staff: the key's sharps are no barline, so the
    // first measure keeps its barline; the tenor's octave clef is read too.
    // (No head right of a down stem taken for a flag since: 52 of 52, 49 before.)
    {"choir_sharps", 1.0, 1.0, 52},  // 1.000 / 1.000, 52 of 52 matched and in time (31, 12 in time, before)
    // Numeric time signatures of other engravers, cut from page-set pages (cut_crops.py): two or
    // three measures after abcm2ps's 9/8 and 6/8 and verovio's 9/8 (Bravura), whose later notes are
    // in time only when the signature is read.
    {"time_abc_9_8", 1.0, 1.0, 8},  // 8 of 8 matched and in time (6, 1 in time, before)
    {"time_abc_6_8", 1.0, 1.0, 11},  // 11 of 11 (9, 0 in time, before)
    {"time_vrv_9_8", 1.0, 1.0, 9},   // 9 of 9 (7, 1 in time, before)
    // abcm2ps's 9/8 on the copy turned 0.7 degrees, two systems: the road turns the page back by
    // shears, whose steps in the staff lines cross the digits; the 8 is read, so the measures keep
    // their length.
    {"time_rot_9_8", 1.0, 1.0, 25},  // 25 of 25 in time (23 with the eighth rest under a flag's box; 0.885 / 0.920,
                                     // 1 in time, before)
    // abcm2ps's 6/8 before an upbeat: the lower digit's left stroke and bowl are no half note, so
    // the upbeat keeps its length and the measures after it their time.
    {"time_abc_6_8_upbeat", 1.0, 1.0, 25},  // 25 of 25 in time (26 found, 0 in time, before)
    // abcm2ps's dotted quarter on a stem down at 200 dpi: the pixel a staff line leaves beside the
    // stem is no flag, so the first measure keeps its length.
    {"flags_200_dotted", 1.0, 1.0, 11},  // 11 of 11 in time (1 in time, before)
    // abcm2ps's chord of three half notes on one stem: no treble clef change, so the chord and the
    // measures after it keep their notes and pitches.
    {"clef_abc_open_chord", 0.97, 0.89, 41},  // 0.977 / 0.896, 43 matched, 41 in time (32, before)
    // abcm2ps's triplet of eighths on stems down, its 3 below a sloped beam: the triplet is read,
    // so its notes and the measure's next ones keep their time.
    {"triplet_abc_sloped_beam", 1.0, 1.0, 33},  // 1.000 / 1.000, 33 in time (32 matched and 30 in time before the thin 3s were kept; 23, before)
    // The same system with impulse noise, whose thin 3s hold two pixels a column in their lower
    // hooks: both triplets of the second measure are read. The first measure's half note in the
    // bass is still lost.
    {"triplet_abc_noise_thin_3", 0.92, 0.88, 23},  // 0.923 / 0.889, 23 in time (0.885 / 0.852, 16, before)
    // The same system blurred, whose 3s kept only their right strokes, split where the middle bar
    // meets them: all three triplets are read, also the 3 under a steep beam whose empty row lies
    // below the search window's middle. Two naturals are still missed (a B and an E play flat).
    {"triplet_abc_blur_worn_3", 0.88, 0.88, 24, 24},  // 0.889 / 0.889, 24 in time and on time (0.778 / 0.778, 14, 12, before; 18, 17 with the 3 under the steep beam unread)
    // abcm2ps's piano systems blurred, whose larger 3s lost their top hook and the stroke into
    // their foot: the four triplets of the upbeat and five measures are read.
    {"triplet_abc_blur_piano", 1.0, 1.0, 54, 54},  // 54 of 54 in time and on time (0.944 / 0.944, 46, 44, before)
    // abcm2ps's heads on ledger lines at 14 pt, two with a flat or natural close before them: each
    // head on its ledger line, not in the space beyond it, so the accidentals fall on their notes.
    {"heads_abc_ledger_lines", 1.0, 1.0, 49},  // 49 of 49 in time (44 matched, 42 in time, before)
    // abcm2ps's piano staves, whose clefs follow the system's opening barline closely: the treble
    // clef is no alto clef.
    {"clefs_abc_piano", 1.0, 0.9, 10},  // 1.000 / 0.909, 10 of 11 in time (6 matched, before)
    // abcm2ps's choir staves, whose bracket stands before the opening barline: the inner staff's
    // treble clef is no alto clef, so its notes keep their pitches.
    {"clefs_abc_bracket", 1.0, 1.0, 24},  // 24 of 24 in time (16, before)
    // The same on the copies turned 0.7 degrees and blurred, where the barline or bracket leaves a
    // fringe column before the lines: the treble clefs are no alto clefs, and six sharps follow.
    {"clefs_abc_bracket_rot", 0.87, 0.87, 13},  // 0.875 / 0.875, 14 matched, 13 in time (6, 3, before)
    {"clefs_abc_bracket_blur", 1.0, 1.0, 24},   // 24 of 24 in time (16, before)
    // verovio's Gootville half notes, whose hollow is a slanted slit: the heads on their stems are
    // read as open heads, so the notes after them keep their time.
    // Re-cut from the redrawn page 31, whose chords now have their written lengths (the first cut
    // held them drawn as sixteenths: 1.000 / 0.769, 10 of 13 in time).
    {"open_heads_gootville", 1.0, 1.0, 13},  // 13 of 13 in time (7, 2 in time, with the heads lost)
    // The same heads left of stems up, below the staff and on ledger lines, whose slit runs into the
    // stem's edge at its upper end (the D#4 of a chord's sharp is still read as D4).
    {"open_heads_gootville_below", 0.98, 0.98, 50},  // 0.980 / 0.980, 50 of 51 in time (34, 0.978 / 0.863, before)
    // LilyPond's key signatures at the start of a system (cut_crops.py; their keys are checked by
    // KeySignaturesAtStaffStarts). Nearly every note here carries its own accidental, so
    // the figures barely move with the key.
    {"key_ly_a_major", 1.0, 1.0, 8},         // 8 of 8
    {"key_ly_a_major_92", 0.85, 1.0, 6},     // 0.857 / 1.000, 6 of 6 (a tie's end read as a note)
    {"key_ly_d_bass", 0.66, 0.66, 3},        // 0.667 / 0.667, 4 of 6 matched, 3 in time
    {"key_ly_six_sharps", 0.81, 0.86, 13},   // 0.813 / 0.867, 13 of 15 (12 before)
    // LilyPond's sixteenth chord on a stem down whose flag stands just before a quarter's head:
    // the stem and flag are no flat, so that E and the measure's later E keep their pitch. (The
    // chord's top head, C on a ledger line, is lost since; the D of the treble's chord was before.)
    {"flat_ly_flag_before_head", 1.0, 0.92, 26},  // 1.000 / 0.929, 26 of 28 in time (0.926 / 0.893, 25, before)
    // abcm2ps's six sharps blurred (KeySignaturesAtStaffStarts): the later sharps' letters keep
    // their sharps.
    {"key_abc_blur_later_sharp", 1.0, 1.0, 16},  // 16 of 16 in time (0.625 / 0.625, 10, before)
    // Beamed stems that cross a whole lone staff from a head just beyond an outer line are no
    // barlines (cut_crops.py). The open repeat at each crop's end plays its later measures twice,
    // which the precision counts against it.
    {"stem_ly_head_below", 0.70, 1.0, 17},  // 0.708 / 1.000, 17 of 17 in time (15 before)
    // (The sixteenths' second beam, which a staff line thickens, is found beyond the line's edge
    // since: 13 of 13 on time, 10 before.)
    {"stem_ly_head_above", 0.65, 1.0, 13, 13},  // 0.650 / 1.000, 13 of 13 on time (3 in time before)
    // LilyPond's flags that cross a staff line at 16 pt: the upbeat's eighth, whose flag rises
    // across the bottom line, is no quarter, so the measure after it keeps its time.
    // (The ces16 after the d4 is still lost: the quarter after it takes its flags for a flat.)
    {"flag_ly_across_line", 1.0, 0.85, 6},  // 1.000 / 0.857, 6 of 7 in time (2 before)
    // LilyPond's beam of eighths on stems down at 14 pt that runs just below the bottom staff line
    // (cut_crops.py): the line is no second beam, so the chords stay eighths and the notes after
    // them on their beats.
    {"beam_ly_along_line", 1.0, 1.0, 29, 29},  // 29 of 29 on time (22 on time, before)
    // abcm2ps's quarter rest, whose thin top slants smoothly into its body, is no stem: the bass
    // note after it keeps its beat (cut_crops.py).
    {"rest_abc_quarter", 1.0, 0.72, 8},  // 1.000 / 0.727, 8 of 11 in time (7, precision 0.875, before)
    // abcm2ps's dotted quarters on stems up from heads two ledger lines below the staff: the ledger
    // line crossing the stem's free part is no flag, so the measure keeps its length.
    {"flag_abc_ledger_lines", 1.0, 0.98, 52},  // 1.000 / 0.981, 52 of 53 in time (37, before)
    // verovio's staves on blurred copies, whose 1-px staff lines the blur washed away between the
    // 2-px ones that stayed (cut_crops.py): each staff is found with its lost lines in place.
    {"staff_vrv_blur_two_lost", 1.0, 0.94, 47},  // 1.000 / 0.942, 47 of 52 in time (no staff, before)
    {"staff_vrv_blur_one_lost", 1.0, 1.0, 13},   // 13 of 13 in time (no staff, before)
    // A short last staff that kept two of its lines (the third and fourth): it is found, and its
    // bass clef reads as such. Cut from a later system, the crop plays without its 9/8, so few
    // notes are in time; the pitches tell.
    {"staff_vrv_blur_short_pair", 0.89, 0.89, 7},  // 0.895 / 0.895, 34 of 38 matched (no staff, before)
    // verovio's tenor staff at 200 dpi, whose bottom line the scan lost: the staff reaches its
    // start, and its lines lie where its barlines end (not a line higher).
    {"staff_vrv_200_bottom_lost", 1.0, 0.94, 15},  // 1.000 / 0.947, 18 matched, 15 in time (none, before)
    // The same page's first two systems: the second staff, with ink a line above its four lines
    // and its bottom line lost, lies where its barlines end, not a line higher.
    {"staff_vrv_200_weak_top", 1.0, 0.95, 38},  // 1.000 / 0.955, 38 of 44 in time (0.658 / 0.568, 16 in time, before)
    // verovio's noisy bass staff, whose thin middle line noise broke one pixel right of a stem: the
    // edge smoothing keeps the gap one pixel wide, so the first beamed eighth keeps its head and
    // the notes after it their beats.
    {"noise_vrv_line_gap", 1.0, 1.0, 9},  // 9 of 9 in time (0.125 / 0.111, 1 in time, before)
    // LilyPond's triplet whose 3 stands on the top staff line: the triplet plays as one, and the
    // notes after it in time.
    {"triplet_ly_on_line", 0.96, 0.96, 25},  // 0.962 / 0.962, 25 in time (0.731 / 0.731, 11 in time, before)
    // verovio's unbeamed sixteenths on stems down, whose upper flag joins the stem right above the
    // lower one: two flags, so the measures after them keep their beats.
    {"flags_vrv_sixteenths_down", 0.98, 0.98, 82},  // 0.988 / 0.988, 82 in time (0.940 / 0.940, 72 in time, before)
    // 200 dpi copies (cut_crops.py): LilyPond's 6/8 whose lower 8 read as a half note, and
    // abcm2ps's piano staves of four flats with 1-px flat stems.
    {"time_ly_200_6_8", 0.81, 0.69, 8},     // 0.818 / 0.692, 8 in time (0.750 / 0.692, none in time, before)
    // The same system's down beams whose left ends lie on the bottom line: the line above the beam
    // is no second beam, so the triplet under it and the eighths before keep their time; and the
    // bass staff's Eb2 half note on its ledger line, whose trial window the gap between the modelled
    // staff line and the ledger line found made 6 rows tall, is read.
    {"key_abc_200_flats", 1.0, 0.96, 32},  // 1.000 / 0.970, 32 in time (1.000 / 0.939, 29, without the Eb2; 0.933 / 0.848, 26, with lines read as beams; 0.767 / 0.697, 22 in time, before)
    // LilyPond's sixteenths under stems down, a staff line lying on the first beam's top edge: the
    // second beam beyond the line is found, so the notes after them keep their onsets. (The crop's
    // repeat sign plays its last measure twice: the precision stays low.)
    {"beams_ly_line_on_beam", 0.71, 1.0, 10, 10},  // 0.714 / 1.000, 10 in time, 10 on time (7 on time before)
    // verovio's pages at 200 dpi (cut_crops.py): a barline one pixel wide is kept, so the measures
    // after it keep their time; a stem from a head on the top line to a beam is no barline.
    {"barline_vrv_200_one_pixel", 1.0, 0.92, 35},  // 1.000 / 0.921, 35 of 38 in time (0.914 / 0.842, 15 in time, before)
    {"stem_vrv_200_head_on_line", 1.0, 0.96, 32},  // 1.000 / 0.970, 32 of 33 in time (0.939, 29 in time, before)
    // verovio's eighth at 200 dpi before a flat whose stem ends in the space beside the head
    // (cut_crops.py): the stem's end joins a stroke and is no dot, so the measure keeps its length.
    {"dot_vrv_200_flat_stem", 1.0, 1.0, 26, 26},  // 26 of 26 on time (25 before: the last note a sixteenth late)
    // A sixteenth rest opening a measure before a beamed chord whose stem runs down past it
    // (cut_crops.py): the rest keeps a column of its own, so the measure keeps its sixteenth.
    {"rest_vrv_before_chord", 1.0, 1.0, 36, 36},  // 36 of 36 on time (27 before: 8 a sixteenth early)
    // abcm2ps's eighth rests on the blurred copy, where the gap between each rest's head and the
    // staff line below it filled in: the head stops at the line and the stem climbs past it, so
    // the rests keep their beats and the notes after them their time.
    {"rest_abc_blur_eighths", 0.89, 0.87, 41, 33},  // 0.894 / 0.875, 41 in time, 33 on time (37, 29, before)
    // verovio's two eighth rests opening a measure, whose thin stems join their heads' tails in a row
    // only a little wider, at 200 dpi and on the blurred copy (cut_crops.py): each stem stops at the
    // head, so the rests keep their beats and the four notes after them their time.
    {"rest_vrv_200_eighths", 1.0, 1.0, 17, 17},   // 17 of 17 on time (13 before)
    {"rest_vrv_blur_eighths", 1.0, 1.0, 17, 17},  // 17 of 17 on time (13 before)
    // LilyPond at 200 dpi (cut_crops.py): heads under the treble staff, beside the line that runs on
    // past their tapering edge, are kept, so the measures after them keep their time; and heads
    // hanging a row low under a ledger line (B3, A3 of the first ending) are found.
    {"heads_ly_200_under_staff", 0.82, 0.80, 61, 59},  // 0.821 / 0.802, 61 in time, 59 on time (0.815 / 0.767, 59, 56
                                                       // before; 0.785 / 0.721, 48 in time, before the edge column)
    // ... and no head taken for one there where it is only the lower half of a head on a ledger
    // line (cut_crops.py: two E2 read as D2), nor a head taken to a false stem along its edge in
    // a noisy copy (a D4 whose chord went with it).
    {"heads_ly_200_on_ledger", 1.0, 0.93, 30},       // 1.000 / 0.938, 30 in time (0.938 / 0.938 with the D2)
    {"heads_ly_noise_false_stem", 0.98, 0.95, 102},  // 0.981 / 0.953, 102 in time (0.952 / 0.925, 98, before the
                                                     // flag tracer left line pieces; 0.942 / 0.916, 97, with it taken)
    // A flat before a whole note (verovio, 16 pt, E major): the note plays F flat, not the key's F sharp.
    // The sixteenths on stems up closing two measures a third of a space before the barline are
    // kept (the bar scanned up to the barline's edge).
    {"whole_vrv_flat", 1.0, 1.0, 59, 55},  // 59 of 59 in time, 55 on time (57, 53, with the two lost)
    // The same systems at 200 dpi (cut_crops.py): those sixteenths kept, and the sharp before the
    // second, whose left stroke breaks a row short of its upper bar, read as a sharp.
    {"sharp_vrv_200_broken_stroke", 1.0, 1.0, 59, 49},  // 59 of 59 in time (57, 48 on time, before)
    // verovio's upbeat (Gootville, 6/8) whose eighth's flag curves up to the barline, cut with
    // convert from a page made by make_abc_set.py outside the page set (seed 7001): the eighth's
    // stem and flag are no flat of the sixteenth after the barline, so the upbeat keeps its eighth
    // and the two measures after it their time.
    {"upbeat_vrv_flag_at_barline", 1.0, 1.0, 11, 11},  // 11 of 11 on time (0.800 / 0.727, 2 in time, before)
    // abcm2ps's choir cut from the turned copy as the road turns it back by shears: the upbeat's
    // eighth, whose stem steps two columns past its edge beside the flag, keeps its flag.
    {"flag_abc_rot_stem_step", 0.87, 0.87, 21},  // 0.875 / 0.875, 21 in time (0.792 / 0.792, 18 in time, before)
    // A waltz in F whose 3/4 is not printed (LilyPond, 20 pt): the page takes the 3/4 its measures
    // add up to, so no measure is padded to 4/4.
    {"meter_unprinted", 1.0, 1.0, 19, 19},  // 19 of 19 on time (5 before)
};

TEST(RecognizeCrops, NotesOfEachCrop) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString crops = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/crops/");
  std::vector<RatesJob> jobs;
  for (const CropCase& c : kCropCases) {
    const QString name = QString::fromLatin1(c.name);
    jobs.push_back({name, crops + name + ".tif", crops + name + ".mid"});
  }
  const std::vector<QJsonObject> rates = RatesOfEach(scratch, jobs, false);
  if (::testing::Test::HasFailure()) return;
  for (size_t i = 0; i < rates.size(); ++i) {
    const CropCase& c = kCropCases[i];
    const QJsonObject& r = rates[i];
    SCOPED_TRACE(c.name);
    EXPECT_GE(Value(r, "precision"), c.precision);
    EXPECT_GE(Value(r, "recall"), c.recall);
    EXPECT_GE(r.value(QStringLiteral("in_time")).toInt(), c.inTime);
    EXPECT_GE(r.value(QStringLiteral("on_time")).toInt(), c.onTime);
  }
}

// The start signs of each staff of a crop (tools/recognize/crops/NAME.tif) as the localizer
// records them; empty when the tool fails.
QJsonArray CropStartSigns(const char* name) {
  const QString crops = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/crops/");
  const ToolRun run = RunTool(QStringLiteral(ORVANTA_RECOGNIZE),
                              {QStringLiteral("--localizer-json"), crops + QLatin1String(name) + ".tif"});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  return QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("start_signs")).toArray();
}

// The time signature read at the start of each crop of another engraver's numeric signature
// (cut_crops.py), as the localizer records it: upper x 256 + lower.
TEST(RecognizeCrops, NumericTimeSignaturesOfOtherEngravers) {
  const struct {
    const char* name;
    int upper, lower;
  } kCases[] = {
      {"time_abc_9_8", 9, 8},  // nothing before (the 9 read as 3, the 8 as nothing)
      {"time_abc_6_8", 6, 8},  // nothing before (the 6 read as 4, the 8 as nothing)
      {"time_vrv_9_8", 9, 8},  // 3/8 before
      {"time_rot_6_8", 6, 8},  // turned 0.7 degrees, 14 pt: nothing before
      // verovio at 200 dpi, cut from the first staff of fresh pages made by the page set's script
      // (seed 7001): Gootville with one sharp, nothing before (its 9 taken for a second sharp);
      // Bravura in a tenor clef with two sharps, 3/8 before (its 9 read as 3).
      {"time_vrv_200_9_8", 9, 8},
      {"time_vrv_200_9_8_bravura", 9, 8},
      // abcm2ps's 6/8 after five flats on a blurred copy of a fresh page (seed 7001): the hook
      // meets the loop and the rectangle keeps a row of the line's fringe, so the hole between
      // the column peaks fell short of a share of the rectangle's height; 4/8 before.
      {"time_abc_blur_6_8", 6, 8},
      // abcm2ps's 3/4 after three sharps, 18 pt, cut from a choir page made by make_abc_set.py
      // outside the page set: the 3 (thin arcs, no ball ends) and the 4 start their tall strokes
      // at their right, so the pair had been cut to its right halves; nothing before.
      {"time_abc_3_4", 3, 4},
      // No signature: verovio's 9/8 page turned 0.7 degrees (made the same way), a system whose
      // first chord of three heads follows the key; read once more from its first column, as
      // the 3/4 above, it read as 3/4 unless one number had read at first.
      {"time_vrv_rot_chord", 0, 0},
      // Strips of make_time_digits.py (seed 139), varied as a hand or a worn plate might draw them:
      // abcm2ps's 5/4 slanted at 200 dpi and LilyPond's 4/4 in light strokes, whose 5 and 4 no
      // digit rule names, read from their shapes (nothing before); Bravura's 12/8 slanted with a
      // brush, whose 12 the staff start's second reading finds, stays 12/8 (8/8 with the shapes
      // asked first).
      {"time_abc_slant_5_4", 5, 4},
      {"time_ly_light_4_4", 4, 4},
      {"time_vrv_brush_slant_12_8", 12, 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const QJsonArray starts = CropStartSigns(c.name);
    ASSERT_EQ(starts.size(), 1);
    const int time = starts[0].toObject().value(QStringLiteral("time")).toInt();
    EXPECT_EQ(time >> 8, c.upper);
    EXPECT_EQ(time & 0xFF, c.lower);
  }
}

// The start clefs of a crop's staves, read through `--localizer-json`.
TEST(RecognizeCrops, StartClefsCloseToTheOpeningBarline) {
  const struct {
    const char* name;
    std::vector<int> clefs;  // per staff
  } kCases[] = {
      {"clefs_abc_piano", {1, 2}},         // treble and bass ({4, 2}, alto and bass, before)
      {"clefs_abc_bracket", {1, 1, 5, 2}},  // treble, treble, tenor, bass ({1, 4, 5, 2} before)
      {"clefs_abc_bracket_rot", {1, 1, 5, 2}},   // turned: {4, 4, 5, 2} before
      {"clefs_abc_bracket_blur", {1, 1, 5, 2}},  // blurred: {1, 4, 5, 2} before
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> clefs;
    for (const QJsonValue& s : CropStartSigns(c.name)) clefs.push_back(s.toObject().value(QStringLiteral("clef")).toInt());
    EXPECT_EQ(clefs, c.clefs);
  }
}

// Tenor clefs of verovio pages turned 0.7 degrees (cut from pages made by make_abc_set.py outside the
// page set): the staff lines step a row inside the clef's box, and the piece of line after the lower
// curve had been taken for the curve's edge (C 0.61-0.66 against treble 0.66).
TEST(RecognizeCrops, StartCClefsOnTurnedPages) {
  const struct {
    const char* name;
    std::vector<int> clefs;  // per staff
  } kCases[] = {
      {"clefs_vrv_tenor_rot", {5, 5}},             // Gootville: {5, 1} before
      {"clefs_vrv_tenor_rot_bravura", {5, 5, 5}},  // Bravura: {5, 1, 1} before
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> clefs;
    for (const QJsonValue& s : CropStartSigns(c.name)) clefs.push_back(s.toObject().value(QStringLiteral("clef")).toInt());
    EXPECT_EQ(clefs, c.clefs);
  }
}

// Start clefs followed by a key signature of many flats: the start clef's box reaches into the key,
// whose flats must not be taken for a clef. The crop is the first three systems' starts of a fresh
// verovio page (Gootville, seed 7002) in its blurred copy: an alto clef and six flats each.
TEST(RecognizeCrops, StartClefsBeforeKeysOfFlats) {
  const struct {
    const char* name;
    std::vector<int> clefs;  // per staff
    std::vector<int> keys;   // per staff
  } kCases[] = {
      // Before: a flat merged with the next flat's stem where the box cut them read as a treble
      // clef on every staff ({1, 1, 1}), and no key was read ({0, 0, 0}).
      {"clefs_vrv_alto_flats_blur", {4, 4, 4}, {0x206, 0x206, 0x206}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> clefs, keys;
    for (const QJsonValue& s : CropStartSigns(c.name)) {
      clefs.push_back(s.toObject().value(QStringLiteral("clef")).toInt());
      keys.push_back(s.toObject().value(QStringLiteral("key")).toInt());
    }
    EXPECT_EQ(clefs, c.clefs);
    EXPECT_EQ(keys, c.keys);
  }
}

// The key read at the start of each staff of key signature crops (cut_crops.py), as the localizer
// records it: the count of accidentals | 0x100 for sharps, | 0x200 for flats.
TEST(RecognizeCrops, KeySignaturesAtStaffStarts) {
  const struct {
    const char* name;
    std::vector<int> keys;  // per staff
  } kCases[] = {
      {"key_ly_a_major", {0x103, 0x103}},     // staff height 66: one sharp each before
      {"key_ly_a_major_92", {0x103, 0x103}},  // staff height 92: the treble staff one sharp before
      {"key_ly_d_bass", {0x102}},             // 14 pt bass clef: no key before
      {"key_ly_six_sharps", {0x106, 0x106, 0x106, 0x106}},  // the upper two three sharps before
      {"key_abc_200_flats", {0x204, 0x204}},  // abcm2ps at 200 dpi, flats on 1-px stems: two each before
      {"key_vrv_blur_flats", {0x206}},        // verovio blurred, the fourth flat's stem lost: three before
      {"key_abc_blur_sharps", {0x106}},       // abcm2ps blurred, sharps running into each other: one before
      // The same keys in a treble, treble, alto and bass staff, one half of a later sharp stopped
      // after its left stroke: four, six, two and four sharps before.
      {"key_abc_blur_later_sharp", {0x106, 0x106, 0x106, 0x106}},
      // A stroke through the staff left of the second sharp's left stroke (the first sharp's,
      // blurred), blurred and at 200 dpi: one sharp each before.
      {"key_abc_blur_bass_sharps", {0x106}},
      {"key_abc_200_tenor", {0x102}},
      // verovio's six flats cut from the turned copy as the road turns it back by shears, whose
      // 1-px stems step a column sideways: the first staff three flats before.
      {"key_vrv_rot_flats", {0x206, 0x206}},
      {"key_ly_200_a_major", {0x103, 0x103}},  // LilyPond at 200 dpi: the bass staff (clef dots) none before
      {"key_ly_200_d_bass", {0x102}},           // 200 dpi, 14 pt bass clef: none before
      {"key_abc_200_bass", {0x102}},            // abcm2ps's bass staff at 200 dpi: none before
      {"time_vrv_200_9_8", {0x101}},            // verovio at 200 dpi, the 9 of 9/8 after it: two before
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> keys;
    for (const auto& start : CropStartSigns(c.name))
      keys.push_back(start.toObject().value(QStringLiteral("key")).toInt());
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
