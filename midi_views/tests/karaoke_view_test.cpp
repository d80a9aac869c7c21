// The karaoke view drawn offscreen: the bounce height and period, the current syllable under the
// ball, the widths of its syllables, the colours of sung, current and coming syllables, the hints
// and commands it answers, and the narrow clients and empty measures that must draw without fault.
#include "midi_views/karaoke_view.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <climits>

#include "midi/model/measure_map.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_doc.h"
#include "platform/docview/command_target.h"
#include "platform/ui/draw_context.h"
#include "score/model/score_store.h"

namespace {

// Fixture with a document and a karaoke view as plain members, attached to each other for the
// length of a test. The view is drawn into images and never shown.
class KaraokeViewTest : public ::testing::Test {
 protected:
  KaraokeViewTest() {
    // The document is a member and not a heap object, so it must not delete itself when its view
    // is removed.
    doc.SetAutoDelete(false);
    SetCurrentMidDoc(&doc);
    doc.AddView(&view);
    // Twenty 4/4 measures of 384 ticks.
    for (int m = 0; m < 20; ++m) Measure(m * 384, 384, 4, 2);
  }
  ~KaraokeViewTest() override {
    // Returns a reference to a global option, which the last test switches on; cleared here so
    // that it does not leak into other tests.
    KaraokeShowsDashes() = 0;
    doc.RemoveView(&view);
    SetCurrentMidDoc(nullptr);
  }
  // The power gives the beat's unit as a power of two: 2 means quarters and 3 means eighths, so 6
  // and 3 make 6/8.
  void Measure(int32_t start, int length, int beats, int power) {
    CMeasureEvent e;
    e.start = start;
    e.length = static_cast<uint16_t>(length);
    e.beats = static_cast<uint8_t>(beats);
    e.signature = static_cast<uint8_t>(power);
    // A measure already found at this tick is replaced; -1 adds a new one.
    doc.measureMap.SetAt(e, doc.measureMap.FindByTick(start) >= 0 ? doc.measureMap.FindByTick(start) : -1);
  }
  // Paints the view into an image of its size.
  QImage Paint(int width, int height) {
    view.resize(width, height);
    QImage image(width, height, QImage::Format_RGB32);
    // Starts from white, so the black found in the corner later must have been painted by the
    // view.
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawContext context(&painter, image.rect());
    view.DrawKaraoke(context, width, height);
    return image;
  }
  // The brightest pixel of a rectangle as (red, green, blue).
  static QColor Brightest(const QImage& image, const QRect& area) {
    QColor best(0, 0, 0);
    // Sung syllables may run off the left edge. Clipping keeps the pixel reads inside the image,
    // and an area fully outside gives black.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The edges of smoothed letters mix with the black ground, so the brightest pixel comes
        // closest to the true text colour.
        if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue()) best = c;
      }
    return best;
  }
  void Lyric(int track, int32_t time, const std::string& text) {
    CMetaEvent e(kMetaLyric, static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    e.set_delta(time);
    e.InsertCopyIntoTrack(doc.sequence.GetTrack(track), false, 0);
  }
  void Note(int track, int32_t on, int32_t length) {
    CNoteEvent n(true, 255);
    n.SetPitch(60);
    n.set_delta(on);
    MidiMergeRecord m;
    // Needs the track to exist, so tests call EnsureTrack first.
    m.track = doc.sequence.GetTrack(track);
    m.duration = length;
    n.MergeIntoTrack(m);
  }

  CMidDoc doc;
  CKaraokeView view;
};

TEST_F(KaraokeViewTest, BounceHeightAndPeriod) {
  const struct {
    int height, bounce;
  } heights[] = {{600, 170}, {200, 68}, {66, 1}, {64, 0}};
  // The results fit half of what the height leaves after 64, up to 170: (200 - 64) / 2 = 68, while
  // 600 would give 268 and is held at 170.
  for (const auto& h : heights) EXPECT_EQ(CKaraokeView::BounceHeight(h.height), h.bounce) << h.height;

  doc.measureMap.RemoveAll();
  Measure(0, 288, 3, 2);    // 3/4
  Measure(288, 288, 6, 3);  // 6/8
  Measure(576, 384, 0, 2);  // a measure of no beats
  const struct {
    const char* name;
    int frequency;
    int32_t time;
    double period;
  } cases[] = {
      {"3/4, quarters: once a beat", 4, 10, 96},
      {"3/4, eighths: twice a beat", 8, 10, 48},
      {"6/8, quarters: once every two eighths", 4, 300, 96},
      {"6/8, sixteenths", 16, 300, 24},
      {"no beats: no bounce", 4, 600, 0},
      {"after the last measure: the first one's", 4, 5000, 96},
  };
  // The 3/4 measure has 288 / 3 = 96 ticks a beat, so eighths bounce every 48. The 6/8 measure has
  // 288 / 6 = 48 a beat, which is already an eighth, so quarters take 96 and sixteenths 24. With
  // no beats the period is 0, as there is nothing to divide by.
  for (const auto& c : cases) {
    view.SetBallFrequency(c.frequency);
    EXPECT_DOUBLE_EQ(view.BouncePeriod(c.time), c.period) << c.name;
  }
  view.SetBallFrequency(8);
  // The result is a distance from the top, so 170 is the lowest place and 0 the highest. At
  // eighths in 3/4 a bounce lasts 48 ticks, with its top at 24.
  EXPECT_EQ(view.BallTop(0, 170), 170) << "at rest at the start of a bounce";
  EXPECT_LE(view.BallTop(24, 170), 1) << "at the top half-way";
  EXPECT_EQ(view.BallTop(48, 170), 170);
  EXPECT_EQ(view.BallTop(288 + 48, 170), 170) << "6/8, eighths: once an eighth from the measure's start";
  EXPECT_EQ(view.BallTop(600, 170), 170) << "no period: at rest";
  doc.measureMap.RemoveAll();
  Measure(0, 0, 4, 2);  // a first measure of no length
  EXPECT_DOUBLE_EQ(view.BouncePeriod(100), 0);
  EXPECT_EQ(view.BallTop(100, 170), 170);

  view.ShowPosition(10);
  Paint(400, 600);
  EXPECT_EQ(view.LastPlacement().bounce, 170);
  // The ball's centre stays a quarter of the way across, at 100 of 400, and its left edge is 16
  // pixels before that.
  EXPECT_EQ(view.LastPlacement().ballLeft, 100 - 16);
  Paint(400, 60);
  EXPECT_EQ(view.LastPlacement().bounce, -32) << "no room: no ball";
  EXPECT_EQ(view.LastPlacement().ballTop, -32);
}

TEST_F(KaraokeViewTest, TheCurrentSyllableSlidesUnderTheBall) {
  // One line of four syllables, each with its start, end and text. The empty text and the five
  // letters m are there to be compared in width.
  doc.karaokeLines = {{{0, 96, "la"}, {96, 192, ""}, {192, 384, "mmmmm"}, {384, 0, "     "}}};
  // One cursor for each line: the index of the syllable being sung.
  doc.karaokeCursors = {0};
  view.ShowPosition(0);
  Paint(800, 400);
  ASSERT_TRUE(view.WidthsValid());
  const std::vector<int32_t> widths = view.SyllableWidths()[0];
  ASSERT_EQ(widths.size(), 4u);
  EXPECT_EQ(widths[1], widths[2]) << "an empty text is five \"m\" wide";
  // The ball's left edge, 184, is where the current syllable begins its slide.
  const int ballLeft = 800 / 4 - 16;
  EXPECT_EQ(view.LastPlacement().syllableLeft[0], ballLeft) << "at its start under the ball's left edge";
  view.ShowPosition(48);
  Paint(800, 400);
  // Tick 48 is half of 0 to 96, so the text has moved left by half its own width while the ball
  // stays in place.
  EXPECT_EQ(view.LastPlacement().syllableLeft[0], ballLeft - widths[0] / 2) << "half-way: half its width left";
  view.ShowPosition(96);
  Paint(800, 400);
  EXPECT_EQ(doc.karaokeCursors[0], 1);
  // At 96 the next syllable takes over and its left edge starts under the ball again, so the line
  // moves on without a jump.
  EXPECT_EQ(view.LastPlacement().syllableLeft[0], ballLeft);

  // A new text size measures again before the next drawing.
  ASSERT_TRUE(DispatchCommand(view, 57394));  // Largest
  EXPECT_EQ(view.TextSize(), 60);
  // Changing the size only marks the widths as out of date; Paint measures them.
  EXPECT_FALSE(view.WidthsValid());
  EXPECT_EQ(UpdateCommand(view, 57394).Check(), 1);
  EXPECT_EQ(UpdateCommand(view, 57396).Check(), 0);
  Paint(800, 400);
  // Compared with the width kept from before the change, which has to grow by more than a quarter.
  EXPECT_GT(view.SyllableWidths()[0][2], widths[2] * 5 / 4);
  ASSERT_TRUE(DispatchCommand(view, 57398));  // Smallest
  Paint(800, 400);
  EXPECT_LT(view.SyllableWidths()[0][2], widths[2]);
  ASSERT_TRUE(DispatchCommand(view, 57400));  // eighth
  EXPECT_EQ(view.BallFrequency(), 8);
  EXPECT_EQ(UpdateCommand(view, 57400).Check(), 1);
}

TEST_F(KaraokeViewTest, SungCurrentAndComingSyllablesHaveTheirColours) {
  doc.karaokeLines = {{{0, 96, "HM"}, {96, 192, "WM"}, {192, 288, "MW"}, {288, 384, "HW"}}};
  doc.karaokeCursors = {0};
  // Steps through the syllables as playing would, which leaves the cursor at index 2; 240 is
  // halfway between 192 and 288.
  for (const int32_t t : {0, 96, 192, 240}) view.ShowPosition(t);  // half-way through "MW"
  ASSERT_EQ(doc.karaokeCursors[0], 2);
  const QImage image = Paint(800, 400);
  const std::vector<int32_t>& w = view.SyllableWidths()[0];
  const int left = view.LastPlacement().syllableLeft[0];
  // The top of the text, below the lowest place of the ball.
  const int top = CKaraokeView::BounceHeight(400) + 48;
  const auto area = [&](int x, int width) { return QRect(x, top, width, view.TextSize()); };
  const QColor current = Brightest(image, area(left, w[2]));
  EXPECT_EQ(current, QColor(255, 0, 0)) << "the syllable being sung is red";
  const QColor coming = Brightest(image, area(left + w[2], w[3]));
  EXPECT_EQ(coming, QColor(238, 238, 238));
  // Syllables stand edge to edge, so the one sung before starts its own width to the left of the
  // current one.
  const QColor justSung = Brightest(image, area(left - w[1], w[1]));
  const QColor sungBefore = Brightest(image, area(left - w[1] - w[0], w[0]));
  // Equal red and blue tell a grey apart from the red of the current syllable.
  EXPECT_EQ(justSung.red(), justSung.blue());
  EXPECT_GT(justSung.red(), 0);
  EXPECT_LT(justSung.red(), 238) << "sung syllables fade";
  EXPECT_LT(sungBefore.red(), justSung.red()) << "the further left, the darker";
  EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 0)) << "on black";
  // The ball a quarter of the way across, at the top half-way through a beat.
  EXPECT_LE(view.LastPlacement().ballTop, 1);
  // Pixel 200 is a quarter of 800 and 16 is half the ball's size, so this is the ball's centre.
  EXPECT_NE(image.pixelColor(200, view.LastPlacement().ballTop + 16), QColor(0, 0, 0));
}

TEST_F(KaraokeViewTest, NarrowClientsAndEmptyMeasuresDrawWithoutFault) {
  doc.karaokeLines = {{{0, 96, "one"}, {96, 192, "two"}, {192, 288, "three"}}, {}};
  // The second line is empty and has no syllable for its cursor 0 to point at.
  doc.karaokeCursors = {2, 0};
  doc.measureMap.RemoveAll();
  Measure(0, 384, 0, 2);  // no beats
  view.ShowPosition(200);
  // At width 64 the ball's left edge is 64 / 4 - 16 = 0, so these widths sit where it meets the
  // border; width 1 puts it at -16.
  for (const int width : {64, 65, 66, 67, 1}) {
    SCOPED_TRACE(width);
    const QImage image = Paint(width, 300);
    EXPECT_EQ(view.LastPlacement().ballTop, view.LastPlacement().bounce) << "no period: the ball at rest";
    EXPECT_EQ(view.LastPlacement().syllableLeft[1], INT_MIN) << "an empty line is not drawn";
  }
  // A line the widths do not cover ends its drawing; the next drawing measures them again.
  doc.karaokeLines.push_back({{0, 0, "new"}});
  Paint(400, 300);
  EXPECT_EQ(view.LastPlacement().syllableLeft.size(), 3u);
  EXPECT_EQ(view.LastPlacement().syllableLeft[2], INT_MIN);
  doc.NotifyViews(nullptr, kHintKaraokeLines, nullptr);
  // The hint marks the widths as out of date, and the next Paint measures all three lines.
  EXPECT_FALSE(view.WidthsValid());
  Paint(400, 300);
  EXPECT_NE(view.LastPlacement().syllableLeft[2], INT_MIN);
}

TEST_F(KaraokeViewTest, PositionsHintsAndTheDashesOption) {
  doc.sequence.EnsureTrack(true, 1, false, false);
  Lyric(1, 0, "Hap");
  Note(1, 0, 96);
  Lyric(1, 96, "py ");
  Note(1, 96, 96);
  // Only has to differ from null, so that the document counts as linked; it points at no real
  // score and must not be used as one.
  ScoreStore* linked = reinterpret_cast<ScoreStore*>(&doc);  // linked to a score, never reached
  doc.scoreLink.store = linked;
  doc.scoreLink.synced = 1;
  doc.BuildKaraokeLines();
  EXPECT_EQ(doc.scoreLink.synced, 1) << "building the lines is no edit of the song";
  ASSERT_EQ(doc.karaokeLines.size(), 1u);
  EXPECT_EQ(doc.karaokeLines[0][0].text, "Hap");

  CMidiUpdateHint position;
  // The hint carries the time in its track field.
  position.track = 100;
  doc.NotifyViews(nullptr, kHintPosition, &position);
  // Tick 100 falls in the second syllable, so one hint moves both the view's time and the
  // document's cursor.
  EXPECT_EQ(view.CurrentTime(), 100);
  EXPECT_EQ(doc.karaokeCursors[0], 1);
  position.track = INT_MAX;  // stopped: back to the start
  doc.NotifyViews(nullptr, kHintPosition, &position);
  EXPECT_EQ(view.CurrentTime(), 0);
  EXPECT_EQ(doc.karaokeCursors[0], 0);

  EXPECT_EQ(UpdateCommand(view, 57402).Check(), 0);
  ASSERT_TRUE(DispatchCommand(view, 57402));
  EXPECT_EQ(KaraokeShowsDashes(), 1);
  EXPECT_EQ(UpdateCommand(view, 57402).Check(), 1);
  // The next syllable, "py ", continues the word, so the first one gets a hyphen.
  EXPECT_EQ(doc.karaokeLines[0][0].text, "Hap-") << "the lines are built again";
  EXPECT_EQ(doc.scoreLink.synced, 1);
  EXPECT_EQ(UpdateCommand(view, 32890).Enabled(), false) << "Convert MIDI to ENF has no handler here";
  // Cleared before the document is destroyed, so that nothing there can follow the false pointer.
  doc.scoreLink.store = nullptr;
}

}  // namespace
