/*
 * Checks what a draw context paints, returns and records: shapes, raster operations, clipping,
 * object selection and the kinds of device it can draw on. The small tests draw on a white image
 * and read rows or columns back as strings of '#' and '.', so an edge that is off by one shows as
 * a shifted string. Pens, brushes, clips and drawing modes carry over from step to step within a
 * test, so the order of its steps matters. The last test paints the same figures with QPainter and
 * compares whole images.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include "platform/ui/draw_context.h"
#include "platform/ui/recording_draw_context.h"
#include "platform/testing/scratch_dir.h"

namespace {

// Anything darker than mid-grey counts, pure red too, whose grey value is 87. The point must lie
// inside the image, since QImage::pixel has no defined result elsewhere.
bool Black(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// Pixels set in one row between x0 and x1 (exclusive), as a string of '#' and '.'.
std::string Row(const QImage& image, int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x < x1; ++x) s += Black(image, x, y) ? '#' : '.';
  return s;
}

// The same for one column, from y0 down to y1 (exclusive).
std::string Column(const QImage& image, int x, int y0, int y1) {
  std::string s;
  for (int y = y0; y < y1; ++y) s += Black(image, x, y) ? '#' : '.';
  return s;
}

}  // namespace

TEST(DrawContextShapes, RectanglesExcludeRightAndBottom) {
  RecordingDrawContext dc(40, 40);
  DcBrush black(RGB(0, 0, 0));
  dc.SelectBrush(&black);
  // From 2 to 8 means pixels 2 to 7, six in each direction, with the outline among them.
  dc.Rectangle(2, 2, 8, 8);
  EXPECT_EQ(Row(dc.Image(), 5, 0, 10), "..######..");
  EXPECT_EQ(Column(dc.Image(), 5, 0, 10), "..######..");

  DcPen none(PS_NULL, 0, 0);
  dc.SelectPen(&none);
  dc.Rectangle(20, 20, 26, 26);
  // The null pen takes away the last column and row as well: 20 to 26 paints 20 to 24.
  EXPECT_EQ(Row(dc.Image(), 22, 18, 28), "..#####...") << "without a pen one pixel smaller";

  // FillRect uses no pen, so the null pen still selected doesn't shrink it: 30 to 33 gives three
  // pixels.
  dc.FillRect(RECT{30, 30, 33, 31}, black);
  EXPECT_EQ(Row(dc.Image(), 30, 29, 35), ".###..");

  // A fresh context brings back the default pen, which draws the black outline at columns 2 and 7.
  RecordingDrawContext outline(20, 20);
  outline.SelectBrush(&DcBrush::Null());
  outline.Rectangle(2, 2, 8, 8);
  EXPECT_EQ(Row(outline.Image(), 4, 0, 10), "..#....#..") << "a null brush leaves the inside";
}

TEST(DrawContextShapes, LinesStopBeforeTheirEndPoint) {
  RecordingDrawContext dc(20, 20);
  dc.MoveTo(2, 5);
  dc.LineTo(8, 5);
  EXPECT_EQ(Row(dc.Image(), 5, 0, 10), "..######..");
  dc.MoveTo(12, 2);
  dc.LineTo(12, 6);
  EXPECT_EQ(Column(dc.Image(), 12, 0, 8), "..####..");

  DcPen dotted(PS_ALTERNATE, 0, RGB(0, 0, 0));
  dc.SelectPen(&dotted);
  dc.MoveTo(0, 10);
  dc.LineTo(8, 10);
  // The alternating pen starts with ink on the first pixel and then skips every second one.
  EXPECT_EQ(Row(dc.Image(), 10, 0, 8), "#.#.#.#.");

  const POINT zigzag[] = {{0, 15}, {4, 15}, {4, 19}};
  DcPen solid(PS_SOLID, 0, RGB(0, 0, 0));
  dc.SelectPen(&solid);
  EXPECT_TRUE(dc.Polyline(zigzag, 3));
  // The first segment stops before (4, 15), but the second one starts there, so the corner is
  // inked and the row has five black pixels.
  EXPECT_EQ(Row(dc.Image(), 15, 0, 6), "#####.");
}

TEST(DrawContextShapes, FiguresAndCurves) {
  RecordingDrawContext dc(60, 60);
  DcBrush black(RGB(0, 0, 0));
  dc.SelectBrush(&black);
  dc.Ellipse(10, 10, 30, 30);
  EXPECT_TRUE(Black(dc.Image(), 20, 20));
  // (11, 11) is about 12.7 pixels from the centre (20, 20), beyond the radius of 10.
  EXPECT_FALSE(Black(dc.Image(), 11, 11)) << "corners stay outside the ellipse";
  EXPECT_FALSE(Black(dc.Image(), 30, 20));

  const POINT triangle[] = {{40, 40}, {58, 40}, {40, 58}};
  EXPECT_TRUE(dc.Polygon(triangle, 3));
  // The slanted side runs along x + y = 98: (44, 44) adds up to 88 and is inside, (55, 55) to 110
  // and is outside.
  EXPECT_TRUE(Black(dc.Image(), 44, 44));
  EXPECT_FALSE(Black(dc.Image(), 55, 55));

  // At x = 15 the curve passes near y = 42.5, while (15, 50) lies on the straight line between its
  // ends. Only a closed and filled curve would ink that point, and the black brush is still
  // selected to show it.
  const POINT curve[] = {{0, 50}, {10, 40}, {20, 40}, {30, 50}};
  EXPECT_TRUE(dc.PolyBezier(curve, 4));
  EXPECT_TRUE(Black(dc.Image(), 0, 50));
  EXPECT_FALSE(Black(dc.Image(), 15, 50)) << "a curve is stroked, not filled";
  EXPECT_FALSE(dc.PolyBezier(curve, 3)) << "1 + 3n points";
  // The refused call with three points leaves no record.
  ASSERT_EQ(dc.CallsOf("PolyBezier").size(), 1u);
  EXPECT_EQ(dc.CallsOf("PolyBezier")[0].points.size(), 4u);
}

TEST(DrawContextShapes, InvertingOperations) {
  RecordingDrawContext dc(20, 20);
  dc.PatBlt(2, 2, 4, 4, DSTINVERT);
  EXPECT_EQ(Row(dc.Image(), 3, 0, 8), "..####..");
  // Negative sizes reach back from the corner: from 6 by -4 covers pixels 2 to 5, the very ones
  // inverted before.
  dc.PatBlt(6, 6, -4, -4, DSTINVERT);
  EXPECT_EQ(Row(dc.Image(), 3, 0, 8), "........") << "twice is nothing";

  DcBrush grey(RGB(0x80, 0x40, 0x20));
  dc.SelectBrush(&grey);
  dc.PatBlt(10, 10, 2, 2, PATINVERT);
  // Channel by channel, FF xor 80 is 7F, FF xor 40 is BF and FF xor 20 is DF. The mask drops the
  // alpha byte.
  EXPECT_EQ(dc.Image().pixel(10, 10) & 0xFFFFFF, 0x7FBFDFu) << "white xor the brush";

  DcPen red(PS_SOLID, 0, RGB(255, 0, 0));
  dc.SelectPen(&red);
  dc.SetROP2(R2_XORPEN);
  dc.MoveTo(0, 15);
  dc.LineTo(10, 15);
  EXPECT_EQ(dc.Image().pixel(5, 15) & 0xFFFFFF, 0x00FFFFu);
  dc.MoveTo(0, 15);
  dc.LineTo(10, 15);
  EXPECT_EQ(dc.Image().pixel(5, 15) & 0xFFFFFF, 0xFFFFFFu) << "xor drawn twice restores";
  dc.SetROP2(R2_NOT);
  dc.MoveTo(0, 17);
  dc.LineTo(10, 17);
  EXPECT_TRUE(Black(dc.Image(), 5, 17));
  // Index 2 is the third PatBlt, after the two DSTINVERT calls.
  EXPECT_EQ(dc.CallsOf("PatBlt")[2].flags, PATINVERT);
}

TEST(DrawContextShapes, Clipping) {
  RecordingDrawContext dc(100, 80);
  RECT box;
  EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 100, 80}));
  EXPECT_EQ(dc.IntersectClipRect(RECT{10, 10, 50, 50}), SIMPLEREGION);
  dc.GetClipBox(&box);
  EXPECT_EQ(box, (RECT{10, 10, 50, 50}));
  // The two share pixels 45 to 49 in each direction.
  EXPECT_TRUE(dc.RectVisible(RECT{45, 45, 60, 60}));
  EXPECT_FALSE(dc.RectVisible(RECT{50, 10, 60, 20})) << "right edge is outside";
  EXPECT_FALSE(dc.RectVisible(RECT{20, 20, 20, 30})) << "an empty rectangle is never visible";

  DcBrush black(RGB(0, 0, 0));
  dc.FillRect(RECT{0, 0, 100, 80}, black);
  EXPECT_EQ(Row(dc.Image(), 20, 8, 12), "..##");
  EXPECT_EQ(Row(dc.Image(), 20, 48, 52), "##..");

  // A hole makes the region complex but leaves its bounding box as it was.
  EXPECT_EQ(dc.ExcludeClipRect(RECT{20, 20, 30, 30}), COMPLEXREGION);
  EXPECT_FALSE(dc.RectVisible(RECT{22, 22, 28, 28})) << "a hole in the clip region";
  // Column 30 lies just past the hole, and that one column is enough.
  EXPECT_TRUE(dc.RectVisible(RECT{22, 22, 31, 28}));
  dc.GetClipBox(&box);
  EXPECT_EQ(box, (RECT{10, 10, 50, 50}));
  dc.FillRect(RECT{0, 0, 100, 80}, DcBrush(RGB(255, 255, 255)));
  // White went everywhere in the clip except columns 20 to 29, which stay black from the fill
  // before.
  EXPECT_EQ(Row(dc.Image(), 25, 18, 32), "..##########..") << "the hole keeps its ink";

  // The rectangle doesn't meet the clip of 10 to 50, so nothing is left to draw in until the null
  // rectangle lifts the clip.
  EXPECT_EQ(dc.IntersectClipRect(RECT{60, 60, 70, 70}), NULLREGION);
  EXPECT_FALSE(dc.RectVisible(RECT{0, 0, 100, 80}));
  dc.SelectClipRect(nullptr);
  EXPECT_TRUE(dc.RectVisible(RECT{90, 70, 95, 75}));
}

TEST(DrawContextShapes, SelectionReturnsThePreviousObject) {
  RecordingDrawContext dc(10, 10);
  const DcPen* original = dc.CurrentPen();
  DcPen pen(PS_DASH, 0, RGB(1, 2, 3));
  EXPECT_EQ(dc.SelectPen(&pen), original);
  // Selecting null returns null and changes nothing, as the next line shows. The context hands
  // back the very address it was given, so a selected pen has to live as long as it is drawn with.
  EXPECT_EQ(dc.SelectPen(nullptr), nullptr);
  EXPECT_EQ(dc.CurrentPen(), &pen);
  EXPECT_EQ(dc.SelectPen(original), &pen);
  DcFont uncreated;
  EXPECT_EQ(dc.SelectFont(&uncreated), nullptr) << "a font that was never created is refused";
  // The setters return the old value, here the defaults: black text on an opaque background.
  EXPECT_EQ(dc.SetTextColor(RGB(9, 9, 9)), RGB(0, 0, 0));
  EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
}

TEST(DrawContextDevices, ImagePrinterAndWidget) {
  QImage image(50, 40, QImage::Format_RGB32);
  image.setDotsPerMeterX(11811);  // 300 dpi
  image.setDotsPerMeterY(11811);
  {
    DrawContext dc(&image);
    EXPECT_FALSE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 50);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 300);
    DcFont f;
    f.CreatePointFont(120, "Arial", &dc);
    // The size is in tenths of a point: 120 is 12 points, and 12 * 300 / 72 is 50. The minus sign
    // marks an em height.
    EXPECT_EQ(f.GetLogFont().lfHeight, -50) << "12 points at 300 dpi";
  }

  ScratchDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.file("page.pdf"));
  {
    DrawContext dc(&printer);
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), printer.resolution());
    dc.Rectangle(100, 100, 500, 500);
    dc.PatBlt(0, 0, 10, 10, DSTINVERT);  // no raster operations on paper; must not fail
    EXPECT_TRUE(dc.TextOut(100, 600, "Page"));
  }
  // Read after the block above has destroyed the context, since a PDF is complete only once
  // painting has ended.
  EXPECT_GT(QFileInfo(dir.file("page.pdf")).size(), 0);

  class Canvas : public QWidget {
   protected:
    void paintEvent(QPaintEvent* e) override {
      QPainter p(this);
      {
        // The context borrows the widget's painter. Its own block ends it before `restored` is
        // worked out, because the painter's state comes back only then.
        DrawContext dc(&p, e->rect());
        DcBrush black(RGB(0, 0, 0));
        dc.FillRect(RECT{5, 5, 15, 15}, black);
        dc.IntersectClipRect(RECT{0, 0, 20, 20});
        dc.SetROP2(R2_NOT);
        dc.Rectangle(25, 5, 27, 7);
        clip = RECT{};
        dc.GetClipBox(&clip);
      }
      restored = !p.hasClipping() && p.compositionMode() == QPainter::CompositionMode_SourceOver;
    }

   public:
    RECT clip;
    bool restored = false;
  } canvas;
  canvas.resize(30, 20);
  // grab() runs paintEvent before it returns, so the canvas's fields are filled in when the checks
  // below read them.
  const QImage shot = canvas.grab().toImage();
  EXPECT_TRUE(Black(shot, 10, 10));
  EXPECT_FALSE(Black(shot, 20, 10));
  EXPECT_EQ(canvas.clip, (RECT{0, 0, 20, 20}));
  EXPECT_TRUE(canvas.restored) << "the widget's painter gets its state back";
}

// Rectangles of every small size, partly outside the image, under a clip with a hole and a moved
// origin, filled, hollow and in the black drawing mode: the same pixels as the painter's own
// outlined rectangle.
TEST(DrawContextShapes, RectanglesMatchThePaintersOutlinedRectangles) {
  struct Case {
    COLORREF pen, fill;
    bool hollow;
    int rop;
  };
  // An opaque figure, a hollow one, and one whose white pen and grey fill must both come out
  // black.
  const Case cases[] = {{RGB(0, 0, 0), RGB(255, 0, 0), false, R2_COPYPEN},
                        {RGB(10, 200, 30), RGB(0, 0, 255), true, R2_COPYPEN},
                        {RGB(255, 255, 255), RGB(9, 9, 9), false, R2_BLACK}};
  // The fills are written straight into a 32-bit image: under a clip of one rectangle, and of
  // several bands with holes side by side (its rectangles are found by band).
  struct Run {
    bool holes;
    QImage::Format format;
    Case c;
  };
  std::vector<Run> runs;
  for (const bool holes : {false, true})
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied})
      for (const Case& c : cases) runs.push_back(Run{holes, format, c});
  for (const auto& [holes, format, c] : runs) {
    // Packs the run into one number, so that a failure tells its mode, hollowness, clip and
    // format.
    SCOPED_TRACE(c.rop * 10 + c.hollow + 100 * holes + 1000 * static_cast<int>(format));
    QImage drawn(64, 64, format), expected(64, 64, format);
    drawn.fill(QColor(200, 200, 180));
    expected.fill(QColor(200, 200, 180));
    const QRegion clip = holes ? QRegion(4, 4, 56, 56)
                                     .subtracted(QRegion(20, 20, 9, 7))
                                     .subtracted(QRegion(33, 22, 4, 12))
                                     .subtracted(QRegion(8, 40, 30, 2))
                                     .subtracted(QRegion(45, 5, 3, 3))
                               : QRegion(4, 4, 56, 56);
    const QColor outline = c.rop == R2_BLACK ? QColor(Qt::black) : ToQColor(c.pen);
    {
      DrawContext dc(&drawn);
      dc.SetViewportOrg(3, 2);
      // The context takes logical coordinates, moved by (3, 2), while `clip` is in image pixels:
      // 1, 2, 57, 58 becomes 4, 4, 60, 60, the region of 56 by 56 at (4, 4). The holes shift
      // likewise: 17, 18, 26, 25 is the 9 by 7 hole at (20, 20).
      dc.IntersectClipRect(RECT{1, 2, 57, 58});
      if (holes) {
        dc.ExcludeClipRect(RECT{17, 18, 26, 25});
        dc.ExcludeClipRect(RECT{30, 20, 34, 32});
        dc.ExcludeClipRect(RECT{5, 38, 35, 40});
        dc.ExcludeClipRect(RECT{42, 3, 45, 6});
      }
      dc.SetROP2(c.rop);
      DcPen pen(PS_SOLID, 1, c.pen);
      DcBrush fill(c.fill);
      dc.SelectPen(&pen);
      dc.SelectBrush(c.hollow ? &DcBrush::Null() : &fill);
      QPainter painter(&expected);
      // Set before the translation, or the region would be moved along with the figures.
      painter.setClipRegion(clip);
      painter.translate(3, 2);
      painter.setPen(QPen(outline, 0));
      painter.setBrush(c.hollow ? QBrush(Qt::NoBrush) : QBrush(c.rop == R2_BLACK ? QColor(Qt::black) : ToQColor(c.fill)));
      for (int w = 1; w <= 6; ++w)
        for (int h = 1; h <= 6; ++h) {
          // Gives each size its own cell of 10 by 10, so the figures never overlap, while h and
          // the parity of w vary the offset. The first ones start left of and above the image.
          const int x = -6 + (w - 1) * 10 + h, y = -5 + (h - 1) * 10 + (w & 1);
          dc.Rectangle(x, y, x + w, y + h);
          // QPainter's outline reaches one pixel past the rectangle's width and height, so both
          // are cut by one to cover w by h pixels.
          painter.drawRect(QRect(x, y, w, h).adjusted(0, 0, -1, -1));
        }
      // Without a pen, and the brush's own fill, over the edges of the clip and the image.
      const DcBrush green(RGB(0, 160, 60));
      DcPen none(PS_NULL, 0, 0);
      dc.SelectPen(&none);
      dc.SelectBrush(&green);
      dc.Rectangle(-10, 12, 70, 19);
      dc.FillRect(RECT{28, -9, 36, 70}, green);
      const QColor greenColour = c.rop == R2_BLACK ? QColor(Qt::black) : QColor(0, 160, 60);
      // 79 by 6 rather than 80 by 7, as Rectangle without a pen leaves out the last column and
      // row.
      painter.fillRect(QRect(-10, 12, 79, 6), greenColour);
      // Green even in the black mode: FillRect paints the brush's colour whatever the drawing
      // mode.
      painter.fillRect(QRect(28, -9, 8, 79), QColor(0, 160, 60));
    }
    // Both painters have ended with the block above, so the two images are final.
    EXPECT_EQ(drawn, expected);
  }
}
