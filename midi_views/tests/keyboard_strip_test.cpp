#include <gtest/gtest.h>

#include <QImage>

#include "midi_views/keyboard_strip.h"
#include "midi_views/mid_dc.h"
#include "midi_views/mid_view.h"
#include "platform/ui/draw_context.h"

namespace {

TEST(KeyBoardScale, KeysFromLogicalYClampAtBothEnds) {
  const struct {
    int32_t y;
    int key;
  } cases[] = {{-6144, 0}, {-1, 47}, {0, 48}, {127, 48}, {128, 49}, {6143, 95}, {20000, 95}, {-20000, 0}};
  for (const auto& c : cases) EXPECT_EQ(CKeyBoard::KeyFromLogY(c.y), c.key) << c.y;
  int32_t bottom = -1, top = -1;
  CKeyBoard::GetKeyLogRange(48, &bottom, &top);  // middle C
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(top, 128);
  CKeyBoard::GetKeyLogRange(0, &bottom, nullptr);
  EXPECT_EQ(bottom, CKeyBoard::logYmin);
}

TEST(KeyBoardScale, WhiteKeysReachHalfARowIntoTheirBlackNeighbours) {
  const struct {
    int note;
    RECT r;  // left, top, right, bottom in a strip from 0 to 100
  } cases[] = {{60, {0, 192, 100, 0}},        // C
               {61, {0, 256, 75, 128}},       // C sharp: three quarters wide, its own row
               {62, {0, 448, 100, 192}},      // D
               {64, {0, 640, 100, 448}},      // E
               {65, {0, 832, 100, 640}},      // F
               {71, {0, 1536, 100, 1344}}};   // B
  for (const auto& c : cases) {
    const RECT r = CKeyBoard::KeyRect(c.note - CKeyBoard::kFirstNote, 0, 100);
    EXPECT_EQ(r.left, c.r.left) << c.note;
    EXPECT_EQ(r.top, c.r.top) << c.note;
    EXPECT_EQ(r.right, c.r.right) << c.note;
    EXPECT_EQ(r.bottom, c.r.bottom) << c.note;
    EXPECT_EQ(CKeyBoard::IsBlackNote(c.note), c.note == 61) << c.note;
  }
  int first = -1, last = -1;
  ASSERT_TRUE(CKeyBoard::KeyRange(0, 256, &first, &last));
  EXPECT_EQ(first, 47);
  EXPECT_EQ(last, 51);
  ASSERT_TRUE(CKeyBoard::KeyRange(-6144, -6000, &first, &last));
  EXPECT_EQ(first, 0);
}

TEST(KeyBoardScale, LabelsOfAHundredPixelStripStayAtMostTwentyPixelsHigh) {
  const struct {
    int32_t keyPixels100, height;  // 100 times a key's height in pixels
  } cases[] = {{6400, 20}, {2400, 15}, {100, 1}};
  for (const auto& c : cases) {
    CMidDC dc;
    dc.SetWindowExt(1000, 12800);
    dc.SetViewportExt(100, -c.keyPixels100);
    const RECT strip{0, 0, 1000, -128};
    EXPECT_EQ(CKeyBoard::LabelHeight(dc, strip), c.height) << c.keyPixels100;
  }
}

// Dark pixels in the label place of a white key: right of the black keys, just above its baseline.
int LabelInk(const QImage& image, const CMidDC& dc, int note) {
  const int base = dc.LPtoDPY((note - 60) * 128 + 42);
  int ink = 0;
  for (int y = base - 8; y < base; ++y)
    for (int x = 78; x < 97; ++x) ink += qGray(image.pixel(x, y)) < 128;
  return ink;
}

TEST(KeyBoardScale, OnlyCKeysAndKeysTheNameSetNamesAreLabelled) {
  CMidView view;
  const RECT strip{0, 12 * 128, 1000, 0};  // notes 60 to 71, 16 pixels a key
  const struct {
    uint32_t nameSet;
    std::vector<int> labelled, bare;
  } cases[] = {{0, {60}, {62, 64, 65, 67, 69, 71}},        // note names: C alone
               {7, {60, 62, 64, 65, 67, 69, 71}, {}}};     // a drum set names them all
  for (const auto& c : cases) {
    QImage image(100, 192, QImage::Format_RGB32);
    image.fill(Qt::gray);
    DrawContext context(&image);
    CMidDC dc;
    dc.Attach(&context);
    dc.SetWindowExt(1000, 12 * 128);
    dc.SetViewportExt(100, -192);
    dc.SetWindowOrg(0, 6 * 128);
    dc.SetViewportOrg(0, 96);
    view.KeyBoard().DrawKeys(view, dc, nullptr, strip, strip, strip, c.nameSet);
    for (const int note : c.labelled) EXPECT_GT(LabelInk(image, dc, note), 0) << c.nameSet << ' ' << note;
    for (const int note : c.bare) EXPECT_EQ(LabelInk(image, dc, note), 0) << c.nameSet << ' ' << note;
  }
}

}  // namespace
