// mididump --to-enf run as a program: small MIDI files (mido-made, one LilyPond-made) converted into
// scores, the scores rendered back by `enfdump --midi`, and the notes per staff, the tempi and the
// time signatures compared with the source by midi_to_enf_cases.py (python3-mido); refusals end
// with the message and a non-zero exit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <iterator>

#include "tools/tests/tool_run.h"

namespace {

const QString kToEnfData = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/midi_to_enf/");
const QString kToEnfCompare = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/midi_to_enf_cases.py");

struct RoundTrip {
  const char* file;
  QStringList options;
  const char* counts;  // what mididump prints
};

TEST(MidiToEnfRoundTrip, ConvertedScoresPlayTheSourceNotes) {
  const RoundTrip cases[] = {
      {"melody", {}, "staves 1\npages 1\nsystems 1\nmeasures 2\nnotes 7\n"},
      {"piano", {}, "staves 2\npages 1\nsystems 1\nmeasures 2\nnotes 11\n"},  // a bass note over the barline
      {"meters", {}, nullptr},                                               // 3/4, 6/8 and a tempo change
      {"flat_key", {}, nullptr},
      {"sharp_key", {}, nullptr},
      {"triplets", {"--note-on", "5"}, nullptr},
      {"channels", {"--by-channel"}, "staves 2\npages 1\nsystems 1\nmeasures 1\nnotes 3\n"},
      {"two_voices", {}, nullptr},  // LilyPond-made
      // One staff and one system a page: the first page's staff distances divide by nothing.
      {"melody", {"--systems-per-page", "1", "--measures-per-system", "1"},
       "staves 1\npages 2\nsystems 2\nmeasures 2\nnotes 7\n"},
  };
  QTemporaryDir dir;
  // Each case's score and its song in a folder of its own (N/FILE.enf, N/FILE.out.mid), the songs
  // rendered in one run.
  auto file = [&dir, &cases](size_t n, const char* suffix) {
    return dir.filePath(QString::number(n) + QLatin1Char('/') + QLatin1String(cases[n].file) + QLatin1String(suffix));
  };
  QStringList toRender{QStringLiteral("--midi-each")};
  for (size_t n = 0; n < std::size(cases); ++n) {
    const RoundTrip& c = cases[n];
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QString::number(n)));
    const ToolRun convert =
        RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                QStringList{QStringLiteral("--to-enf"), file(n, ".enf")} + c.options + QStringList{kToEnfData + c.file + ".mid"});
    ASSERT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    if (c.counts) {
      EXPECT_EQ(convert.out.toStdString(), c.counts);
    }
    toRender << file(n, ".out.mid") << file(n, ".enf");
  }
  const ToolRun render = RunTool(QStringLiteral(ORVANTA_ENFDUMP), toRender);
  ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
  for (size_t n = 0; n < std::size(cases); ++n) {
    const RoundTrip& c = cases[n];
    SCOPED_TRACE(c.file);
    QStringList args{kToEnfCompare, QStringLiteral("compare"), kToEnfData + c.file + ".mid", file(n, ".out.mid")};
    if (c.options.contains(QStringLiteral("--by-channel"))) args << QStringLiteral("--by-channel");
    const ToolRun compare = RunTool(QStringLiteral("/usr/bin/python3"), args);
    EXPECT_EQ(compare.exitCode, 0) << compare.out.toStdString() << compare.err.toStdString();
  }
}

TEST(MidiToEnfRoundTrip, LyricsReachTheScore) {
  QTemporaryDir dir;
  auto convert = [&dir](const char* name) {
    const QString enf = dir.filePath(QString::fromLatin1(name) + ".enf");
    EXPECT_EQ(RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {QStringLiteral("--to-enf"), enf, kToEnfData + name + ".mid"}).exitCode, 0);
    QFile file(enf);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray melody = convert("melody"), piano = convert("piano");
  EXPECT_TRUE(melody.contains("Ky") && melody.contains("eleis")) << "the two syllables are stored with their chords";
  EXPECT_FALSE(piano.contains("eleis")) << "a song without words has none";
}

// A track of drums and melody keeps its melody; an upbeat completed by the last measure shows the
// full measure's signature once; the system opens with a barline and the song ends with a final one.
TEST(MidiToEnfRoundTrip, DrumsUpbeatAndFinalBarline) {
  QTemporaryDir dir;
  const QString mixed = dir.filePath(QStringLiteral("mixed.enf"));
  const ToolRun drums =
      RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {QStringLiteral("--to-enf"), mixed, kToEnfData + "drums_and_melody.mid"});
  ASSERT_EQ(drums.exitCode, 0) << drums.err.toStdString();
  EXPECT_TRUE(drums.out.contains("notes 2\n")) << drums.out.toStdString();

  const QString upbeat = dir.filePath(QStringLiteral("upbeat.enf"));
  ASSERT_EQ(RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {QStringLiteral("--to-enf"), upbeat, kToEnfData + "upbeat.mid"})
                .exitCode,
            0);
  const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {upbeat});
  ASSERT_EQ(dump.exitCode, 0);
  QStringList signatures, barlines;
  for (const QString& line : dump.out.split('\n')) {
    if (line.contains(" tmsg ")) signatures << line.section(")", 1).trimmed();
    if (line.contains(" barl ")) barlines << line.section("+22=", 1).section(' ', 0, 0);
  }
  EXPECT_EQ(signatures, QStringList{QStringLiteral("+16=72 +18=4 +19=4")}) << dump.out.toStdString();
  EXPECT_EQ(barlines, (QStringList{"129", "129", "129", "132"})) << "the system's opening barline, single ones, the final one";
}

// Every staff of every system opens with its key signature: a two-track song in G, two measures a
// system (the second system's lower staff had none).
TEST(MidiToEnfRoundTrip, EveryStaffOfEverySystemShowsItsKey) {
  QTemporaryDir dir;
  const QString enf = dir.filePath(QStringLiteral("song.enf"));
  ASSERT_EQ(RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                    {QStringLiteral("--to-enf"), enf, QStringLiteral("--measures-per-system"), QStringLiteral("2"),
                     QStringLiteral(ORVANTA_SOURCE_DIR "/midi/model/tests/data/lilypond_song.mid")})
                .exitCode,
            0);
  const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
  ASSERT_EQ(dump.exitCode, 0);
  QStringList staves;  // "system/staff" of each staff, with " key" when it holds a key signature
  QString system;
  for (const QString& line : dump.out.split('\n')) {
    const QString t = line.trimmed();
    if (t.startsWith("system ")) system = t.section(' ', 1, 1);
    else if (t.startsWith("staff ")) staves << system + '/' + t.section(' ', 1, 1);
    else if (t.contains(" kysg ") && !staves.isEmpty() && !staves.back().endsWith(" key")) staves.back() += " key";
  }
  EXPECT_EQ(staves, (QStringList{"0/0 key", "0/1 key", "1/0 key", "1/1 key"})) << dump.out.toStdString();
}

// The first page's system starts lower than the next pages' (the title's room).
TEST(MidiToEnfRoundTrip, SystemTops) {
  QTemporaryDir dir;
  const QString enf = dir.filePath(QStringLiteral("tops.enf"));
  ASSERT_EQ(RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {QStringLiteral("--to-enf"), enf, QStringLiteral("--systems-per-page"),
                                                      QStringLiteral("1"), QStringLiteral("--measures-per-system"),
                                                      QStringLiteral("1"), kToEnfData + "melody.mid"})
                .exitCode,
            0);
  const ToolRun dump = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {enf});
  QStringList tops;
  for (const QString& line : dump.out.split('\n'))
    if (line.trimmed().startsWith("rect (")) tops << line.section(',', 1, 1);
  EXPECT_EQ(tops, (QStringList{"500", "300"})) << dump.out.toStdString();
}

TEST(MidiToEnfRoundTrip, RefusalsSayWhy) {
  struct Refusal {
    const char* file;
    QStringList options;
    const char* message;
  } cases[] = {
      {"empty", {}, "Nothing to convert. MIDI file is empty."},
      {"drums", {}, "This appears to be a drum pattern."},
      {"two_channels", {"--voices", "1"}, "You selected Single Voice on a file that appears to contain more than one voice"},
      {"piano", {"--voices", "5"}, "usage"},
  };
  QTemporaryDir dir;
  for (const Refusal& c : cases) {
    const QString enf = dir.filePath(QStringLiteral("refused.enf"));
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                              QStringList{QStringLiteral("--to-enf"), enf} + c.options + QStringList{kToEnfData + c.file + ".mid"});
    EXPECT_NE(r.exitCode, 0) << c.file;
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << c.file << ": " << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(enf)) << c.file;
  }
}

}  // namespace
