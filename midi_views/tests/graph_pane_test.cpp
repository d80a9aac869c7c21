// The graph pane: conversions and their failure on an empty plot or range, label steps, scroll bars,
// zoom clicks, axis drags, mouse strokes, linked panes and the colours it paints.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <memory>

#include "midi_views/graph_pane.h"

namespace {

// A COLORREF keeps red in its lowest byte while a QRgb keeps blue there, so the channels are taken
// apart and put together again before a comparison with image pixels.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A pane of x 0..100 and values 0..127 over a plot from x 30 to 130 and from y `top` to top + 127:
// one value and one x unit a pixel.
std::unique_ptr<CGrCtGraphPane> NewPane(int xStrip = 0, bool bars = false) {
  auto pane = std::make_unique<CGrCtGraphPane>();
  pane->SetFrame(true, false, 30, xStrip, 1);
  pane->SetStyle(false, bars, true, !bars, false, false);
  pane->SetRanges(0, 100, 0, 127);
  pane->SetValueScale(1, 1, 127);
  pane->SetXScale(1, 1, 0);
  // The 30-pixel strip at the left leaves 100 pixels for 100 x units, and the strip at the top
  // leaves 127 pixels for 127 values.
  pane->SetClientSize(130, xStrip + 127);
  pane->ShowXRange(30, 0, 100);
  // Comes after the ranges and the client size, and leaves the whole range 0 to 127 in view.
  pane->ResetValueView();
  return pane;
}

TEST(GraphPaneTest, ConversionsInsideOutsideAndOnAnEmptyPlot) {
  auto pane = NewPane();
  ASSERT_EQ(pane->ViewX1(), 100);
  ASSERT_EQ(pane->ViewY1(), 127);
  const struct {
    const char* name;
    double x;
    int value;
    int px, py;
    bool inside;
  } cases[] = {
      {"middle", 50, 64, 80, 63, true},
      {"left and bottom edges", 0, 0, 30, 127, true},
      {"before x0: two bar widths left", -1, 64, 22, 63, false},
      {"after x1: two bar widths right", 101, 64, 138, 63, false},
      {"below y0: two bar widths down", 50, -1, 80, 135, false},
      {"above y1: two bar widths up", 50, 128, 80, -8, false},
  };
  // Inside, a pixel is 30 + x and 127 - value: x 50 gives 80 and value 64 gives 63. Outside, the
  // return is false but the pixels are still written, 8 beyond the edge that was passed, such as
  // 30 - 8 = 22 or 127 + 8 = 135.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int px = 0, py = 0;
    EXPECT_EQ(pane->ValueToPixel(c.x, c.value, &px, &py), c.inside);
    EXPECT_EQ(px, c.px);
    EXPECT_EQ(py, c.py);
  }
  double x = 0;
  int32_t value = 0;
  ASSERT_TRUE(pane->PixelToValue(80, 63, &x, &value));
  EXPECT_EQ(x, 50);
  EXPECT_EQ(value, 64);
  EXPECT_FALSE(pane->PixelToValue(29, 63, &x, &value)) << "left of the plot";
  EXPECT_FALSE(pane->PixelToValue(80, 128, &x, &value)) << "below the plot";

  // An empty plot (a zero-width staff) and an empty value range fail every conversion.
  pane->SetClientSize(30, 127);
  // The client is now as wide as the strip alone, so the plot has no width to divide by.
  EXPECT_FALSE(pane->PixelToValue(30, 63, &x, &value));
  EXPECT_FALSE(pane->ValueToPixel(0, 64, nullptr, nullptr));
  auto flat = NewPane();
  flat->SetRanges(0, 100, 64, 64);
  flat->ResetValueView();
  EXPECT_FALSE(flat->PixelToValue(80, 63, &x, &value));
  // Fails even for 64, the one value the range holds, because its span is zero.
  EXPECT_FALSE(flat->ValueToPixel(50, 64, nullptr, nullptr));
}

TEST(GraphPaneTest, LabelStepsKeepLabelsFifteenPixelsApart) {
  const struct {
    double span;
    int height, step;
  } cases[] = {{127, 127, 20}, {127, 38, 100}, {127, 1, 100}, {10, 150, 1}, {127, 0, 0}, {0, 127, 0}};
  // In 38 pixels a step of 50 would put labels 50 * 38 / 127 = 14.96 pixels apart, just under 15,
  // so the step is 100. Ten units in 150 pixels give exactly 15 a unit, which is enough for a step
  // of 1. The step stops at 100 even for a height of 1, and a zero span or height gives 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span << " in " << c.height << " px");
    EXPECT_EQ(CGrCtGraphPane::LabelStep(c.span, c.height), c.step);
  }
  // Drawn: 0, 20 .. 120 in a 127-pixel plot.
  auto pane = NewPane();
  // Painting records where the label lines fell, so it has to come before the tracker is read.
  pane->PaintImage(QSize(130, 127));
  EXPECT_EQ(pane->Tracker().valueLines, (std::vector<int>{127, 107, 87, 67, 47, 27, 7}));
}

TEST(GraphPaneTest, TheWholeRangeDisablesItsScrollBar) {
  auto pane = NewPane();
  EXPECT_FALSE(pane->VerticalBar()->isEnabled());
  // Leaves part of the values out of view, which gives the bar something to scroll.
  pane->Zoom(1, 2, 50, 64);
  EXPECT_TRUE(pane->VerticalBar()->isEnabled());
  // The bar's top shows the highest values: scrolling to it shows the range's top.
  pane->VerticalBar()->setValue(pane->VerticalBar()->minimum());
  EXPECT_DOUBLE_EQ(pane->ViewY1(), 127);
  pane->VerticalBar()->setValue(pane->VerticalBar()->maximum());
  EXPECT_DOUBLE_EQ(pane->ViewY0(), 0);
}

TEST(GraphPaneTest, ZoomClicksHalveAndDoubleTheValuesAboutThePoint) {
  auto pane = NewPane();
  // The cursor mode is static and shared by all panes; it is set back to drawing below, or strokes
  // in later tests would zoom.
  CGrCtGraphPane::SetCursorMode(CGrCtGraphPane::kZoom);
  pane->MouseDown(80, 63, Qt::LeftButton, {});
  EXPECT_DOUBLE_EQ(pane->ViewY1() - pane->ViewY0(), 63.5);
  // The click is on value 64, which becomes the middle: the view runs from 32.25 to 95.75.
  EXPECT_DOUBLE_EQ(pane->ViewY0(), 64 - 63.5 / 2);
  EXPECT_EQ(pane->ViewX1(), 100) << "x stays";
  pane->MouseDown(80, 63, Qt::RightButton, {});
  // Doubling 63.5 gives 127 again, and a span that wide fits the range only as 0 to 127, wherever
  // the click was.
  EXPECT_DOUBLE_EQ(pane->ViewY0(), 0);
  EXPECT_DOUBLE_EQ(pane->ViewY1(), 127);
  CGrCtGraphPane::SetCursorMode(CGrCtGraphPane::kDrawing);
  pane->Zoom(1.0005, 1.0005, 50, 64);
  EXPECT_DOUBLE_EQ(pane->ViewY1(), 127) << "a factor within 0.001 of 1 changes nothing";
  EXPECT_EQ(pane->ViewX1(), 100);
}

TEST(GraphPaneTest, DraggingALabelLineStretchesItsAxis) {
  const struct {
    const char* name;
    bool valueAxis;
    int from, to;
    double factor;
  } cases[] = {
      {"value 20 to where 40 was", true, 107, 87, 0.5},
      {"value 40 to where 80 was", true, 87, 47, 0.5},
      {"x 2 to where 4 was", false, 50, 70, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The strip of 20 pixels at the top moves the plot down, so 20 is added to the y of value
    // lines below.
    auto pane = NewPane(20);
    if (!c.valueAxis) {
      // A range of 10 over 100 pixels gives 10 pixels a unit, which puts x 2 at pixel 50 and x 4
      // at 70.
      pane->SetRanges(0, 10, 0, 127);
      pane->ShowXRange(30, 0, 10);
    }
    // Painting records the label lines, so it comes before the mouse looks for one.
    pane->PaintImage(QSize(130, 147));
    const double units = c.valueAxis ? pane->ValueUnitsPerStep() : pane->XUnitsPerStep();
    // The mouse has to be in an axis strip: x 10 lies in the left one, 30 wide, and y 10 in the
    // top one, 20 high.
    const int x = c.valueAxis ? 10 : c.from, y = c.valueAxis ? c.from + 20 : 10;
    pane->MouseMove(x, y, {});
    // Moving over a label line is what switches the mode, before a button is pressed.
    ASSERT_EQ(CGrCtGraphPane::CursorModeNow(), c.valueAxis ? CGrCtGraphPane::kSizeValues : CGrCtGraphPane::kSizeX);
    pane->MouseDown(x, y, Qt::LeftButton, {});
    const int tx = c.valueAxis ? 10 : c.to, ty = c.valueAxis ? c.to + 20 : 10;
    pane->MouseMove(tx, ty, {});
    pane->MouseUp(tx, ty, {});
    if (c.valueAxis) {
      // Value 20 sat 20 pixels above the bottom and is dragged to 40, so each pixel now stands for
      // half as much and the top of the view falls from 127 to 63.5.
      EXPECT_DOUBLE_EQ(pane->ValueUnitsPerStep(), units * c.factor);
      EXPECT_DOUBLE_EQ(pane->ViewY1(), 127 * c.factor);
    } else {
      EXPECT_DOUBLE_EQ(pane->XUnitsPerStep(), units * c.factor);
      EXPECT_DOUBLE_EQ(pane->ViewX1(), 10 * c.factor);
    }
  }
  CGrCtGraphPane::SetCursorMode(CGrCtGraphPane::kDrawing);
}

// The points of a drag from (x0, y0) through the moves to its end.
std::vector<GraphPoint> Stroke(CGrCtGraphPane& pane, std::vector<QPoint> path, Qt::KeyboardModifiers modifiers) {
  // The pointer is moved to the start before the press, because moving is what settles the cursor
  // mode.
  pane.MouseMove(path[0].x(), path[0].y(), modifiers);
  pane.MouseDown(path[0].x(), path[0].y(), Qt::LeftButton, modifiers);
  for (size_t i = 1; i < path.size(); ++i) pane.MouseMove(path[i].x(), path[i].y(), modifiers);
  pane.MouseUp(path.back().x(), path.back().y(), modifiers);
  // Returns what the pane holds after the stroke, earlier points included, so callers that compare
  // the result start from an empty pane.
  std::vector<GraphPoint> points;
  for (int i = 0; i < pane.Data().GetCount(); ++i) points.push_back(pane.Data().GetPoint(i));
  return points;
}

TEST(GraphPaneTest, AFreehandStrokeAddsPointsWhereTheValueChanges) {
  const struct {
    const char* name;
    bool shiftInverts, shift;
    std::vector<QPoint> path;
    std::vector<int> values;
  } cases[] = {
      {"horizontal over three moves: one point", false, false, {{40, 63}, {50, 63}, {60, 63}, {80, 63}}, {64}},
      {"a rising line: one point a new value", false, false, {{40, 127}, {50, 117}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"Shift makes it horizontal", false, true, {{40, 127}, {50, 117}}, {}},
      {"inverted: horizontal without Shift", true, false, {{40, 100}, {50, 90}}, {27}},
      {"inverted: free with Shift", true, true, {{40, 127}, {45, 122}}, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pane = NewPane();
    // The last flag swaps the meaning of Shift; without it Shift holds the stroke level, with it
    // Shift sets the stroke free.
    pane->SetStyle(false, false, false, true, false, c.shiftInverts);
    const std::vector<GraphPoint> points = Stroke(*pane, c.path, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    std::vector<int> values;
    for (const GraphPoint& p : points) {
      values.push_back(p.value);
      EXPECT_EQ(p.flags, graph_point::kEdited);
    }
    EXPECT_EQ(values, c.values);
    if (!points.empty()) {
      // Pixel 40 is x 10. A rising stroke starts there at value 0, which adds no point, so its
      // first point is value 1 at x 11; a level stroke has its point at x 10 itself.
      EXPECT_EQ(points.front().x, 10 + (c.values.size() > 1 ? 1 : 0));
    }
  }
}

TEST(GraphPaneTest, AStraightStrokeSetsTheBarsUnderIt) {
  auto pane = NewPane(0, true);
  // Eleven bars, at 0, 10 and so on to 100, all at 50.
  for (int x = 0; x <= 100; x += 10) pane->Data().SetPoint(x, 50, 0);
  pane->ClearModified();
  Stroke(*pane, {{50, 117}, {70, 97}}, {});  // x 20 to 40, values 10 to 30
  EXPECT_EQ(pane->Data().ValueAt(20, 0), 10);
  // Halfway along the line the value is halfway too: 20, between 10 and 30.
  EXPECT_EQ(pane->Data().ValueAt(30, 0), 20);
  EXPECT_EQ(pane->Data().ValueAt(40, 0), 30);
  EXPECT_EQ(pane->Data().ValueAt(50, 0), 50);
  // The stroke changed the three bars it passed and added none between them.
  EXPECT_EQ(pane->Data().GetCount(), 11);
}

TEST(GraphPaneTest, LinkedPanesTakeThePointsAndForgetADestroyedPartner) {
  auto a = NewPane();
  auto b = NewPane();
  b->SetRanges(0, 200, 0, 127);  // twice as wide: the points are rescaled
  a->LinkPane(b.get());
  // Linking the same pane twice must not store it twice, or it would take each point twice.
  a->LinkPane(b.get());
  EXPECT_EQ(a->LinkedCount(), 1);
  EXPECT_TRUE(b->IsLinkedTo(a.get()));
  // Two equal points make a click without movement, which sets a single point.
  Stroke(*a, {{40, 63}, {40, 63}}, {});
  ASSERT_EQ(a->Data().GetCount(), 1);
  ASSERT_EQ(b->Data().GetCount(), 1);
  EXPECT_EQ(b->Data().GetPoint(0).value, 64);
  b.reset();
  // A destroyed pane has to leave its partner's list; otherwise the next stroke would write to
  // freed memory.
  EXPECT_EQ(a->LinkedCount(), 0);
  Stroke(*a, {{60, 30}, {60, 30}}, {});
  EXPECT_EQ(a->Data().GetCount(), 2);
}

TEST(GraphPaneTest, ColoursFollowTheActiveStateByPixel) {
  auto pane = NewPane(10);
  // The value holds before the first point, so the step line runs at 64 up to x 50 and at 100
  // after it.
  pane->Data().defaultValue = 64;
  pane->SetStyle(true, false, true, true, false, false);
  // With 30 pixels at the left and 10 at the top, this point is painted at pixel (80, 37), which
  // is probed on its own below.
  pane->Data().SetPoint(50, 100, 0);
  const struct {
    const char* name;
    int x, y;
    int colour;  // a colour pair, or -1 for the point colour
  } probes[] = {
      {"corner: window", 5, 5, CGrCtGraphPane::kWindow},
      {"value strip between labels", 5, 40, CGrCtGraphPane::kAxisStrip},
      {"x strip", 60, 5, CGrCtGraphPane::kAxisStrip},
      {"plot", 100, 120, CGrCtGraphPane::kPlot},
      {"the step line before the point", 50, 10 + 127 - 64, CGrCtGraphPane::kGraph},
      {"the step line after the point", 110, 10 + 127 - 100, CGrCtGraphPane::kGraph},
  };
  for (const bool active : {false, true}) {
    // The argument is not the new state: after SetActive(false) the pane is expected in its active
    // colours.
    if (active) pane->SetActive(false);
    const QImage image = pane->PaintImage(QSize(130, 137));
    for (const auto& p : probes) {
      SCOPED_TRACE(testing::Message() << p.name << (active ? " (active)" : " (inactive)"));
      EXPECT_EQ(image.pixel(p.x, p.y), Rgb(pane->Colour(p.colour, active ? 1 : 0)));
    }
    EXPECT_EQ(image.pixel(80, 10 + 127 - 100), active ? qRgb(255, 0, 0) : qRgb(127, 0, 0)) << "the point";
  }
  EXPECT_EQ(pane->Colour(CGrCtGraphPane::kPlot, 1), RGB(176, 176, 176));
  // Inactive colours are half as bright: 176 becomes 88, and the point's red goes from 255 to 127.
  EXPECT_EQ(pane->Colour(CGrCtGraphPane::kPlot, 0), RGB(88, 88, 88));

  // An empty value range paints the background alone.
  pane->SetRanges(0, 100, 64, 64);
  pane->ResetValueView();
  const QImage empty = pane->PaintImage(QSize(130, 137));
  // Samples the plot every 7 pixels, starting one pixel inside both strips, and stops at the first
  // one that is not background.
  for (int y = 11; y < 137; y += 7)
    for (int x = 31; x < 130; x += 7) ASSERT_EQ(empty.pixel(x, y), Rgb(pane->Colour(CGrCtGraphPane::kPlot, 1)));
}

TEST(GraphPaneTest, ClipboardFormatsAreRegisteredOnceByName) {
  const unsigned gcmi = RegisterGcmiFormat();
  // Windows gives registered clipboard formats ids from 0xC000 up, so a lower number would clash
  // with the standard ones.
  EXPECT_GE(gcmi, 0xC000u);
  // A format is known by its name, so registering it again returns the same id.
  EXPECT_EQ(RegisterGcmiFormat(), gcmi);
  EXPECT_NE(RegisterGcevFormat(), gcmi);
  EXPECT_NE(RegisterGcetFormat(), RegisterGcevFormat());
  CGrCtGraphPane pane;
  EXPECT_EQ(pane.ClipboardFormat(), 0u);
}

}  // namespace
