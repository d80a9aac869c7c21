// MIDI to score: every note of the score plays the MIDI file's pitch on a melodic channel. Chromatic
// lines in every key signature from seven flats to seven sharps, format 0 and 1, with and without
// drums between the notes, detached and legato (midi_spelling_cases.py writes them with python3-mido),
// converted by mididump --to-enf, rendered back by enfdump --midi-each, and compared note by note (a
// melody that plays on the drum channel counts as lost).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tools/tests/tool_run.h"

namespace {

const QString kCases = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/midi_spelling_cases.py");

TEST(MidiToEnfSpelling, EveryNotePlaysTheFilesPitch) {
  QTemporaryDir dir;
  const ToolRun written = RunTool(QStringLiteral("/usr/bin/python3"), {kCases, QStringLiteral("write"), dir.path()});
  ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
  const QStringList names = written.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(names.size(), 22);  // the eight shapes in E flat, one shape in turn for the 14 other keys
  QStringList toRender{QStringLiteral("--midi-each")};
  for (const QString& name : names) {
    const ToolRun convert = RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                                    {QStringLiteral("--to-enf"), dir.filePath(name + ".enf"), dir.filePath(name + ".mid")});
    ASSERT_EQ(convert.exitCode, 0) << name.toStdString() << ": " << convert.err.toStdString();
    toRender << dir.filePath(name + ".out.mid") << dir.filePath(name + ".enf");
  }
  const ToolRun render = RunTool(QStringLiteral(ORVANTA_ENFDUMP), toRender);
  ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
  for (const QString& name : names) {
    const ToolRun compare = RunTool(QStringLiteral("/usr/bin/python3"), {kCases, QStringLiteral("compare"), dir.filePath(name + ".mid"),
                                                                         dir.filePath(name + ".out.mid")});
    EXPECT_EQ(compare.exitCode, 0) << name.toStdString() << ": " << compare.out.toStdString() << compare.err.toStdString();
  }
}

}  // namespace
