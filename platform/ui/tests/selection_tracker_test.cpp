/*
 * Checks a tracker that lets the pointer create, move and resize a rectangle. Tables of cases
 * cover the hit test and the drag modes, each with a fresh tracker taken through Begin and Move;
 * further tests follow a drag to End, which sorts the corners and tells whether anything was
 * selected. The drawing tests paint on small images and read single pixels, each painter in its
 * own block so that painting has ended before the image is examined.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/ui/selection_tracker.h"

namespace {

// A point and the part of the rectangle it should hit.
struct TrackerHitCase {
  RECT rect;
  int x, y;
  int expected;
};

// Each side can be grabbed from 16 pixels outside it to 16 inside: for the left side at 100, x =
// 84 to 115 hits it, 116 is inside and 83 is outside. Where two such bands cross, the point
// belongs to the corner.
TEST(SelectionTracker, HitTestFindsEveryHandle) {
  const RECT r{100, 100, 200, 200};  // inner rectangle 116..184
  // In the 31 pixel wide rectangle x = 115 lies in the bands of both sides, and the right one
  // wins; in the low one the bottom wins in the same way. The all-zero rectangle cannot be hit,
  // not even at its own point.
  const TrackerHitCase cases[] = {
      {r, 116, 150, SelectionTracker::kInside},       // exactly 16 inside the left side
      {r, 115, 150, SelectionTracker::kLeft},         // one further out
      {r, 183, 183, SelectionTracker::kInside},
      {r, 184, 150, SelectionTracker::kRight},
      {r, 150, 110, SelectionTracker::kTop},
      {r, 150, 190, SelectionTracker::kBottom},
      {r, 105, 105, SelectionTracker::kTopLeft},
      {r, 195, 195, SelectionTracker::kBottomRight},
      {r, 195, 105, SelectionTracker::kTopRight},
      {r, 105, 195, SelectionTracker::kBottomLeft},
      {r, 84, 150, SelectionTracker::kLeft},          // 16 outside still grabs
      {r, 83, 150, SelectionTracker::kOutside},
      {r, 150, 216, SelectionTracker::kOutside},
      {RECT{0, 0, 0, 0}, 0, 0, SelectionTracker::kOutside},
      // Under 32 pixels there is no inside.
      {RECT{100, 100, 131, 200}, 115, 150, SelectionTracker::kRight},
      {RECT{100, 100, 131, 200}, 116, 150, SelectionTracker::kRight},
      {RECT{100, 100, 200, 131}, 150, 115, SelectionTracker::kBottom},
  };
  for (const TrackerHitCase& c : cases) {
    SelectionTracker tracker;
    tracker.SetRect(c.rect);
    EXPECT_EQ(tracker.HitTest(c.x, c.y), c.expected) << c.x << "," << c.y << " in " << c.rect.left << "," << c.rect.top
                                                     << "," << c.rect.right << "," << c.rect.bottom;
  }
}

// A drag mode and the rectangle it should leave after one movement.
struct TrackerMoveCase {
  int code;
  RECT expected;  // after Begin at (120, 130) and Move to (150, 170)
};

// The pointer moves by (30, 40). Inside shifts the whole rectangle by that much, 100 to 130 and
// 100 to 140, while a side or corner jumps to the pointer itself: the left side becomes 150, not
// 130. The modes for a new rectangle drop the old one and span from the Begin point to the
// pointer. Code 12 also collapses to the Begin point, but Move leaves it there.
TEST(SelectionTracker, EveryModeAppliesThePosition) {
  const TrackerMoveCase cases[] = {
      {SelectionTracker::kInside, {130, 140, 230, 240}},
      {SelectionTracker::kLeft, {150, 100, 200, 200}},
      {SelectionTracker::kRight, {100, 100, 150, 200}},
      {SelectionTracker::kTop, {100, 170, 200, 200}},
      {SelectionTracker::kBottom, {100, 100, 200, 170}},
      {SelectionTracker::kTopLeft, {150, 170, 200, 200}},
      {SelectionTracker::kBottomRight, {100, 100, 150, 170}},
      {SelectionTracker::kTopRight, {100, 170, 150, 200}},
      {SelectionTracker::kBottomLeft, {150, 100, 200, 170}},
      {SelectionTracker::kOutside, {120, 130, 150, 170}},
      {SelectionTracker::kNewRect, {120, 130, 150, 170}},
      {SelectionTracker::kSegment, {120, 130, 150, 170}},
      {12, {120, 130, 120, 130}},
  };
  for (const TrackerMoveCase& c : cases) {
    SelectionTracker tracker;
    tracker.SetRect({100, 100, 200, 200});
    const int mode = tracker.Begin(120, 130, nullptr, c.code, 77);
    // Code 0 is the one that is replaced: the new rectangle is dragged by its bottom right corner.
    EXPECT_EQ(mode, c.code == 0 ? SelectionTracker::kBottomRight : c.code);
    // While tracking every point answers the mode.
    EXPECT_EQ(tracker.HitTest(-500, 900), mode);
    tracker.Move(150, 170);
    EXPECT_EQ(tracker.Rect(), c.expected) << "code " << c.code;
    // The anchor follows the pointer; it does not stay at the Begin point.
    EXPECT_EQ(tracker.Anchor(), QPoint(150, 170));
    EXPECT_EQ(tracker.UserValue(), 77);
  }
}

// A segment joins the last two positions, not the first and the last: the first Move gives 10,10
// to 20,15 and the second starts from there, giving 20,15 to 30,40.
TEST(SelectionTracker, SegmentFollowsThePreviousPosition) {
  SelectionTracker tracker;
  tracker.Begin(10, 10, nullptr, SelectionTracker::kSegment, 0);
  tracker.Move(20, 15);
  tracker.Move(30, 40);
  EXPECT_EQ(tracker.Rect(), (RECT{20, 15, 30, 40}));
  tracker.End(false);
  tracker.Move(90, 90);  // idle: nothing changes
  EXPECT_EQ(tracker.Rect(), (RECT{20, 15, 30, 40}));
}

// End returns 1 when the rectangle has both width and height, else 0. Its argument decides whether
// the corners are sorted, and an empty rectangle collapsed, before it stops tracking.
TEST(SelectionTracker, EndNormalisesAndReportsEmptiness) {
  SelectionTracker tracker;
  tracker.Begin(200, 150, nullptr, 0, 0);
  tracker.Move(50, 20);  // dragged up and left
  // During the drag the corners stay in the order they were drawn, so left may exceed right.
  EXPECT_EQ(tracker.Rect(), (RECT{200, 150, 50, 20}));
  EXPECT_EQ(tracker.End(true), 1);
  EXPECT_EQ(tracker.Rect(), (RECT{50, 20, 200, 150}));
  EXPECT_EQ(tracker.Mode(), 0);

  tracker.Begin(40, 60, nullptr, 0, 0);  // a click without movement
  EXPECT_EQ(tracker.End(true), 0);
  EXPECT_EQ(tracker.Rect(), (RECT{40, 60, 40, 60}));

  tracker.Begin(40, 60, nullptr, 0, 0);
  // The rectangle is 40,60 to 10,60: 30 wide but 0 high, which counts as empty.
  tracker.Move(10, 60);  // no height: collapsed to its top-left point
  EXPECT_EQ(tracker.End(true), 0);
  EXPECT_EQ(tracker.Rect(), (RECT{10, 60, 10, 60}));

  tracker.Begin(40, 60, nullptr, 0, 0);
  tracker.Move(10, 20);
  // Without sorting, the reversed rectangle is still reported as not empty and keeps its corner
  // order.
  EXPECT_EQ(tracker.End(false), 1);
  EXPECT_EQ(tracker.Rect(), (RECT{40, 60, 10, 20}));
}

// White with a black stripe over columns 20 to 29, so that the frame crosses both colours and
// inversion can be told from plain drawing.
QImage TrackerCanvas() {
  QImage image(60, 50, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(20, 0, 10, 50, Qt::black);  // something under the frame
  return image;
}

// The frame inverts what lies under it, so the same call a second time brings the old pixels back.
// This holds only when both calls use the same clip.
TEST(SelectionTracker, DrawingTwiceRestoresTheView) {
  const QImage before = TrackerCanvas();
  // The left side over white, the top side over black: inverted where the clip lets it draw.
  struct {
    RECT clip;
    bool useClip;
    // Expected colours at (5, 20) on the left side and (25, 8) on the top side. The third clip
    // starts at y = 15, so the top side at y = 8 is cut off and the stripe stays black there.
    QRgb leftSide, topSide;
  } clips[] = {{{}, false, qRgb(0, 0, 0), qRgb(255, 255, 255)},
               {{0, 0, 30, 30}, true, qRgb(0, 0, 0), qRgb(255, 255, 255)},
               {{0, 15, 25, 25}, true, qRgb(0, 0, 0), qRgb(0, 0, 0)}};
  for (const auto& c : clips) {
    QImage image = before;
    SelectionTracker tracker;
    tracker.SetRect({5, 8, 45, 40});
    {
      QPainter p(&image);
      tracker.DrawFrame(p, c.useClip ? &c.clip : nullptr, false);
    }
    // Without this check a frame that draws nothing would pass the final comparison.
    EXPECT_NE(image, before);
    EXPECT_EQ(image.pixel(5, 20), c.leftSide);
    EXPECT_EQ(image.pixel(25, 8), c.topSide);
    {
      QPainter p(&image);
      tracker.DrawFrame(p, c.useClip ? &c.clip : nullptr, false);
      // The drag frame must undo itself as well, here on top of the restored image.
      tracker.DrawDragFrame(p, nullptr);
      tracker.DrawDragFrame(p, nullptr);
    }
    EXPECT_EQ(image, before);
  }
}

TEST(SelectionTracker, ClippedFrameDrawsOnlyInsideTheClip) {
  QImage image(60, 50, QImage::Format_RGB32);
  image.fill(Qt::white);
  SelectionTracker tracker;
  tracker.SetRect({5, 8, 45, 40});
  const RECT clip{0, 0, 20, 20};
  {
    QPainter p(&image);
    tracker.DrawFrame(p, &clip, false);
  }
  // Both dark points lie on the frame and within the clip, one on the top side and one on the
  // left.
  EXPECT_EQ(qGray(image.pixel(10, 8)), 0);
  EXPECT_EQ(qGray(image.pixel(5, 15)), 0);
  EXPECT_EQ(qGray(image.pixel(30, 8)), 255);  // outside the clip
  // Right is exclusive: column 44 is the last one of a rectangle that ends at 45.
  EXPECT_EQ(qGray(image.pixel(44, 30)), 255);
}

TEST(SelectionTracker, LineUsesWidthColourAndMode) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  SelectionTracker tracker;
  // The line runs between the two corners of the tracked rectangle, here (5, 20) and (35, 20), so
  // it is level.
  tracker.Begin(5, 20, nullptr, SelectionTracker::kSegment, 0);
  tracker.Move(35, 20);
  {
    QPainter p(&image);
    tracker.DrawLine(p, 5, Qt::black, QPainter::CompositionMode_Source);
  }
  // A width of 5 centred on row 20 covers rows 18 to 22; row 24 stays white.
  EXPECT_EQ(qGray(image.pixel(20, 18)), 0);
  EXPECT_EQ(qGray(image.pixel(20, 22)), 0);
  EXPECT_EQ(qGray(image.pixel(20, 24)), 255);
  {
    QPainter p(&image);
    // Drawn over the black line from before: NOT black XOR black gives white.
    tracker.DrawLine(p, 1, Qt::black, QPainter::RasterOp_NotSourceXorDestination);
  }
  EXPECT_EQ(qGray(image.pixel(20, 20)), 255) << "NOT-XOR turns black white";
}

}  // namespace
