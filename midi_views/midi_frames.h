// The child frames of the MIDI windows: a plain frame for the overview, event list and karaoke
// views, and the piano-roll frame, a splitter of the piano roll over its controller pane.
#pragma once

#include <QSplitter>

#include "platform/docview/mdi_child_frame.h"

// The title a MIDI frame keeps: the document gives it; the framework's own titling is undone.
void SetMidiFrameTitle(MdiChildFrame* frame, const QString& title);

class CMidiChildWnd : public MdiChildFrame {
  Q_OBJECT

 public:
  explicit CMidiChildWnd(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  // One of several windows of a document closes without asking to save.
  void closeEvent(QCloseEvent* event) override;
};

class CMidiChildSplitterWnd;

class CMidiSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit CMidiSplitter(CMidiChildSplitterWnd* frame);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  CMidiChildSplitterWnd* frame_;
};

class CMidiChildSplitterWnd : public MdiChildFrame {
  Q_OBJECT

 public:
  static constexpr int kMinimumRow = 5;

  explicit CMidiChildSplitterWnd(QWidget* parent = nullptr);
  // The piano roll above and a new controller pane below, linked.
  void CreateClient(View* view) override;
  CMidiSplitter* Splitter() const { return splitter_; }
  View* LowerPane() const { return lower_; }
  bool Created() const { return created_; }

  // The heights of the two rows for a client `height`, given their current heights.
  static int UpperRowHeight(int h0, int h1, int height, int lastHeight);
  // Called by the splitter when its height changes.
  void OnSize(int height, int oldUpper, int oldLower);

 protected:
  bool event(QEvent* event) override;

 private:
  CMidiSplitter* splitter_ = nullptr;
  View* lower_ = nullptr;
  bool created_ = false;
  int lastHeight_ = 0;
};
