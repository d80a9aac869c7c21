// A child frame of the main frame's MDI area: it holds the views of one document and passes
// commands from its active view (and that view's document) to itself.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

#include "platform/docview/command_target.h"

class Document;
class View;

class MdiChildFrame : public QMdiSubWindow, public CommandTarget {
  Q_OBJECT

 public:
  explicit MdiChildFrame(QWidget* parent = nullptr);
  ~MdiChildFrame() override;

  // Puts the frame's views in place; the default takes the one view as the frame's widget.
  virtual void CreateClient(View* view);
  View* GetActiveView() const;
  void SetActiveView(View* view);
  Document* GetActiveDocument() const;
  // Brings the frame forward in its MDI area (or raises the window).
  void ActivateFrame();
  // Where the frame goes when it is first shown: cascaded one title bar down and right of the
  // window that was active when it was made (the area's top left without one, or when it would
  // not fit), three quarters of the area large; maximised when that window was.
  void SetCascadeAnchor(QMdiSubWindow* anchor, bool maximized);

  // Active view (and its document) first, then the frame.
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

 protected:
  // Asks the document (CanCloseFrame); the last frame of a document closes the document.
  void closeEvent(QCloseEvent* event) override;
  // The first show places the frame (SetCascadeAnchor).
  void showEvent(QShowEvent* event) override;

 private:
  void PlaceInArea();

  View* activeView_ = nullptr;
  QPointer<QMdiSubWindow> anchor_;
  bool anchorMaximized_ = false;
  bool placed_ = false;
};
