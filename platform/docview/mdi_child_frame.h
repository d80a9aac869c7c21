// A child frame of the main frame's MDI area: it holds the views of one document and passes
// commands from its active view (and that view's document) to itself.
#pragma once

#include <QMdiSubWindow>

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

  // Active view (and its document) first, then the frame.
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

 protected:
  // Asks the document (CanCloseFrame); the last frame of a document closes the document.
  void closeEvent(QCloseEvent* event) override;

 private:
  View* activeView_ = nullptr;
};
