// The image window's view: the current page of an image document in a scrolling window at one of
// twelve zoom steps, the status-bar panes, keys, printing and Save as PDF, and the editing tools
// (selection with lift, move, copy and lay-down; line, brush, deskew line and zoom tool; crop,
// copy, cut, delete, paste and cancel). All mouse work goes through a SelectionTracker in view
// coordinates (client position plus scroll position).
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <vector>

#include "image/image_record.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/ui/selection_tracker.h"

class CImageDoc;
class CImageView;
class QListWidget;
class QPrinter;

// The scrolling client of the image view; it hands its events to the view.
class ImageScrollArea : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ImageScrollArea(CImageView& view);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  CImageView& view_;
};

class CImageView : public View {
  Q_OBJECT

 public:
  static constexpr int kZoomCount = 12;
  static constexpr int kZoomPercents[kZoomCount] = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400};

  CImageView();
  ~CImageView() override;

  CImageDoc* GetImageDocument() const;
  unsigned ViewKind() const override { return 32; }
  QSize sizeHint() const override { return {720, 560}; }
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;

  int ZoomIndex() const { return zoomIndex_; }
  int ZoomPercent() const { return kZoomPercents[zoomIndex_]; }
  // Sets the zoom step and shows the page again; a selection keeps its place on the page.
  void SetZoomIndex(int index);
  QPoint ViewToImagePoint(QPoint view) const;
  RECT ViewToImageRect(const RECT& view) const;
  RECT ImageToViewRect(const RECT& image) const;
  // The view rectangle an image covers at the zoom.
  RECT ImageViewRect(const ImageRecord* image) const;
  QPoint ScrollPosition() const;
  void ScrollTo(QPoint position);
  ImageScrollArea* ScrollArea() const { return area_; }
  // The strip of page thumbnails beside the page of a multi-page document (hidden for one page);
  // a click shows that page.
  QListWidget* PageStrip() const { return strip_; }
  const QImage& PageBitmap() const { return pageBitmap_; }
  SelectionTracker& Tracker() { return tracker_; }
  bool HasFloatingBitmap() const { return !floatingBitmap_.isNull(); }
  bool HasCapture() const { return tracker_.CaptureWindow() != nullptr; }

  // Mouse and keys, positions in client coordinates.
  void OnLButtonDown(QPoint client);
  void OnLButtonUp(QPoint client);
  void OnRButtonDown(QPoint client);
  void OnRButtonUp(QPoint client);
  void OnMouseMove(QPoint client, Qt::MouseButtons buttons);
  // True when the key was taken.
  bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
  Qt::CursorShape CursorAt(QPoint client) const;

  void ClearSelection();
  void DrawFeedback(const RECT* clip);
  int RenderFloating(bool erase, const ImageRecord* image);
  int EraseRect(const RECT& imageRect);
  int CommitToPage();

  void OnCrop();
  void OnCopy();
  void OnCut();
  void OnDelete();
  void OnPaste();
  void OnCancel();
  bool SelectionCommandEnabled() const;

  void OnFilePrint();
  void OnSaveAsPdf();
  // Pages first..last (from 1), each fitted into the printable area and centred. The pages printed.
  int PrintPages(QPrinter& printer, int first, int last);

  // Paints the client area (the page, the floating selection, the workspace colour around).
  void Paint(QPainter& painter, const QRect& clientRect);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RegisterCommands();
  void RenderPageBitmap();
  void UpdateScrollSizes();
  void RenderFloatingBitmap();
  void RemoveFeedback();
  void DrawWithFloating(QPainter& painter);
  QPoint ToView(QPoint client) const { return client + ScrollPosition(); }
  RECT SelectionImageRect(bool shrink) const;
  void ShowZoom();
  void ShowPosition(QPoint image);
  void ShowSize(int width, int height, bool positive);
  void ShowPage();
  void OnSelectionDown(QPoint view);
  void ZoomStep(int delta);
  void EmptyRect() { tracker_.SetRect(RECT{}); }

  ImageScrollArea* area_ = nullptr;
  QListWidget* strip_ = nullptr;
  std::vector<const ImageRecord*> stripPages_;  // the pages the strip's thumbnails show
  void UpdatePageStrip();
  void LayOut();
  int zoomIndex_ = 6;
  QImage pageBitmap_;
  QImage floatingBitmap_;
  SelectionTracker tracker_;
  std::vector<QPoint> stroke_;  // the brush stroke in image coordinates
  int liftedX_ = 0;
  int liftedY_ = 0;
  bool printingToPdf_ = false;
  bool floatingThresholded_ = false;
  bool feedbackDrawn_ = false;  // the tool's feedback is in the page bitmap
  bool comboHooked_ = false;
};

// The image window's frame: a plain child frame.
class CImageFrame : public MdiChildFrame {
  Q_OBJECT
};
