#include "platform/docview/mdi_child_frame.h"

#include <QCloseEvent>
#include <QMdiArea>

#include "platform/docview/document.h"
#include "platform/docview/view.h"

MdiChildFrame::MdiChildFrame(QWidget* parent) : QMdiSubWindow(parent) {}

MdiChildFrame::~MdiChildFrame() = default;

void MdiChildFrame::CreateClient(View* view) {
  setWidget(view);
  SetActiveView(view);
}

View* MdiChildFrame::GetActiveView() const {
  // The active view is one of the frame's own descendants; a view being destroyed has left.
  const QList<View*> views = findChildren<View*>();
  return views.contains(activeView_) ? activeView_ : nullptr;
}

void MdiChildFrame::SetActiveView(View* view) {
  View* old = GetActiveView();
  if (old == view) return;
  activeView_ = view;
  if (old) old->OnActivateView(false, view, old);
  if (view) view->OnActivateView(true, view, old);
}

Document* MdiChildFrame::GetActiveDocument() const {
  View* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

void MdiChildFrame::ActivateFrame() {
  if (QMdiArea* area = mdiArea()) {
    area->setActiveSubWindow(this);
  } else {
    raise();
    activateWindow();
  }
}

bool MdiChildFrame::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  if (View* view = GetActiveView())
    if (view->OnCmdMsg(id, pass, ui)) return true;
  return HandleOwn(id, pass, ui);
}

void MdiChildFrame::closeEvent(QCloseEvent* event) {
  Document* document = GetActiveDocument();
  if (document && !document->CanCloseFrame(this)) {
    event->ignore();
    return;
  }
  if (document) document->PreCloseFrame(this);
  QMdiSubWindow::closeEvent(event);
}
