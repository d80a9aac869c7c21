// The graph pane of the graphical controller: a widget that shows one point list as bars or steps
// over a plot, with optional value and x axis strips and scroll bars, a zoom mode, axis label lines
// that can be dragged to stretch an axis, and drawing of values with the mouse. It knows nothing of
// scores or songs: subclasses fill the list, give the x axis its meaning and take the edits away.
//
// The pane keeps its picture in an image of its client size and shows it; owners may also paint it
// into a context of their own (`Paint`), and a pane that never gets a window paints into an image of
// any size (`PaintImage`). A stroke's write-back may replace the pane whose mouse handler runs, so
// owners delete panes with deleteLater and the pane holds its partners and the active pane as
// QPointer.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/ui/draw_context.h"
#include "platform/win_types.h"
#include "playback/graph_data.h"

class QScrollBar;

// The label lines of the axes as last drawn, and a drag of one of them.
struct GraphAxisTracker {
  enum Mode { kNone = 0, kValueLine = 1, kXLine = 2 };
  int mode = kNone;
  int tolerance = 1;
  int grabbed = 0;  // the grabbed line's pixel
  int current = 0;  // where the mouse has taken it
  int grabbedIndex = -1;
  std::vector<int> valueLines;  // y pixels
  std::vector<int> xLines;      // x pixels
  bool dragging = false;
  RECT bounds{0, 0, 0, 0};  // the plot
  bool valueLinesOn = true, xLinesOn = true;

  // The index of the value line within the tolerance of y, else -1 (the same for x lines).
  int HitValueLine(int y) const;
  int HitXLine(int x) const;
  void Cancel() {
    mode = kNone;
    dragging = false;
    grabbedIndex = -1;
  }
};

class CGrCtGraphPane : public QWidget {
  Q_OBJECT

 public:
  // The program-wide cursor mode.
  enum CursorMode { kDrawing = 0, kArrow = 1, kSizeValues = 10, kSizeX = 11, kZoom = 20 };
  // The colour pairs, each (inactive, active).
  enum ColourIndex { kWindow = 0, kGraph, kLabels, kSpare1, kAxisStrip, kSpare2, kPlot, kColourCount };

  explicit CGrCtGraphPane(QWidget* parent = nullptr);
  ~CGrCtGraphPane() override;

  // ---- Set-up ----
  void SetFrame(bool verticalBar, bool horizontalBar, int valueStripWidth, int xStripHeight, double xTolerance);
  void SetStyle(bool showPoints, bool bars, bool highlight, bool freehand, bool automaticPointSize,
                bool shiftInverts);
  void SetRanges(double xMin, double xMax, int32_t valueMin, int32_t valueMax);
  void SetValueScale(int stepPixels, double unitsPerStep, double viewTop);
  void SetXScale(int stepPixels, double unitsPerStep, double origin);
  // One state (0 inactive, 1 active) of the colour set.
  void SetColours(int state, COLORREF window, COLORREF graph, COLORREF labels, COLORREF spare1, COLORREF axisStrip,
                  COLORREF spare2, COLORREF plot);
  // Shows exactly x0..x1 with the plot starting at `left`; nothing when all three are unchanged.
  void ShowXRange(int left, double x0, double x1);
  // The value view becomes the list's whole value range.
  void ResetValueView();
  static void SetCursorMode(int mode);
  static int CursorModeNow();
  static CGrCtGraphPane* ActivePane();
  void SetHighlight(bool on);
  // Links both ways unless already linked.
  void LinkPane(CGrCtGraphPane* other);
  bool IsLinkedTo(const CGrCtGraphPane* other) const;
  int LinkedCount() const;
  bool IsModified() const { return data_.modified != 0; }
  void ClearModified() { data_.modified = 0; }
  // Marks the image stale, then repaints now or later.
  void Redraw();
  void Invalidate(bool erase = false);

  // ---- Geometry ----
  // False outside the plot, with an empty plot or an empty range.
  bool PixelToValue(int px, int py, double* x, int32_t* value) const;
  // True only when both lie inside the view; outside, the pixel is set 2 bar widths beyond the edge.
  bool ValueToPixel(double x, int32_t value, int* px, int* py) const;
  // Lays the plot out in the rectangle; an empty one is stored and nothing else happens.
  void Layout(int left, int top, int right, int bottom);
  // Stretches the view about a centre by the factors (1: that axis stays).
  void Zoom(double xFactor, double valueFactor, double centreX, double centreValue);
  // The value labels' step: the smallest of 1, 2, 5, 10, 20, 50, 100 that keeps labels 15 pixels
  // apart, 100 when none does; 0 for an empty plot or range.
  static int LabelStep(double valueSpan, int plotHeight);
  // The client area without the scroll bars; the pane lays itself out for it.
  virtual void SetClientSize(int width, int height);
  // The client area follows the widget's size (the bars placed at its edges), shown or not.
  void FitClientToWidget();
  QSize ClientSize() const { return client_; }

  // ---- Drawing ----
  // Paints into `dc` at (x, y); the kept image is drawn again only when stale or forced.
  virtual void Paint(DrawContext& dc, int x, int y, bool force);
  // A pane without a window: lays itself out for the size and paints into a new image of it.
  QImage PaintImage(QSize size);
  const QImage& Image() const { return image_; }

  // ---- Mouse (client pixels; the widget's events come here) ----
  void MouseDown(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void MouseMove(int x, int y, Qt::KeyboardModifiers modifiers);
  void MouseUp(int x, int y, Qt::KeyboardModifiers modifiers);
  bool Drawing() const { return drawing_; }

  // ---- Hooks ----
  virtual void DrawBackground(DrawContext& dc, int x, int y);
  virtual double SnapX(double x) { return x; }
  virtual void SetActive(bool redraw);
  // The clipboard format of the pane's points; 0 here (none).
  virtual unsigned ClipboardFormat() { return 0; }
  // After a stroke left the list modified: copies the points into every linked pane.
  virtual void OnGraphEdited();
  virtual void OnHover(bool insideX, double x, bool insideY, int32_t value);

  // ---- State ----
  CGrCtGraphData& Data() { return data_; }
  const CGrCtGraphData& Data() const { return data_; }
  double ViewX0() const { return x0_; }
  double ViewX1() const { return x1_; }
  double ViewY0() const { return y0_; }
  double ViewY1() const { return y1_; }
  double ValueUnitsPerStep() const { return valueUnits_; }
  double XUnitsPerStep() const { return xUnits_; }
  RECT PlotRect() const { return RECT{left_, top_, right_, bottom_}; }
  GraphAxisTracker& Tracker() { return tracker_; }
  QScrollBar* VerticalBar() const { return vbar_; }
  QScrollBar* HorizontalBar() const { return hbar_; }
  COLORREF Colour(int index, int state) const { return colours_[index][state]; }
  bool ActiveState() const;
  int BarWidth() const { return barWidth_; }
  int PointRadius() const { return pointRadius_; }
  bool ShowsBars() const { return bars_; }
  bool ShowsPoints() const { return showPoints_; }
  bool Freehand() const { return freehand_; }
  bool ShiftInverts() const { return shiftInverts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Convertible() const;
  int PixelYOf(double value) const;
  int PixelXOf(double x) const;
  void UpdateScrollBars();
  void ScrollTo(Qt::Orientation orientation, int position);
  void DrawStroke(int px, int py, Qt::KeyboardModifiers modifiers);
  void DrawGraph(DrawContext& dc);
  void DrawPoints(DrawContext& dc);
  void DrawValueStrip(DrawContext& dc);
  void DrawXStrip(DrawContext& dc);
  void HitTestAxes(int x, int y);
  void EndAxisDrag();
  void ApplyCursor();

  int32_t shiftInverts_ = 0;
  CGrCtGraphData data_;
  GraphAxisTracker tracker_;
  double x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
  int valueStep_ = 0;
  double valueUnits_ = 0, valueTop_ = 0;
  int xStep_ = 0;
  double xUnits_ = 0, xOrigin_ = 0;
  COLORREF colours_[kColourCount][2];
  COLORREF pointColours_[2];
  int pointRadius_ = 2, barWidth_ = 4;
  DcFont labelFont_;
  QImage image_;
  bool imageValid_ = false;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  int vbarSize_ = 0, hbarSize_ = 0;
  bool settingBars_ = false;
  QSize client_{0, 0};
  bool laidOut_ = false;  // the first layout takes the stored view top
  // Switches.
  bool verticalBar_ = true, horizontalBar_ = true;
  int valueStripWidth_ = 30, xStripHeight_ = 20;
  bool showPoints_ = true, bars_ = false, automaticPointSize_ = false, highlight_ = true, freehand_ = true;
  // The stroke.
  bool drawing_ = false;
  int lastX_ = 0, lastY_ = 0;
  std::vector<QPointer<CGrCtGraphPane>> linked_;
};

// The clipboard formats of the panes' points: velocities, tempo, MIDI controller.
unsigned RegisterGcevFormat();
unsigned RegisterGcetFormat();
unsigned RegisterGcmiFormat();
