/*
 * Runs one window of the MDI area around its active view. Commands and close requests start from
 * that view: a command goes to it before the frame's own handlers, and closing first asks the
 * view's document. The window's place is worked out once, at the first show inside an area, from
 * the anchor given by SetCascadeAnchor, which therefore has to be called before that show.
 */
#include "platform/docview/mdi_child_frame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QStyle>
#include <algorithm>

#include "platform/docview/document.h"
#include "platform/docview/view.h"

MdiChildFrame::MdiChildFrame(QWidget* parent) : QMdiSubWindow(parent) {}

MdiChildFrame::~MdiChildFrame() = default;

void MdiChildFrame::CreateClient(View* view) {
  // Parented first: GetActiveView accepts only descendants, so a view asking for it during
  // OnActivateView would otherwise get null.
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
  // Stored before the two calls, so both views already see the new state; an earlier view that is
  // gone reads as null and gets no call.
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

void MdiChildFrame::SetCascadeAnchor(QMdiSubWindow* anchor, bool maximized) {
  anchor_ = anchor;
  anchorMaximized_ = maximized;
}

void MdiChildFrame::PlaceInArea() {
  QMdiArea* area = mdiArea();
  if (!area) return;
  const QSize room = area->viewport()->size();
  if (room.width() < 100 || room.height() < 100) return;
  const QSize size(room.width() * 3 / 4, room.height() * 3 / 4);
  QPoint at(0, 0);
  if (anchor_ && anchor_ != this && anchor_->isVisible() && !anchorMaximized_ && !anchor_->isMaximized()) {
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    at = anchor_->geometry().topLeft() + QPoint(step, step);
    // A window opened before from the same anchor stands there: one more step, so that neither
    // hides the other.
    const QList<QMdiSubWindow*> others = area->subWindowList();
    const auto taken = [&](QPoint p) {
      return std::any_of(others.begin(), others.end(), [&](QMdiSubWindow* w) {
        return w != this && w->isVisible() && !w->isMaximized() && w->geometry().topLeft() == p;
      });
    };
    // With a step of 20 and windows at (20,20) and (40,40), the new one goes to (60,60). The count
    // ends the loop even if the style gave a step of 0.
    for (qsizetype n = others.size(); n > 0 && taken(at); --n) at += QPoint(step, step);
    if (at.x() < 0 || at.y() < 0 || at.x() + size.width() > room.width() || at.y() + size.height() > room.height())
      at = QPoint(0, 0);
  }
  setGeometry(QRect(at, size));
}

void MdiChildFrame::showEvent(QShowEvent* event) {
  QMdiSubWindow::showEvent(event);
  if (placed_ || !mdiArea()) return;
  // Set only once the frame is in an area, so a show outside one does not use up the placing.
  placed_ = true;
  if (!isMaximized()) PlaceInArea();
  if (anchorMaximized_) showMaximized();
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
