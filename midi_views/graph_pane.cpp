/*
 * Maps a view window over a list of x/value points (x0_..x1_ by y0_..y1_) onto a pixel rectangle
 * (left_..right_ by top_..bottom_), and draws, scrolls, zooms and edits through that mapping.
 * Layout sets up both sides; Zoom, ScrollTo and EndAxisDrag then move the view itself. A change
 * only marks the kept image stale, and the next Paint draws it again and records the label line
 * pixels that HitTestAxes later searches. Mouse input runs from MouseDown through MouseMove to
 * MouseUp, where a finished stroke reaches OnGraphEdited and the linked panes. The cursor mode,
 * the active pane and the list of live panes are shared by the whole program and have no lock, so
 * they belong to the GUI thread.
 */
#include "midi_views/graph_pane.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>

namespace {

// The mask drops the bit that each channel's shift pushes into its neighbour: white 0xFFFFFF
// shifts to 0x7FFFFF and masks to 0x7F7F7F.
constexpr COLORREF kHalf = 0x007F7F7F;  // each channel halved: (c >> 1) & kHalf
constexpr int kLabelSpacing = 15;       // pixels between value labels at least
constexpr int kLabelSteps[] = {1, 2, 5, 10, 20, 50, 100};

// One mode for all panes. Change it through SetCursorMode, which also updates the cursor of each
// live pane.
int theCursorMode = CGrCtGraphPane::kDrawing;
QPointer<CGrCtGraphPane> Active;
// Raw pointers, kept valid by the constructor adding and the destructor removing the pane. The
// function-local static exists from its first use, whatever the order of static initialisation.
std::vector<CGrCtGraphPane*>& LivePanes() {
  static std::vector<CGrCtGraphPane*> panes;
  return panes;
}

// Casting a NaN or an out-of-range double to an integer is undefined, so those are replaced or
// clamped first. The result is cut toward zero, which is why callers add 0.5 when they want
// rounding.
int64_t Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

// Half the int range leaves headroom, so adding small offsets to the result cannot overflow.
int ToInt(double v) { return static_cast<int>(std::clamp<int64_t>(Trunc(v), INT_MIN / 2, INT_MAX / 2)); }

// The positions of a scroll bar over a range: lo..hi as given, or 0..kFine when they do not fit.
struct BarScale {
  double lo = 0, hi = 0;
  static constexpr double kFine = 1e9;
  bool fits() const { return lo >= INT_MIN / 2 && hi <= INT_MAX / 2; }
  int min() const { return fits() ? static_cast<int>(lo) : 0; }
  int max() const { return fits() ? static_cast<int>(hi) : static_cast<int>(kFine); }
  // Converts a length in the scale's own units into bar positions, for the step sizes. It is 1
  // when the range fits an int; the lower limit of 1.0 keeps an empty range from dividing by zero.
  double PositionScale() const { return fits() ? 1.0 : kFine / std::max(1.0, hi - lo); }
};

}  // namespace

int GraphAxisTracker::HitValueLine(int y) const {
  // The first match wins. Lines are stored from the lowest value up, so of two lines within the
  // tolerance the one with the lower value is taken.
  for (size_t i = 0; i < valueLines.size(); ++i)
    if (std::abs(valueLines[i] - y) <= tolerance) return static_cast<int>(i);
  return -1;
}

int GraphAxisTracker::HitXLine(int x) const {
  for (size_t i = 0; i < xLines.size(); ++i)
    if (std::abs(xLines[i] - x) <= tolerance) return static_cast<int>(i);
  return -1;
}

CGrCtGraphPane::CGrCtGraphPane(QWidget* parent) : QWidget(parent) {
  const COLORREF active[kColourCount] = {RGB(200, 200, 200), RGB(0, 0, 180), RGB(0, 0, 0), RGB(0, 0, 0),
                                         RGB(255, 255, 255), RGB(255, 255, 255), RGB(176, 176, 176)};
  for (int i = 0; i < kColourCount; ++i) {
    colours_[i][1] = active[i];
    // The inactive set is the active one at half brightness: a channel of 200 becomes 100.
    colours_[i][0] = (active[i] >> 1) & kHalf;
  }
  pointColours_[0] = RGB(127, 0, 0);
  pointColours_[1] = RGB(255, 0, 0);
  labelFont_.CreatePointFont(70, "Arial");
  vbar_ = new QScrollBar(Qt::Vertical, this);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  connect(vbar_, &QScrollBar::valueChanged, this, [this](int p) { ScrollTo(Qt::Vertical, p); });
  connect(hbar_, &QScrollBar::valueChanged, this, [this](int p) { ScrollTo(Qt::Horizontal, p); });
  // Must follow the creation of both scroll bars, since SetFrame shows or hides them through their
  // pointers.
  SetFrame(true, true, valueStripWidth_, xStripHeight_, data_.tolerance);
  // Without tracking, Qt reports moves only while a button is held, and neither the hover report
  // nor the cursor change over a label line would work.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  LivePanes().push_back(this);
  ApplyCursor();
}

CGrCtGraphPane::~CGrCtGraphPane() {
  // Partners hold this pane too, so the link is cut on both sides. Their QPointers still point
  // here while this destructor runs, as Qt clears them only in the base class destructors; dead
  // entries are swept out on the way.
  for (const QPointer<CGrCtGraphPane>& other : linked_)
    if (other)
      std::erase_if(other->linked_, [this](const QPointer<CGrCtGraphPane>& p) { return !p || p.data() == this; });
  linked_.clear();
  if (Active.data() == this) Active = nullptr;
  std::erase(LivePanes(), this);
  image_ = QImage();
}

// ---- Set-up ----

void CGrCtGraphPane::SetFrame(bool verticalBar, bool horizontalBar, int valueStripWidth, int xStripHeight,
                              double xTolerance) {
  verticalBar_ = verticalBar;
  horizontalBar_ = horizontalBar;
  valueStripWidth_ = std::max(0, valueStripWidth);
  xStripHeight_ = std::max(0, xStripHeight);
  data_.tolerance = xTolerance;
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  vbarSize_ = verticalBar ? extent : 0;
  hbarSize_ = horizontalBar ? extent : 0;
  vbar_->setVisible(verticalBar);
  hbar_->setVisible(horizontalBar);
  // A pane without a size has nothing to fit yet; resizeEvent or SetClientSize does it later.
  if (width() > 0 && height() > 0) FitClientToWidget();
}

void CGrCtGraphPane::SetStyle(bool showPoints, bool bars, bool highlight, bool freehand, bool automaticPointSize,
                              bool shiftInverts) {
  // Only stores the switches. The automatic point size is worked out at the next SetClientSize.
  showPoints_ = showPoints;
  bars_ = bars;
  highlight_ = highlight;
  freehand_ = freehand;
  automaticPointSize_ = automaticPointSize;
  shiftInverts_ = shiftInverts ? 1 : 0;
}

void CGrCtGraphPane::SetRanges(double xMin, double xMax, int32_t valueMin, int32_t valueMax) {
  // Changes the limits of the list but not the view, which meets them at the next Layout or
  // ResetValueView.
  data_.SetRanges(xMin, xMax, valueMin, valueMax);
}

void CGrCtGraphPane::SetValueScale(int stepPixels, double unitsPerStep, double viewTop) {
  valueStep_ = stepPixels;
  valueUnits_ = unitsPerStep;
  // Read only by the first Layout. Later layouts keep the top that scrolling, zooming or
  // ResetValueView left in y1_.
  valueTop_ = viewTop;
}

void CGrCtGraphPane::SetXScale(int stepPixels, double unitsPerStep, double origin) {
  xStep_ = stepPixels;
  xUnits_ = unitsPerStep;
  // Unlike the value top, the origin is read by each Layout, so code that moves x0_ has to move
  // xOrigin_ with it.
  xOrigin_ = origin;
}

void CGrCtGraphPane::SetColours(int state, COLORREF window, COLORREF graph, COLORREF labels, COLORREF spare1,
                                COLORREF axisStrip, COLORREF spare2, COLORREF plot) {
  const int s = state ? 1 : 0;
  const COLORREF set[kColourCount] = {window, graph, labels, spare1, axisStrip, spare2, plot};
  for (int i = 0; i < kColourCount; ++i) colours_[i][s] = set[i];
  imageValid_ = false;
}

void CGrCtGraphPane::ShowXRange(int left, double x0, double x1) {
  if (left == valueStripWidth_ && x0 == x0_ && x1 == x1_ && laidOut_) return;
  valueStripWidth_ = std::max(0, left);
  const int width = client_.width() - valueStripWidth_;
  // The range is expressed as an origin and units per one-pixel step, from which Layout rebuilds
  // it. For 0..8 over 400 pixels the units are 0.02, and Layout gets x1_ = 0 + 400 * 0.02 = 8,
  // capped at the list's xMax.
  xOrigin_ = x0;
  xStep_ = 1;
  // The units follow the plot's width, so the range shown is exactly x0..x1.
  xUnits_ = width > 0 ? (x1 - x0) / width : 0;
  Layout(valueStripWidth_, xStripHeight_, client_.width(), client_.height());
  UpdateScrollBars();
  Invalidate(false);
}

void CGrCtGraphPane::ResetValueView() {
  const int height = bottom_ - top_;
  valueTop_ = data_.valueMax;
  // Set directly because Layout takes valueTop_ only the first time. The units then spread the
  // whole range over the plot: 0..127 on 254 pixels with 10-pixel steps gives 127 * 10 / 254 = 5
  // per step.
  y1_ = data_.valueMax;
  if (valueStep_ > 0 && height > 0) valueUnits_ = double(data_.valueMax - data_.valueMin) * valueStep_ / height;
  Layout(valueStripWidth_, xStripHeight_, client_.width(), client_.height());
  UpdateScrollBars();
}

void CGrCtGraphPane::SetCursorMode(int mode) {
  theCursorMode = mode;
  for (CGrCtGraphPane* pane : LivePanes()) pane->ApplyCursor();
}

int CGrCtGraphPane::CursorModeNow() { return theCursorMode; }

CGrCtGraphPane* CGrCtGraphPane::ActivePane() { return Active.data(); }

void CGrCtGraphPane::ApplyCursor() {
  switch (theCursorMode) {
    case kArrow: setCursor(Qt::ArrowCursor); break;
    case kSizeValues: setCursor(Qt::SizeVerCursor); break;
    case kSizeX: setCursor(Qt::SizeHorCursor); break;
    case kZoom: setCursor(Qt::PointingHandCursor); break;
    default: setCursor(Qt::CrossCursor); break;
  }
}

void CGrCtGraphPane::SetActive(bool redraw) {
  // Kept before the overwrite so that the pane losing the active colours is drawn again as well.
  // With redraw false only the pointer changes.
  QPointer<CGrCtGraphPane> previous = Active;
  Active = this;
  if (!redraw) return;
  if (previous && previous.data() != this) previous->Invalidate(true);
  Invalidate(true);
}

// With highlighting off, even the active pane is drawn in the inactive colours.
bool CGrCtGraphPane::ActiveState() const { return Active.data() == this && highlight_; }

void CGrCtGraphPane::SetHighlight(bool on) {
  highlight_ = on;
  // Other panes use the inactive colours whatever the switch says, so only the active one needs
  // drawing again.
  if (Active.data() == this) Redraw();
}

void CGrCtGraphPane::LinkPane(CGrCtGraphPane* other) {
  if (!other || other == this) return;
  // Each direction is checked by itself, so repeated calls add no duplicates and a one-sided link
  // is completed.
  if (!IsLinkedTo(other)) linked_.emplace_back(other);
  if (!other->IsLinkedTo(this)) other->linked_.emplace_back(this);
}

bool CGrCtGraphPane::IsLinkedTo(const CGrCtGraphPane* other) const {
  // Entries whose pane has been deleted are skipped, so a null argument matches nothing.
  return std::any_of(linked_.begin(), linked_.end(), [other](const auto& p) { return p && p.data() == other; });
}

int CGrCtGraphPane::LinkedCount() const {
  return static_cast<int>(std::count_if(linked_.begin(), linked_.end(), [](const auto& p) { return !p.isNull(); }));
}

void CGrCtGraphPane::Redraw() {
  // Score panes are placed while their view paints: a repaint here would paint inside that paint
  // and end its painter, so the pane is painted with the next round.
  imageValid_ = false;
  update();
}

// The flag is ignored: the image is redrawn in full either way.
void CGrCtGraphPane::Invalidate(bool) {
  imageValid_ = false;
  update();
}

// ---- Geometry ----

bool CGrCtGraphPane::Convertible() const {
  // Guards the divisions in the conversions: both the pixel and the value spans must be positive
  // and finite. A NaN fails the comparisons and so counts as not convertible.
  return right_ > left_ && bottom_ > top_ && x1_ > x0_ && y1_ > y0_ && std::isfinite(x1_ - x0_) &&
         std::isfinite(y1_ - y0_);
}

bool CGrCtGraphPane::PixelToValue(int px, int py, double* x, int32_t* value) const {
  if (!Convertible() || px < left_ || px > right_ || py < top_ || py > bottom_) return false;
  const double vx = x0_ + (x1_ - x0_) * (px - left_) / (right_ - left_);
  // Pixels grow downward and values upward, so the distance is measured from the bottom. The 0.5
  // rounds values from 0 up to the nearest: with 0..127 over 254 pixels, 11 pixels above the
  // bottom give 5.5 + 0.5 = 6.
  const double vy = y0_ + (y1_ - y0_) * (bottom_ - py) / (bottom_ - top_) + 0.5;
  // The inner max keeps the bounds in order if the list's range is reversed, as std::clamp
  // requires. The value below is treated the same way.
  if (x) *x = std::clamp(vx, data_.xMin, std::max(data_.xMin, data_.xMax));
  if (value)
    *value = static_cast<int32_t>(std::clamp<int64_t>(Trunc(vy), data_.valueMin, std::max(data_.valueMin, data_.valueMax)));
  return true;
}

// Expects a convertible view, as it divides by the x span. With 0..8 shown on pixels 30..430, x =
// 2 gives 100 + 30.5, cut to 130.
int CGrCtGraphPane::PixelXOf(double x) const {
  if (x < x0_) return left_ - 2 * barWidth_;
  if (x > x1_) return right_ + 2 * barWidth_;
  return ToInt((right_ - left_) * (x - x0_) / (x1_ - x0_) + left_ + 0.5);
}

int CGrCtGraphPane::PixelYOf(double value) const {
  if (value < y0_) return bottom_ + 2 * barWidth_;
  if (value > y1_) return top_ - 2 * barWidth_;
  // Subtracting from top_ + bottom_ mirrors the axis, so y0_ lands on bottom_ and y1_ on top_.
  // With 0..127 on pixels 20..274, the value 32 gives 84 before mirroring and 294 - 84 = 210 after
  // it.
  return top_ + bottom_ - ToInt(top_ + (value - y0_) * (bottom_ - top_) / (y1_ - y0_) + 0.5);
}

bool CGrCtGraphPane::ValueToPixel(double x, int32_t value, int* px, int* py) const {
  if (!Convertible()) return false;
  // The pixels are written even when the result is false for a point outside the view; they are
  // left untouched only when the view is not convertible.
  if (px) *px = PixelXOf(x);
  if (py) *py = PixelYOf(value);
  return x >= x0_ && x <= x1_ && value >= y0_ && value <= y1_;
}

// Order matters here: the rectangle is cut to its final size first, then the view is derived from
// it, and last the units are recomputed from the view actually shown.
void CGrCtGraphPane::Layout(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  // An empty plot has no scale: conversions fail and nothing but the background is drawn.
  if (valueStep_ <= 0 || xStep_ <= 0 || right_ <= left_ || bottom_ <= top_) {
    tracker_.bounds = PlotRect();
    return;
  }
  // Cuts the height to whole value steps: 127 pixels with 10-pixel steps become 120. A plot lower
  // than one step becomes one pixel high.
  bottom_ = std::max(top_ + 1, top_ + valueStep_ * ((bottom_ - top_) / valueStep_));
  right_ = std::max(right_, left_ + 1);
  const int width = right_ - left_, height = bottom_ - top_;
  x0_ = xOrigin_;
  x1_ = std::min(x0_ + double(width) / xStep_ * xUnits_, data_.xMax);
  // Keeps the x range from being empty when the origin lies at or past the list's end.
  if (x1_ <= x0_) x1_ = x0_ + data_.tolerance;
  // After a cap at xMax the units match the shorter range, so another Layout at the same width
  // gives the same view.
  xUnits_ = (x1_ - x0_) * xStep_ / width;
  if (!laidOut_) y1_ = valueTop_;
  laidOut_ = true;
  // Counts the steps to the nearest whole one and goes down from the top: 120 pixels at 10 per
  // step make 12 steps, and at 5 units each a top of 127 gives y0_ = 67. The view does not go
  // below the list's minimum.
  y0_ = std::max(y1_ - double((valueStep_ / 2 + height) / valueStep_) * valueUnits_, double(data_.valueMin));
  if (y1_ > y0_) valueUnits_ = (y1_ - y0_) * valueStep_ / height;
  tracker_.bounds = PlotRect();
}

int CGrCtGraphPane::LabelStep(double valueSpan, int plotHeight) {
  if (plotHeight <= 0 || !(valueSpan > 0) || !std::isfinite(valueSpan)) return 0;
  // Units covered by one label spacing. A span of 127 over 254 pixels needs 7.5, rounded up to 8,
  // so the step is 10.
  const double needed = std::ceil(valueSpan / plotHeight * kLabelSpacing);
  for (const int step : kLabelSteps)
    if (step >= needed) return step;
  return 100;
}

void CGrCtGraphPane::SetClientSize(int width, int height) {
  client_ = QSize(std::max(0, width), std::max(0, height));
  // A tenth of the shorter side, held within 2..4 pixels: 30 pixels give 3.
  if (automaticPointSize_) pointRadius_ = barWidth_ = std::clamp(std::min(client_.width(), client_.height()) / 10, 2, 4);
  Layout(valueStripWidth_, xStripHeight_, client_.width(), client_.height());
  imageValid_ = false;
  UpdateScrollBars();
}

void CGrCtGraphPane::Zoom(double xFactor, double valueFactor, double centreX, double centreValue) {
  auto counts = [](double factor, double span) {
    // Skips an axis whose factor is practically 1, too small or negative, or whose span is too
    // small to divide.
    return std::abs(factor - 1) > 0.001 && factor > 0.001 && span > 0.00001;
  };
  bool changed = false;
  if (counts(xFactor, x1_ - x0_) && right_ > left_) {
    double width = (x1_ - x0_) / xFactor;
    const double room = data_.xMax - data_.xMin;
    double start = centreX - width / 2;
    if (width > room) width = room, start = data_.xMin;
    // Slides the view back inside the list and keeps its width. In a list of 0..8 shown whole, a
    // factor of 2 about x = 6 gives a width of 4 and the view 4..8.
    start = std::clamp(start, data_.xMin, data_.xMax - width);
    // The origin moves too; otherwise the next Layout would put the old start back.
    x0_ = xOrigin_ = start;
    x1_ = start + width;
    xUnits_ = width * xStep_ / (right_ - left_);
    changed = true;
  }
  if (counts(valueFactor, y1_ - y0_) && bottom_ > top_) {
    const double height = (y1_ - y0_) / valueFactor;
    const double units = height * valueStep_ / (bottom_ - top_);
    // Ends zooming in once a value step would cover less than 0.01 units.
    if (units >= 0.01) {
      double top = std::min(centreValue + height / 2, double(data_.valueMax));
      // A view that falls below the minimum is moved up instead of cut. In a list of 0..127, a
      // height of 64 about 10 puts the top at 42 and the bottom at -22, so the view becomes 0..64.
      if (top - height < data_.valueMin) top = std::min(data_.valueMin + height, double(data_.valueMax));
      y1_ = top;
      y0_ = std::max(top - height, double(data_.valueMin));
      valueUnits_ = (y1_ - y0_) * valueStep_ / (bottom_ - top_);
      changed = true;
    }
  }
  if (!changed) return;
  UpdateScrollBars();
  Redraw();
}

// ---- Scroll bars ----

void CGrCtGraphPane::UpdateScrollBars() {
  // Setting a bar's range or value emits valueChanged, which leads to ScrollTo. The flag makes
  // that call return, so the rounded bar position does not overwrite the exact view.
  settingBars_ = true;
  const bool ok = Convertible();
  if (horizontalBar_) {
    // The slack of 0.001 absorbs rounding, so a bar with nothing to scroll is disabled.
    const bool whole = x0_ <= data_.xMin + 0.001 && x1_ >= data_.xMax - 0.001;
    if (!ok || whole) {
      hbar_->setEnabled(false);
    } else {
      // Bar positions are tenths of a unit and stand for the view's left edge, so the range ends
      // one view width before the list does. A view of 20 in a list of 0..100 gives w = 200 and
      // the range 0..800; with x0_ = 40 the fraction is 0.5 and the position 400.
      const double w = double(Trunc((x1_ - x0_) * 10 + 0.5));
      BarScale s{double(Trunc(data_.xMin * 10 + 0.5)), double(Trunc(data_.xMax * 10 + 0.5)) - w};
      const double k = s.PositionScale();
      hbar_->setEnabled(true);
      hbar_->setRange(s.min(), std::max(s.min(), s.max()));
      hbar_->setSingleStep(std::max(1, ToInt(w / 10 * k)));
      // A page is nine tenths of the view, so a strip of the old view stays in sight.
      hbar_->setPageStep(std::max(1, ToInt((w - w / 10) * k)));
      const double room = data_.xMax - (x1_ - x0_) - data_.xMin;
      const double f = room > 0 ? (x0_ - data_.xMin) / room : 0;
      hbar_->setValue(ToInt(s.min() + f * (s.max() - s.min())));
    }
  }
  if (verticalBar_) {
    const bool whole = y0_ <= data_.valueMin + 0.001 && y1_ >= data_.valueMax - 0.001;
    if (!ok || whole) {
      vbar_->setEnabled(false);
    } else {
      const double h = double(Trunc((y1_ - y0_) * 10 + 0.5));
      BarScale s{double(Trunc(data_.valueMin * 10.0 + 0.5)), double(Trunc(data_.valueMax * 10.0 + 0.5)) - h};
      const double k = s.PositionScale();
      vbar_->setEnabled(true);
      vbar_->setRange(s.min(), std::max(s.min(), s.max()));
      vbar_->setSingleStep(std::max(1, ToInt(h / 10 * k)));
      vbar_->setPageStep(std::max(1, ToInt((h - h / 10) * k)));
      const double room = data_.valueMax - (y1_ - y0_) - data_.valueMin;
      const double f = room > 0 ? (y0_ - data_.valueMin) / room : 0;
      // The top of the bar shows the highest values.
      vbar_->setValue(s.max() - ToInt(f * (s.max() - s.min())));
    }
  }
  settingBars_ = false;
}

void CGrCtGraphPane::ScrollTo(Qt::Orientation orientation, int position) {
  if (settingBars_ || !Convertible()) return;
  // The inverse of UpdateScrollBars: the position is read as a fraction of the bar's own range, so
  // it holds for scaled ranges too. The view keeps its span and only moves.
  QScrollBar* bar = orientation == Qt::Horizontal ? hbar_ : vbar_;
  const double span = double(bar->maximum()) - bar->minimum();
  double f = span > 0 ? (double(position) - bar->minimum()) / span : 0;
  if (orientation == Qt::Horizontal) {
    const double width = x1_ - x0_;
    x0_ = xOrigin_ = data_.xMin + f * std::max(0.0, data_.xMax - width - data_.xMin);
    x1_ = x0_ + width;
  } else {
    // The vertical bar has the highest values at its top, so the fraction is turned round before
    // use.
    f = 1 - f;
    const double height = y1_ - y0_;
    y0_ = data_.valueMin + f * std::max(0.0, data_.valueMax - height - data_.valueMin);
    y1_ = y0_ + height;
  }
  Invalidate(false);
}

// ---- Drawing ----

void CGrCtGraphPane::DrawBackground(DrawContext& dc, int x, int y) {
  const int s = ActiveState() ? 1 : 0;
  const DcBrush window(colours_[kWindow][s]), plot(colours_[kPlot][s]);
  dc.FillRect(RECT{x, y, x + client_.width(), y + client_.height()}, window);
  if (right_ > left_ && bottom_ > top_) dc.FillRect(RECT{x + left_, y + top_, x + right_, y + bottom_}, plot);
}

void CGrCtGraphPane::Paint(DrawContext& dc, int x, int y, bool force) {
  if (client_.isEmpty()) return;
  if (image_.size() != client_) {
    image_ = QImage(client_, QImage::Format_RGB32);
    imageValid_ = false;
  }
  if (!imageValid_ || force) {
    DrawContext context(&image_);
    DrawBackground(context, 0, 0);
    if (Convertible()) {
      DrawGraph(context);
      if (showPoints_) DrawPoints(context);
      // Points are not clipped to the plot, so the strips are painted after them and cover any
      // circle that reaches in.
      if (top_ > 0) DrawXStrip(context);
      if (left_ > 0) DrawValueStrip(context);
    }
    imageValid_ = true;
  }
  dc.SetDIBitsToDevice(x, y, image_, image_.rect());
}

QImage CGrCtGraphPane::PaintImage(QSize size) {
  SetClientSize(size.width(), size.height());
  // An empty size still gives an image of at least one pixel a side. It stays black, since Paint
  // returns at once for an empty client area.
  QImage out(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  out.fill(Qt::black);
  {
    DrawContext dc(&out);
    Paint(dc, 0, 0, true);
  }
  return out;
}

void CGrCtGraphPane::DrawGraph(DrawContext& dc) {
  const int s = ActiveState() ? 1 : 0;
  const int penWidth = bars_ ? barWidth_ / 2 + 1 : barWidth_;
  const DcPen pen(PS_SOLID, penWidth, colours_[kGraph][s]);
  const DcBrush brush(colours_[kGraph][s]);
  // Points outside the view get pixels beyond the edges, and the clip cuts off what is drawn
  // toward them. It is lifted again at the end, as the strips lie outside the plot.
  dc.IntersectClipRect(PlotRect());
  const DcPen* oldPen = dc.SelectPen(&pen);
  const int count = data_.GetCount();
  if (bars_) {
    for (int i = 0; i < count; ++i) {
      GraphPoint* p = data_.PointAt(i);
      if ((p->flags & graph_point::kKindMask) != graph_point::kUser || p->x < x0_) continue;
      // Stopping here relies on the points being in rising x order.
      if (p->x > x1_) break;
      const int px = PixelXOf(p->x), py = PixelYOf(p->value);
      if (py >= bottom_) continue;
      if (penWidth > 4) {
        dc.FillRect(RECT{px - penWidth / 2, py, px - penWidth / 2 + penWidth, bottom_}, brush);
      } else {
        dc.MoveTo(px, bottom_);
        dc.LineTo(px, py);
      }
    }
  } else {
    // Steps: a value holds until the next point, so the line starts at the list's value for the
    // left edge. For each point it runs level to the point's x, then straight up or down to the
    // new value, and at last on to the right edge.
    int y = PixelYOf(data_.ValueAt(x0_, data_.defaultValue));
    dc.MoveTo(left_, y);
    for (int i = 0; i < count; ++i) {
      const GraphPoint* p = data_.PointAt(i);
      if (p->x < x0_) continue;
      if (p->x > x1_) break;
      const int px = PixelXOf(p->x);
      dc.LineTo(px, y);
      y = PixelYOf(p->value);
      dc.LineTo(px, y);
    }
    dc.LineTo(right_, y);
  }
  dc.SelectPen(oldPen);
  dc.SelectClipRect(nullptr);
}

void CGrCtGraphPane::DrawPoints(DrawContext& dc) {
  const int s = ActiveState() ? 1 : 0;
  const DcPen pen(PS_SOLID, 1, pointColours_[s]);
  const DcBrush brush(pointColours_[s]);
  const DcPen* oldPen = dc.SelectPen(&pen);
  const DcBrush* oldBrush = dc.SelectBrush(&brush);
  const int r = pointRadius_;
  for (int i = 0; i < data_.GetCount(); ++i) {
    GraphPoint* p = data_.PointAt(i);
    if ((p->flags & graph_point::kKindMask) != graph_point::kUser || p->x < x0_) continue;
    if (p->x > x1_) break;
    int px = 0, py = 0;
    if (!ValueToPixel(p->x, p->value, &px, &py)) continue;
    dc.Ellipse(px - r, py - r, px + r + 1, py + r + 1);
    // Only points drawn in this pass get a pixel position; the others keep what they had.
    p->pixelX = px;
    p->pixelY = py;
  }
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

void CGrCtGraphPane::DrawValueStrip(DrawContext& dc) {
  const int s = ActiveState() ? 1 : 0;
  dc.FillRect(RECT{0, top_, left_, bottom_}, DcBrush(colours_[kAxisStrip][s]));
  // Rebuilt with each drawing, so that HitTestAxes finds the lines where they are seen. The list
  // stays empty when there is no room for labels.
  tracker_.valueLines.clear();
  const int step = LabelStep(y1_ - y0_, bottom_ - top_);
  if (step <= 0) return;
  const DcFont* oldFont = dc.SelectFont(&labelFont_);
  const DcPen pen(PS_SOLID, 1, colours_[kLabels][s]);
  const DcPen* oldPen = dc.SelectPen(&pen);
  dc.SetTextColor(colours_[kLabels][s]);
  dc.SetBkMode(TRANSPARENT);
  const int widest = dc.GetTextExtent(std::to_string(data_.valueMax)).cx;
  const int lineEnd = std::max(0, left_ - widest - 10);
  // The first multiple of the step at or above the view's bottom: y0_ = 67 with a step of 10 gives
  // 7 * 10 = 70.
  const int64_t first = Trunc(std::ceil(std::ceil(y0_) / step)) * step;
  for (int64_t v = first; v < y1_; v += step) {
    const int py = PixelYOf(double(v));
    if (py < top_ || py > bottom_) continue;
    dc.MoveTo(1, py);
    dc.LineTo(lineEnd, py);
    tracker_.valueLines.push_back(py);
    RECT text{lineEnd + 2, py - 7, left_ - 3, py + 7};
    dc.DrawText(std::to_string(v), &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }
  dc.SelectPen(oldPen);
  dc.SelectFont(oldFont);
}

void CGrCtGraphPane::DrawXStrip(DrawContext& dc) {
  const int s = ActiveState() ? 1 : 0;
  dc.FillRect(RECT{left_, 0, right_, top_}, DcBrush(colours_[kAxisStrip][s]));
  tracker_.xLines.clear();
  // More marks than pixels cannot be told apart: the strip stays empty.
  if ((x1_ - x0_) * 2 > double(right_ - left_)) return;
  const DcFont* oldFont = dc.SelectFont(&labelFont_);
  const DcPen pen(PS_SOLID, 1, colours_[kLabels][s]);
  const DcPen* oldPen = dc.SelectPen(&pen);
  dc.SetTextColor(colours_[kLabels][s]);
  dc.SetBkMode(TRANSPARENT);
  const double unit = (right_ - left_) / (x1_ - x0_);
  // A sample text as wide as the longest expected number. Numbers are left out when a unit is no
  // wider than this, so that neighbours do not run together.
  const int textWidth = dc.GetTextExtent(x1_ >= 100 ? "999" : "99").cx;
  // Walks in halves: whole positions get a line, and each middle gets the number of its unit,
  // counted from 1. From x0_ = 2.3 the first mark is 2.5, labelled 3. Halves are exact in a
  // double, so the sums do not drift and the whole-number test is reliable.
  for (double m = std::ceil(2 * x0_) / 2; m < x1_; m += 0.5) {
    const int px = PixelXOf(m);
    if (std::floor(m) == m) {
      dc.MoveTo(px, 0);
      dc.LineTo(px, top_);
      tracker_.xLines.push_back(px);
    } else if (textWidth < unit) {
      RECT text{ToInt(px - unit / 2), 0, ToInt(px + unit / 2), top_};
      dc.DrawText(std::to_string(Trunc(m + 0.5)), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  dc.SelectPen(oldPen);
  dc.SelectFont(oldFont);
}

void CGrCtGraphPane::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  DrawContext dc(&painter, event->rect());
  Paint(dc, 0, 0, false);
  // The frame is painted over the widget and not into the kept image, so moving it costs no redraw
  // of the graph and leaves nothing behind.
  if (tracker_.dragging) {
    // The dragged label line's frame, inverted over the strip.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    if (tracker_.mode == GraphAxisTracker::kValueLine)
      painter.drawRect(QRect(QPoint(0, std::min(tracker_.grabbed, tracker_.current)),
                             QPoint(left_ - 1, std::max(tracker_.grabbed, tracker_.current))));
    else
      painter.drawRect(QRect(QPoint(std::min(tracker_.grabbed, tracker_.current), 0),
                             QPoint(std::max(tracker_.grabbed, tracker_.current), top_ - 1)));
  }
}

void CGrCtGraphPane::resizeEvent(QResizeEvent*) { FitClientToWidget(); }

void CGrCtGraphPane::FitClientToWidget() {
  const int w = width(), h = height();
  vbar_->setGeometry(w - vbarSize_, 0, vbarSize_, std::max(0, h - hbarSize_));
  // A hidden bar has size 0, so the client area then takes its room.
  hbar_->setGeometry(0, h - hbarSize_, std::max(0, w - vbarSize_), hbarSize_);
  SetClientSize(w - vbarSize_, h - hbarSize_);
}

// ---- Mouse ----

void CGrCtGraphPane::HitTestAxes(int x, int y) {
  int mode = theCursorMode;
  const bool inPlot = x >= left_ && x <= right_ && y >= top_ && y <= bottom_;
  int line = -1;
  if (x < left_ && y >= top_ && y <= bottom_ && tracker_.valueLinesOn && (line = tracker_.HitValueLine(y)) >= 0) {
    mode = kSizeValues;
    tracker_.mode = GraphAxisTracker::kValueLine;
    // Takes the line's own pixel and not the mouse's, so a grab that is slightly off does not
    // distort the stretch.
    tracker_.grabbed = tracker_.valueLines[line];
  } else if (y < top_ && x >= left_ && x <= right_ && tracker_.xLinesOn && (line = tracker_.HitXLine(x)) >= 0) {
    mode = kSizeX;
    tracker_.mode = GraphAxisTracker::kXLine;
    tracker_.grabbed = tracker_.xLines[line];
  } else {
    tracker_.Cancel();
    // The zoom mode stays until its owner ends it.
    if (mode != kZoom) mode = inPlot ? kDrawing : kArrow;
  }
  tracker_.grabbedIndex = line;
  // SetCursorMode visits each live pane, so it is called only on a change and not on each mouse
  // move.
  if (mode != theCursorMode) SetCursorMode(mode);
}

void CGrCtGraphPane::MouseDown(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  const bool inPlot = x >= left_ && x <= right_ && y >= top_ && y <= bottom_;
  // Zoom mode takes every button press, so no stroke or axis drag starts in it. A left click
  // doubles the value scale about the clicked value, a right click halves it, and the x axis keeps
  // its scale.
  if (theCursorMode == kZoom) {
    double vx = 0;
    int32_t value = 0;
    if (inPlot && PixelToValue(x, y, &vx, &value) && (button == Qt::LeftButton || button == Qt::RightButton))
      Zoom(1, button == Qt::LeftButton ? 2 : 0.5, vx, value);
    return;
  }
  if (button != Qt::LeftButton) return;
  // The cursor mode is program-wide, so this pane's own tracker must also hold a line, found by an
  // earlier mouse move over it.
  if ((theCursorMode == kSizeValues || theCursorMode == kSizeX) && tracker_.mode != GraphAxisTracker::kNone) {
    tracker_.dragging = true;
    tracker_.current = tracker_.grabbed;
    return;
  }
  if (theCursorMode != kDrawing || !inPlot || !Convertible()) return;
  // The press point becomes the start of the stroke, so the first DrawStroke runs from that point
  // to itself.
  lastX_ = x;
  lastY_ = y;
  drawing_ = true;
  DrawStroke(x, y, modifiers);
}

void CGrCtGraphPane::MouseMove(int x, int y, Qt::KeyboardModifiers modifiers) {
  if (drawing_) {
    DrawStroke(x, y, modifiers);
  } else if (tracker_.dragging) {
    tracker_.current = tracker_.mode == GraphAxisTracker::kValueLine ? std::clamp(y, top_, bottom_)
                                                                     : std::clamp(x, left_, right_);
    update();
    return;
  } else {
    HitTestAxes(x, y);
  }
  const bool insideX = x >= left_ && x <= right_, insideY = y >= top_ && y <= bottom_;
  double vx = 0;
  int32_t value = 0;
  // The mouse is first moved to the nearest plot pixel, so a position over a strip still gives a
  // usable coordinate. The two inside flags tell which of the axes the mouse is really within.
  if (!PixelToValue(std::clamp(x, left_, std::max(left_, right_)), std::clamp(y, top_, std::max(top_, bottom_)), &vx,
                    &value))
    return OnHover(false, 0, false, 0);
  OnHover(insideX, vx, insideY, value);
}

void CGrCtGraphPane::MouseUp(int x, int y, Qt::KeyboardModifiers modifiers) {
  if (tracker_.dragging) {
    tracker_.current = tracker_.mode == GraphAxisTracker::kValueLine ? std::clamp(y, top_, bottom_)
                                                                     : std::clamp(x, left_, right_);
    // The drag ends first, because it clears the tracker; the hit test then sets the tracker and
    // cursor for the place where the mouse now is.
    EndAxisDrag();
    HitTestAxes(x, y);
    return;
  }
  if (!drawing_) return;
  DrawStroke(x, y, modifiers);
  drawing_ = false;
  if (!IsModified()) return;
  // The write-back may replace this pane; it goes with deleteLater, so nothing here touches it after.
  OnGraphEdited();
}

void CGrCtGraphPane::EndAxisDrag() {
  if (tracker_.mode == GraphAxisTracker::kValueLine && bottom_ > top_) {
    // Keeps the divisor at 1 or more when the line is dragged onto or below the bottom edge.
    const int current = std::min(tracker_.current, bottom_ - 1);
    const double factor = tracker_.grabbed == bottom_ ? 1.0 : double(bottom_ - tracker_.grabbed) / (bottom_ - current);
    valueUnits_ *= factor;
    const double height = double(bottom_ - top_) / valueStep_ * valueUnits_;
    y1_ = y0_ + height;
    // When the stretched view passes the highest value it is moved down to keep its height, and is
    // cut only at the lowest value.
    if (y1_ > data_.valueMax) {
      y1_ = data_.valueMax;
      y0_ = std::max(double(data_.valueMin), y1_ - height);
    }
  } else if (tracker_.mode == GraphAxisTracker::kXLine && right_ > left_) {
    const int current = std::max(tracker_.current, left_ + 1);
    const double factor = tracker_.grabbed == left_ ? 1.0 : double(tracker_.grabbed - left_) / (current - left_);
    xUnits_ *= factor;
    const double width = double(right_ - left_) / xStep_ * xUnits_;
    x1_ = x0_ + width;
    if (x1_ > data_.xMax) {
      x1_ = data_.xMax;
      x0_ = xOrigin_ = std::max(data_.xMin, x1_ - width);
    }
  }
  tracker_.Cancel();
  UpdateScrollBars();
  Redraw();
}

void CGrCtGraphPane::DrawStroke(int px, int py, Qt::KeyboardModifiers modifiers) {
  px = std::clamp(px, left_, std::max(left_, right_));
  py = std::clamp(py, top_, std::max(top_, bottom_));
  const bool shift = modifiers.testFlag(Qt::ShiftModifier);
  // Flat when exactly one of the two holds: Shift is down, or the style inverts Shift.
  if ((shiftInverts_ != 0) != shift) py = lastY_;  // a horizontal stroke
  int ax = lastX_, ay = lastY_, bx = px, by = py;
  // The ends are swapped as pairs, so a stroke to the left is handled from low x to high x and
  // keeps its slope.
  if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
  double xa = 0, xb = 0;
  int32_t va = 0, vb = 0;
  if (PixelToValue(ax, ay, &xa, &va) && PixelToValue(bx, by, &xb, &vb)) {
    if (freehand_) {
      xa = SnapX(xa);
      xb = SnapX(xb);
      // The old points under the stroke go first, so that the new ones replace them.
      data_.RemoveRange(xa, xb);
      if (va != vb && ax != bx) {
        // Read after the removal. A column is stored only when its value differs from the previous
        // one, so level parts of a stroke add no repeated points.
        int32_t previous = data_.ValueAt(xa, data_.defaultValue);
        for (int column = 0; column <= bx - ax; ++column) {
          // Interpolates the stroke's height for each pixel column: from (10, 100) to (14, 108),
          // column 2 gives 2 * 8 / 4 + 100.5, cut to 104.
          const int y = ToInt(double(column) * (by - ay) / (bx - ax) + ay + 0.5);
          double x = 0;
          int32_t value = 0;
          if (!PixelToValue(ax + column, y, &x, &value) || value == previous) continue;
          data_.SetPoint(SnapX(x), value, graph_point::kEdited);
          previous = value;
        }
      } else if (va != data_.ValueAt(xa, data_.defaultValue)) {
        data_.SetPoint(xa, va, graph_point::kEdited);
      }
    } else {
      data_.SetRangeLinear(xa, xb, va, vb);
    }
  }
  Invalidate(true);
  // The next piece starts here, so fast mouse moves leave no gaps. The stored y is the flattened
  // one, which keeps a level stroke on its line.
  lastX_ = px;
  lastY_ = py;
}

void CGrCtGraphPane::mousePressEvent(QMouseEvent* event) {
  MouseDown(event->position().toPoint().x(), event->position().toPoint().y(), event->button(), event->modifiers());
}

void CGrCtGraphPane::mouseMoveEvent(QMouseEvent* event) {
  MouseMove(event->position().toPoint().x(), event->position().toPoint().y(), event->modifiers());
}

void CGrCtGraphPane::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button must not end a stroke or drag that the left button holds.
  if (event->button() != Qt::LeftButton) return;
  MouseUp(event->position().toPoint().x(), event->position().toPoint().y(), event->modifiers());
}

// ---- Hooks ----

void CGrCtGraphPane::OnGraphEdited() {
  // Dropping the deleted partners first lets the loop below use each pointer without a check.
  std::erase_if(linked_, [](const QPointer<CGrCtGraphPane>& p) { return p.isNull(); });
  for (const QPointer<CGrCtGraphPane>& other : linked_) {
    // Partners are given the points and marked stale, but their own OnGraphEdited is not called;
    // links run both ways, so calling it would go round without end.
    other->data_.CopyRescaled(data_);
    other->Invalidate(false);
  }
}

void CGrCtGraphPane::OnHover(bool, double, bool, int32_t) {}

namespace {

// A program-wide name's format number (from 0xC000), the same for the same name.
unsigned RegisterFormatName(const char* name) {
  static std::map<std::string, unsigned> formats;
  // A new name gets the count of names so far as its offset: the first is 0xC000, the second
  // 0xC001. For a known name emplace inserts nothing and returns the entry with its old number.
  const auto [it, added] = formats.emplace(name, 0xC000u + static_cast<unsigned>(formats.size()));
  return it->second;
}

}  // namespace

// The number depends on which name is asked for first, so it holds only within one run of the
// program and must not be stored.
unsigned RegisterGcevFormat() { return RegisterFormatName("GCEV"); }
unsigned RegisterGcetFormat() { return RegisterFormatName("GCET"); }
unsigned RegisterGcmiFormat() { return RegisterFormatName("GCMI"); }
