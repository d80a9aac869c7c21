// mididump run as a program: the karaoke view of the LilyPond song painted at a tick.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include "tools/tests/tool_run.h"

namespace {

const QString kSong = QStringLiteral(ORVANTA_SOURCE_DIR "/midi_views/tests/data/karaoke_song.mid");

// How many pixels of the picture have exactly the colour.
int Count(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

TEST(MididumpKaraoke, TheSongIsPaintedWithTheBallAndTheSungSyllable) {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("karaoke.png"));
  // Tick 1900 lies in "lit" of "little" (384 ticks a quarter, 96 a minute).
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                            {QStringLiteral("--png"), png, QStringLiteral("--view"), QStringLiteral("karaoke"),
                             QStringLiteral("--time"), QStringLiteral("1900"), QStringLiteral("--width"),
                             QStringLiteral("640"), QStringLiteral("--height"), QStringLiteral("400"), kSong});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QImage image(png);
  ASSERT_EQ(image.size(), QSize(640, 400));
  EXPECT_GT(Count(image, QColor(255, 0, 0)), 20) << "the red syllable";
  EXPECT_GT(Count(image, QColor(238, 238, 238)), 100) << "the coming words";
  // The ball a quarter of the way across, above the words.
  int ball = 0;
  for (int y = 0; y < 210; ++y) {
    const QColor c = image.pixelColor(160, y);
    ball += c.red() > 100 && c.green() > 80 && c.blue() < c.green() / 2;
  }
  EXPECT_GT(ball, 10);
}

TEST(MididumpKaraoke, AKaraokePictureNeedsItsTick) {
  QTemporaryDir dir;
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_MIDIDUMP),
                            {QStringLiteral("--png"), dir.filePath(QStringLiteral("k.png")), QStringLiteral("--view"),
                             QStringLiteral("karaoke"), kSong});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("--view karaoke --time TICK"))) << r.err.toStdString();
}

}  // namespace
