// The fixture score's second system opens with its barline, clef and key and then a start repeat.
// Played by `enfdump --midi` and read back by midi_notes.py (python3-mido): measure 4 follows
// measure 3 without a silent bar, and every note sounded is ended once.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <utility>
#include <vector>

#include "tools/tests/tool_run.h"

namespace {

TEST(RepeatPlayback, AStartRepeatAfterTheOpeningSignsAddsNoSilentBarAndEveryNoteEnds) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString mid = scratch.filePath("fixture.mid");
  const ToolRun played = RunTool(QStringLiteral(ORVANTA_ENFDUMP),
                                 {"--midi", mid, QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf")},
                                 120000);
  ASSERT_EQ(played.exitCode, 0) << played.err.toStdString();
  const ToolRun read =
      RunTool("/usr/bin/python3", {QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/midi_notes.py"), mid}, 60000);
  ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
  int division = 0;
  std::vector<std::pair<int, int>> notes;  // start, end
  QStringList unmatched;
  for (const QString& line : read.out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(' ');
    if (f[0] == "division") division = f[1].toInt();
    else if (f[0] == "unmatched") unmatched << line;
    else if (f.size() == 4) notes.emplace_back(f[0].toInt(), f[1].toInt());
  }
  // Every note-on has its note-off, also where the repeat turns back and where it goes on to the
  // second ending (the note-offs at those measures' starts close notes of the measures before them).
  EXPECT_TRUE(unmatched.isEmpty()) << unmatched.join('\n').toStdString();
  ASSERT_GT(division, 0);
  ASSERT_GT(notes.size(), 30u);
  // Measures 1-3 hold four quarters each: measure 4's triplet starts at 12 quarters.
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const auto& n) { return n.first == 12 * division; }));
  // No silence of a quarter or more: the score's only rests are an eighth and a quarter under a
  // sounding staff.
  std::sort(notes.begin(), notes.end());
  int reached = notes.front().second;
  for (const auto& [start, end] : notes) {
    EXPECT_LT(start - reached, division) << "silence from tick " << reached << " to " << start;
    reached = std::max(reached, end);
  }
}

}  // namespace
