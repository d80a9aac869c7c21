// The karaoke view: while a song plays a ball bounces on the beat a quarter of the way across, and
// under it every karaoke line of the document (one per track with lyrics) slides to the left so
// that the syllable being sung passes under the ball: that one red, the coming ones light grey,
// the sung ones fading to black towards the left edge. It draws in pixels, on black, without the
// family's mapping, keyboard strip, scroll bars or mouse editing; a position only stores the time,
// moves the document's karaoke cursors on and asks for a repaint.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "midi_views/mid_view.h"

class DcFont;

class CKaraokeView : public CMidView {
  Q_OBJECT

 public:
  static constexpr int kBallSize = 32;
  static constexpr int kMaxBounce = 170;
  static constexpr int kDefaultTextSize = 40;
  static constexpr int kDefaultBallFrequency = 4;

  explicit CKaraokeView(QWidget* parent = nullptr);

  // The play position in ticks; INT_MAX (none) puts the karaoke cursors back to the start and
  // shows tick 0.
  void ShowPosition(int32_t time) override;
  int32_t CurrentTime() const { return currentTime_; }
  // 20, 30, 40, 50 or 60 pixels; the syllables are measured again before the next drawing.
  void SetTextSize(int size);
  int TextSize() const { return textSize_; }
  // Bounces per whole note: 4, 8 or 16.
  void SetBallFrequency(int frequency);
  int BallFrequency() const { return ballFrequency_; }

  // The height of the bounce for a client height: half of it less the ball, at most 170; below 1
  // there is no ball.
  static int BounceHeight(int clientHeight);
  // The ticks of one bounce at a time: a beat of the measure holding it divided by the ball's
  // frequency in the time signature's note value; 0 when the measure has no length or beats.
  double BouncePeriod(int32_t time);
  // The ball's top for a time and bounce height: at rest (the bounce height) at the start of each
  // bounce, at the top of the view half-way; always at rest without a bounce period.
  int BallTop(int32_t time, int bounce);

  // Draws the view for its current time into a context over `width` x `height` pixels.
  void DrawKaraoke(DrawContext& context, int width, int height);

  // What the last drawing placed: the bounce height, the ball's left and top (none: top -32), and
  // each line's left edge of its current syllable (INT_MIN for a line not drawn).
  struct Placement {
    int bounce = 0, ballLeft = 0, ballTop = 0;
    std::vector<int> syllableLeft;
  };
  const Placement& LastPlacement() const { return placed_; }
  // The pixel widths of each line's syllables, measured at the last drawing; valid until the text
  // size, the dashes option or the lines change.
  const std::vector<std::vector<int32_t>>& SyllableWidths() const { return widths_; }
  bool WidthsValid() const { return widthsValid_; }

  void OnInitialUpdate() override {}
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void RegisterKaraokeCommands();
  void MeasureWidths(const DcFont& font, const CMidDoc& doc);
  // One line with its current syllable under the ball; that syllable's left edge.
  int DrawLine(DrawContext& context, const KaraokeLine& line, const std::vector<int32_t>& widths, int cursor,
               int top, int ballLeft, int width);

  int32_t currentTime_ = 0;
  int cachedMeasure_ = 0;
  bool widthsValid_ = false;
  std::vector<std::vector<int32_t>> widths_;
  int textSize_ = kDefaultTextSize;
  int ballFrequency_ = kDefaultBallFrequency;
  QImage ball_;
  Placement placed_;
};
