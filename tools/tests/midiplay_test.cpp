// midiplay run as a program: songs render through the built-in synthesizer to WAV files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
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

// A format 0 song of `notes` eighth notes at 120 beats a minute, each ending before the next.
QByteArray EighthNotes(int notes) {
  QByteArray track;
  for (int i = 0; i < notes; ++i) {
    const char key = char(60 + i % 12);
    track.append(QByteArray::fromRawData("\x00\x90", 2)).append(key).append(char(100));
    track.append(QByteArray::fromRawData("\x81\x70\x80", 3)).append(key).append(char(0));  // 240 ticks
  }
  track.append(QByteArray::fromRawData("\x00\xFF\x2F\x00", 4));
  QByteArray smf = QByteArray::fromRawData("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk", 18);
  for (int shift = 24; shift >= 0; shift -= 8) smf.append(char((track.size() >> shift) & 0xFF));
  return smf + track;
}

struct Rendering {
  std::vector<int> left;
  long long deliveries = -1;
};

Rendering RenderNotes(const QTemporaryDir& dir, int notes) {
  const QString mid = dir.filePath(QStringLiteral("notes%1.mid").arg(notes));
  const QString wav = dir.filePath(QStringLiteral("notes%1.wav").arg(notes));
  QFile f(mid);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(EighthNotes(notes));
  f.close();
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANTA_MIDIPLAY_DELIVERIES"), QStringLiteral("1"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(ORVANTA_MIDIPLAY), {QStringLiteral("--wav"), wav, mid});
  Rendering r;
  EXPECT_TRUE(process.waitForFinished(300000));
  EXPECT_EQ(process.exitCode(), 0);
  for (const QByteArray& line : process.readAllStandardError().split('\n'))
    if (line.startsWith("deliveries ")) r.deliveries = line.mid(11).toLongLong();
  r.left = ReadWavLeft(wav);
  return r;
}

// The messages the player posts while rendering grow with the song, never with its square; and a
// song's audio does not depend on what follows it.
TEST(Midiplay, RenderingDeliversInProportionToTheSongsLength) {
  QTemporaryDir dir;
  const Rendering shortSong = RenderNotes(dir, 40);  // 10 s
  const Rendering longSong = RenderNotes(dir, 160);
  ASSERT_GT(shortSong.deliveries, 0);
  EXPECT_LE(longSong.deliveries, 5 * shortSong.deliveries);
  EXPECT_GE(longSong.deliveries, 3 * shortSong.deliveries);
  // The first 39 notes sound alike in both.
  const size_t shared = size_t(39 * 0.25 * kRate);
  ASSERT_GE(shortSong.left.size(), shared);
  ASSERT_GE(longSong.left.size(), shared);
  EXPECT_TRUE(std::equal(shortSong.left.begin(), shortSong.left.begin() + long(shared), longSong.left.begin()));
}

// A tiny file can describe days of music: the render stops at the limit, says so and leaves an
// earlier file of that name as it was.
TEST(Midiplay, SongLongerThanTheLimitIsRefused) {
  QTemporaryDir dir;
  const QString song = dir.filePath(QStringLiteral("long.mid"));
  // One note held for 16,383 quarters of 16.7 s each: 76 hours.
  const char bytes[] = "MThd\0\0\0\6\0\0\0\1\0\1"
                       "MTrk\0\0\0\x14"
                       "\0\xFF\x51\x03\xFF\xFF\xFF"
                       "\0\x90\x3C\x40"
                       "\xFF\x7F\x80\x3C\0"
                       "\0\xFF\x2F\0";
  QFile f(song);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes, sizeof bytes - 1);
  f.close();
  const QString wav = dir.filePath(QStringLiteral("out.wav"));
  QFile old(wav);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  const ToolRun refused = RunMidiplay({QStringLiteral("--wav"), wav, QStringLiteral("--max-seconds"), QStringLiteral("2"), song});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("the song plays longer than 2 s; not rendered"))) << refused.err.toStdString();
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("old"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no work file is left";
}

TEST(Midiplay, ListNamesTheSynthesizerFirst) {
  const ToolRun r = RunMidiplay({QStringLiteral("--list")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("Outputs:\n  0 MIDI Mapper\n"))) << r.out.toStdString();
}

}  // namespace
