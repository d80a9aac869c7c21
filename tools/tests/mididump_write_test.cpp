// mididump run as a program: what a save says, and the user's profile it leaves alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tools/tests/tool_run.h"

namespace {

QByteArray ProfileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A format-0 song whose second channel starts after the longest gap a delta time holds twice over:
// split by channel (format 1), its chunk's first gap is shortened.
QByteArray SplitGapSong() {
  const QByteArray longest("\xFF\xFF\xFF\x7F", 4);
  const QByteArray events = longest + QByteArray("\x90\x3C\x64", 3) + longest + QByteArray("\x91\x3E\x64", 3) +
                            QByteArray("\x00\xFF\x2F\x00", 4);
  QByteArray file("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
  file += QByteArray("MTrk", 4);
  for (int shift : {24, 16, 8, 0}) file += static_cast<char>((events.size() >> shift) & 0xFF);
  return file + events;
}

// The save's warning about a shortened gap reaches the user, and the file is written.
TEST(MididumpWrite, AShortenedGapIsReported) {
  QTemporaryDir dir;
  const QString in = dir.filePath("gap.mid"), out = dir.filePath("split.mid");
  ASSERT_TRUE(WriteAll(in, SplitGapSong()));
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {"--write", out, "--type", "1", in});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(out + ": 1 gap between events was longer than a MIDI file can hold")) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(out));
  const ToolRun whole = RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {"--write", out, "--type", "0", in});
  ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
  EXPECT_FALSE(whole.err.contains("warning")) << "one chunk holds the song: " << whole.err.toStdString();
}

// A tool reads the settings of the profile and never writes it, not even the folder of the MIDI
// file it opened.
TEST(MididumpWrite, TheProfileIsNeverWritten) {
  QTemporaryDir dir;
  const QString profile = dir.filePath("profile/profile.ini");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("profile")));
  const QByteArray stored = "[Settings]\nMidiFolder=/elsewhere/\n";
  ASSERT_TRUE(WriteAll(profile, stored));
  const QByteArray previous = qgetenv("ORVANTA_PROFILE");
  qputenv("ORVANTA_PROFILE", QFile::encodeName(profile));
  const QString song = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/midi_to_enf/upbeat.mid");
  const ToolRun toEnf = RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {"--to-enf", dir.filePath("upbeat.enf"), song});
  const ToolRun write = RunTool(QStringLiteral(ORVANTA_MIDIDUMP), {"--write", dir.filePath("copy.mid"), "--type", "1", song});
  qputenv("ORVANTA_PROFILE", previous);
  ASSERT_EQ(toEnf.exitCode, 0) << toEnf.err.toStdString();
  ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
  EXPECT_EQ(ProfileBytes(profile), stored);
  EXPECT_EQ(QDir(dir.filePath("profile")).entryList(QDir::Files | QDir::Hidden), QStringList{"profile.ini"});
}

}  // namespace
