// midiplay run as a program: songs render through the built-in synthesizer to WAV files.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/bytes.h"
#include "tools/tests/tool_run.h"

namespace {

ToolRun RunMidiplay(const QStringList& args) { return RunTool(QStringLiteral(ORVANTA_MIDIPLAY), args); }

// The left channel of a 44.1 kHz 16-bit stereo WAV file; empty when it is not one.
std::vector<int> ReadWavLeft(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 8) != "WAVEfmt ") return {};
  std::vector<int> left;
  for (qsizetype i = 44; i + 3 < b.size(); i += 4)
    left.push_back(GetLE16s(b.constData(), size_t(i)));
  return left;
}

constexpr double kRate = 44100.0;

// Renders a song of the MIDI folders' test data; the left channel, empty on failure.
std::vector<int> Render(const QTemporaryDir& dir, const char* song) {
  const QString wav = dir.filePath(QStringLiteral("out.wav"));
  const ToolRun r = RunMidiplay({QStringLiteral("--wav"), wav, QStringLiteral(ORVANTA_MIDI_DATA "/") + QLatin1String(song)});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("peak"))) << r.out.toStdString();
  return r.exitCode == 0 ? ReadWavLeft(wav) : std::vector<int>{};
}

TEST(Midiplay, DrumHitsSoundAtTheirTimesUnderTwoTempos) {
  QTemporaryDir dir;
  const std::vector<int> left = Render(dir, "engine/tests/data/drum_hits.mid");
  ASSERT_FALSE(left.empty());
  // mido's onset times of the note-ons.
  QFile expected(QStringLiteral(ORVANTA_MIDI_DATA "/engine/tests/data/drum_hits.txt"));
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  std::vector<double> onsets;
  for (const QByteArray& line : expected.readAll().split('\n')) {
    double s;
    unsigned m;
    if (std::sscanf(line.constData(), "%lf %x", &s, &m) == 2 && (m & 0xF0) == 0x90) onsets.push_back(s);
  }
  ASSERT_EQ(onsets.size(), 8u);
  for (double e : onsets) {
    SCOPED_TRACE(e);
    // The onset: the first sample well above what sounded just before the expected time.
    const long at = std::lround(e * kRate);
    int before = 0;
    for (long i = std::max(0L, at - long(0.006 * kRate)); i < at - long(0.003 * kRate); ++i)
      before = std::max(before, std::abs(left[i]));
    long found = -1;
    for (long i = at - long(0.003 * kRate); i < at + long(0.010 * kRate) && i < long(left.size()); ++i)
      if (i >= 0 && std::abs(left[i]) > 2 * before + 400) {
        found = i;
        break;
      }
    ASSERT_GE(found, 0);
    EXPECT_NEAR(found / kRate, e, 0.002);
  }
  // The song's length (its last note-off at 2.9 s) and the release tail after it.
  EXPECT_GT(left.size() / kRate, 2.9);
  EXPECT_LT(left.size() / kRate, 2.9 + 5.0);
}

TEST(Midiplay, LilyPondPieceIsNotSilent) {
  QTemporaryDir dir;
  int peak = 0, loud = 0;
  for (int s : Render(dir, "model/tests/data/lilypond_song.mid")) {
    peak = std::max(peak, std::abs(s));
    loud += std::abs(s) > 1000;
  }
  EXPECT_GT(peak, 3000);
  EXPECT_GT(loud, 44100 / 10);
}

TEST(Midiplay, RefusedFileAndBadArgumentsFail) {
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.mid"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("hello, this is text");
  f.close();
  const QString wav = dir.filePath(QStringLiteral("out.wav"));
  const ToolRun refused = RunMidiplay({QStringLiteral("--wav"), wav, bad});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("This is not MIDI file"))) << refused.err.toStdString();
  EXPECT_FALSE(QFile::exists(wav));
  EXPECT_NE(RunMidiplay({QStringLiteral("--wav")}).exitCode, 0);
}

TEST(Midiplay, ListNamesTheSynthesizerFirst) {
  const ToolRun r = RunMidiplay({QStringLiteral("--list")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("Outputs:\n  0 MIDI Mapper\n"))) << r.out.toStdString();
}

}  // namespace
