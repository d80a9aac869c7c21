// mididump run as a program: the piano-roll frame with its controller view below the roll.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include "tools/tests/tool_run.h"

namespace {

// Has mididump paint a frame to a PNG and scans its pixels for the curve's colour, once per choice
// of curve, then checks that choices it does not know end with exit code 2. Both tests use the
// same song and look only at the program's results.
const QString kControllerSong = QStringLiteral(ORVANTA_SOURCE_DIR "/midi_views/tests/data/controller_song.mid");

TEST(MididumpController, TheCurveIsDrawnBelowThePianoRoll) {
  QTemporaryDir dir;
  const struct {
    const char* choice;
    int rows;  // rows of the lower part holding the graph colour, at least
  } cases[] = {{"cc:7", 3}, {"velocity", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    // Both choices write to the same path, so the exit code must be checked before the picture is
    // read.
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                              {QStringLiteral("--png"), png, QStringLiteral("--view"), QStringLiteral("pianoroll"),
                               QStringLiteral("--controller"), QString::fromLatin1(c.choice), QStringLiteral("--track"),
                               QStringLiteral("1"), QStringLiteral("--channel"), QStringLiteral("1"), kControllerSong});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage image(png);
    // No size is passed, so this is the tool's default; an unreadable PNG would give an empty size
    // and stop here.
    ASSERT_EQ(image.size(), QSize(1000, 800));
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
      bool graph = false;
      // One pixel of exactly this colour marks the row, and the scan of the row ends there.
      // Blended edge pixels do not count.
      for (int x = 0; x < image.width() && !graph; ++x) graph = image.pixelColor(x, y) == QColor(0, 0, 180);
      if (graph) {
        EXPECT_GT(y, 600) << "the curve lies in the controller view";
        ++rows;
      }
    }
    EXPECT_GE(rows, c.rows);
  }
}

TEST(MididumpController, AnUnknownCurveIsRefused) {
  QTemporaryDir dir;
  // MIDI controller numbers end at 127, so 128 is the first one out of range; "pan" is a word, not
  // a cc number.
  for (const char* choice : {"cc:128", "pan"}) {
    SCOPED_TRACE(choice);
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                              {QStringLiteral("--png"), dir.filePath(QStringLiteral("f.png")),
                               QStringLiteral("--controller"), QString::fromLatin1(choice), kControllerSong});
    EXPECT_EQ(r.exitCode, 2);
  }
}

}  // namespace
