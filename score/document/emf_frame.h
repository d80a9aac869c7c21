// The score window: an MDI child frame whose client is the score splitter.
#pragma once

#include "platform/docview/mdi_child_frame.h"

class CEMFSplitter;

class CEMFFrame : public MdiChildFrame {
  Q_OBJECT

 public:
  explicit CEMFFrame(QWidget* parent = nullptr);
  ~CEMFFrame() override;

  // The splitter with the first view; the window opens maximized when the score view settings ask
  // for it and no other child is active.
  void CreateClient(View* view) override;
  CEMFSplitter* Splitter() const { return splitter_; }
  // The image pane's height for a frame of `height` pixels: half of what is left beside a
  // horizontal scroll bar and the divider, at least 20.
  static int IdealImagePaneHeight(int height, int scrollBarHeight);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CEMFSplitter* splitter_ = nullptr;
  bool maximizeOnShow_ = false;
  bool shown_ = false;
};
