/*
 * Checks how a device context maps logical units to pixels and back, and how that mapping carries
 * into drawing, clipping and rectangle arithmetic. Tests set window and viewport origins and
 * extents, then compare converted numbers or look at the pixels of a small in-memory image. A test
 * that draws attaches its target first, because the mapping object draws through the context it
 * points to.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <tuple>

#include "midi_views/mid_dc.h"
#include "platform/ui/draw_context.h"

namespace {

struct Axis {
  int32_t windOrg, windExt, viewOrg, viewExt;
};

// Sets the x axis alone; y gets origin 0 and extent 1 on both sides, so it maps one to one.
CMidDC& Mapped(CMidDC& dc, Axis x) {
  dc.SetWindowOrg(x.windOrg, 0);
  dc.SetWindowExt(x.windExt, 1);
  dc.SetViewportOrg(x.viewOrg, 0);
  dc.SetViewportExt(x.viewExt, 1);
  return dc;
}

// Ties resolve as if half the extent's size were added to the product before dividing: with extent
// 10, 15 gives 20/10 = 2 and -15 gives -10/10 = -1, while extent -10 turns these into -2 and 1. In
// the last case 8 * 1000/16000 is half a pixel and rounds up to 101.
TEST(MidDcTest, ConversionsRoundWithTheStoredHalfOfTheExtent) {
  const struct {
    Axis axis;
    int32_t logical, device;
  } cases[] = {
      {{0, 10, 0, 1}, 15, 2},       {{0, 10, 0, 1}, -15, -1},   {{0, 10, 0, 1}, -16, -2},
      {{0, -10, 0, 1}, 15, -2},     {{0, -10, 0, 1}, -15, 1},   {{0, 10, 0, 1}, 14, 1},
      {{100, 16000, 100, 1000}, 16100, 1100},                   {{0, 16000, 100, 1000}, 8, 101},
  };
  for (const auto& c : cases) {
    CMidDC dc;
    EXPECT_EQ(Mapped(dc, c.axis).LPtoDPX(c.logical), c.device) << c.axis.windExt << ' ' << c.logical;
  }
}

// The viewport extent is the divisor here, so zero gets a plain 0, without even the window origin
// of 500. With an extent of 1 the origin counts again: 3 * 10 / 1 + 500 = 530.
TEST(MidDcTest, DeviceToLogicalWithoutAViewportExtentIsZero) {
  CMidDC dc;
  Mapped(dc, {500, 10, 7, 0});
  EXPECT_EQ(dc.DPtoLPX(30), 0);
  EXPECT_EQ(dc.DPtoLPSizeX(30), 0);
  Mapped(dc, {500, 10, 0, 1});
  EXPECT_EQ(dc.DPtoLPX(3), 530);
}

TEST(MidDcTest, SongsOfMillionsOfTicksDoNotOverflow) {
  CMidDC dc;
  // 2^31 - 1 ticks across 2,000 pixels: the products pass 2^31 long before the result does.
  Mapped(dc, {0, INT_MAX, 0, 2000});
  EXPECT_EQ(dc.LPtoDPX(INT_MAX), 2000);
  EXPECT_EQ(dc.LPtoDPX(INT_MAX / 2), 1000);
  EXPECT_EQ(dc.DPtoLPX(2000), INT_MAX);
  // The distance from the origin is 4,000,000,000, too large for 32 bits before any scaling, so
  // the subtraction must be wide as well as the product.
  Mapped(dc, {-2000000000, 1000, 0, 1000});
  EXPECT_EQ(dc.LPtoDPX(2000000000), INT_MAX);  // beyond the device range: held at its edge
  EXPECT_EQ(dc.LPtoDPSizeX(4000000), 4000000);
}

// The empty rectangle is inverted, with left above right and, as y grows upwards, top below
// bottom. SetMinRectSize returns the minimum that was in force before the call, hence 1 and not 4.
TEST(MidDcTest, AFreshContextHasEmptyExtentsAndOnePixelMinimum) {
  CMidDC dc;
  for (int i = 0; i < CMidDC::kAreaCount; ++i) {
    const RECT& r = dc.ExtentRect(CMidDC::Area(i));
    EXPECT_EQ(r.left, INT_MAX);
    EXPECT_EQ(r.top, -32767);
    EXPECT_EQ(r.right, -INT_MAX);
    EXPECT_EQ(r.bottom, 32767);
  }
  EXPECT_EQ(dc.SetMinRectSize(4, 6).cx, 1);
}

// Logical 160 converts to 100 + 160 * 1000/16000 = 110, so a minimum of 4 gives 108 to 112. In the
// inverted case 320 converts to 120, and 5/2 rounds down to 2, giving 118 to 123.
TEST(MidDcTest, ANarrowNoteIsWidenedFromItsStart) {
  QImage image(200, 100, QImage::Format_RGB32);
  DrawContext context(&image);
  CMidDC dc;
  dc.Attach(&context);
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(16000, -128);
  dc.SetViewportOrg(100, 50);
  dc.SetViewportExt(1000, 8);
  const struct {
    int32_t minimum;
    RECT note, drawn;
  } cases[] = {
      {4, {160, 64, 160, 0}, {108, 46, 112, 50}},    // zero width: m pixels from m/2 left of the start
      {4, {160, 64, 165, 0}, {108, 46, 112, 50}},    // under a pixel
      {4, {160, 64, 320, 0}, {110, 46, 120, 50}},    // wide enough: as converted
      {5, {320, 0, 160, -128}, {118, 50, 123, 58}},  // inverted: widened from its converted left
  };
  for (const auto& c : cases) {
    dc.SetMinRectSize(c.minimum, c.minimum);
    RECT drawn;
    EXPECT_TRUE(dc.DrawRectangleLP(c.note, &drawn));
    EXPECT_EQ(drawn, c.drawn) << c.note.left << ' ' << c.note.right;
  }
}

TEST(MidDcTest, ADragRectangleDrawnTwiceLeavesThePictureAsItWas) {
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  // White dots on the blue make the picture uneven, so the second drawing must bring back
  // differing pixels and not one flat colour.
  for (int x = 0; x < 120; x += 7) image.setPixel(x, x % 80, qRgb(255, 255, 255));
  const QImage before = image.copy();
  DrawContext context(&image);
  CMidDC dc;
  dc.Attach(&context);
  ASSERT_TRUE(dc.DrawDragRect(RECT{10, 10, 90, 60}));
  EXPECT_NE(image, before);
  EXPECT_EQ(context.GetROP2(), R2_COPYPEN);  // restored
  ASSERT_TRUE(dc.DrawDragRect(RECT{10, 10, 90, 60}));
  EXPECT_EQ(image, before);
}

TEST(MidDcTest, ClipRectanglesAddedInLogicalUnitsWidenWhatIsDrawn) {
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  DrawContext context(&image);
  CMidDC dc;
  dc.Attach(&context);
  dc.SetWindowOrg(0, 0);
  dc.SetWindowExt(16000, -128);  // y grows upwards: a logical rectangle's top is its larger y
  dc.SetViewportOrg(100, 50);
  dc.SetViewportExt(1000, 8);
  RECT none{0, 0, 0, 0};
  context.IntersectClipRect(none);
  EXPECT_FALSE(dc.RectVisibleLP(RECT{-1600, 64, 1600, -64}));
  // Two areas added one after the other: the region is their union.
  EXPECT_EQ(dc.AddClipRectLP(RECT{-1600, 128, 0, 0}), SIMPLEREGION);  // device (0, 42)-(100, 50)
  EXPECT_EQ(dc.AddClipRectLP(RECT{3200, 0, 800, -256}), COMPLEXREGION);  // device (150, 50)-(200, 66), clipped
  EXPECT_TRUE(dc.RectVisibleLP(RECT{-800, 64, -700, 32}));
  EXPECT_TRUE(dc.RectVisibleLP(RECT{900, -64, 1000, -128}));
  EXPECT_FALSE(dc.RectVisibleLP(RECT{200, 64, 700, -64}));  // between the two
  const DcBrush black(0);
  context.FillRect(RECT{0, 0, 200, 100}, black);
  EXPECT_EQ(image.pixel(50, 45), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(160, 60), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(120, 45), qRgb(255, 255, 255));
  // This pixel lies inside the clip's bounding box but in neither area, so it shows that the
  // region is not widened to its box.
  EXPECT_EQ(image.pixel(50, 60), qRgb(255, 255, 255));
  RECT box;
  context.GetClipBox(&box);
  EXPECT_EQ(box, (RECT{0, 42, 200, 66}));
  CMidDC detached;
  EXPECT_EQ(detached.AddClipRectLP(RECT{0, 0, 10, 10}), 0);
}

TEST(MidDcTest, LogicalRectanglesAreEmptyUnlessLeftOfRightAndBottomBelowTop) {
  const struct {
    RECT r;
    bool empty;
    RECT normalized;
  } cases[] = {
      {{0, 10, 5, 0}, false, {0, 10, 5, 0}},   {{3, 10, 3, 0}, true, {3, 10, 3, 0}},
      {{0, 7, 5, 7}, true, {0, 7, 5, 7}},      {{0, 0, 5, 10}, true, {0, 10, 5, 0}},
      {{5, 10, 0, 0}, true, {0, 10, 5, 0}},    {{5, -4, -5, 4}, true, {-5, 4, 5, -4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RectIsEmpty(c.r), c.empty) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
    RECT n = c.r;
    NormalizeLogicalRect(n);
    EXPECT_EQ(std::tie(n.left, n.top, n.right, n.bottom),
              std::tie(c.normalized.left, c.normalized.top, c.normalized.right, c.normalized.bottom));
    // Ordering corners fills a rectangle unless two sides coincide.
    EXPECT_EQ(RectIsEmpty(n), c.r.left == c.r.right || c.r.top == c.r.bottom) << "normalised " << n.left << "," << n.top;
  }
}

TEST(MidDcTest, ACopiedMappingConvertsAndDrawsAsItsSource) {
  QImage image(40, 40, QImage::Format_RGB32);
  DrawContext target(&image);
  CMidDC source;
  source.Attach(&target);
  Mapped(source, {100, 16000, 7, 1000});
  source.SetMinRectSize(3, 4);
  CMidDC copy;
  copy.CopyMappingFrom(source);
  EXPECT_EQ(copy.Context(), &target);
  for (const int32_t x : {0, 100, 8100, 16100, -555})
    EXPECT_EQ(copy.LPtoDPX(x), source.LPtoDPX(x)) << x;
  EXPECT_EQ(copy.DPtoLPX(600), source.DPtoLPX(600));
  RECT a{}, b{};
  // Both edges convert to pixel 7, so the drawn width comes from the minimum of 3; equal results
  // need the minimum copied along with the mapping.
  source.DrawRectangleLP({100, 1, 101, 0}, &a);
  copy.DrawRectangleLP({100, 1, 101, 0}, &b);
  EXPECT_EQ(std::tie(a.left, a.top, a.right, a.bottom), std::tie(b.left, b.top, b.right, b.bottom));
}

}  // namespace
