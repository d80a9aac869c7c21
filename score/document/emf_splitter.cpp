/*
 * Holds one or two score views above each other and manages the change between the two states.
 * SplitRow checks whether a split is possible and CreateView makes the new view on the active
 * pane's document, binds the panes and gives them their indexes before their initial update.
 * DeleteView goes back to one pane. Moving the divider does not lay the panes out at once but
 * queues a size call to each pane.
 */
#include "score/document/emf_splitter.h"

#include <QPointer>
#include <algorithm>

#include "settings/settings_records.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/window_message.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/score_view_links.h"

CEMFSplitter::CEMFSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
  setChildrenCollapsible(false);
  setObjectName(QStringLiteral("splitter59648"));
  connect(this, &QSplitter::splitterMoved, this, [this] { OnSplitterMoved(); });
}

// Also null when the widget in that row is some other kind of view, because AddFirstView is not
// the one way a widget gets in.
CEMFView* CEMFSplitter::Pane(int row) const {
  return row >= 0 && row < count() ? qobject_cast<CEMFView*>(widget(row)) : nullptr;
}

void CEMFSplitter::AddFirstView(CEMFView* view) {
  addWidget(view);
  view->SetPane(0, 1);
}

CEMFView* CEMFSplitter::ActivePane() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<MdiChildFrame*>(w))
      if (auto* view = qobject_cast<CEMFView*>(frame->GetActiveView())) return view;
  return Pane(0);
}

int CEMFSplitter::SplitRow(int position) {
  if (count() >= 2) return 1;
  CEMFView* active = ActivePane();
  CEMFDoc* doc = active ? active->GetDoc() : nullptr;
  // A refusal returns 1 like a successful split, so callers cannot tell the two apart by the
  // result.
  if (!doc || !ViewLinks().HasImageForPage(*doc, active->Row()) || !ViewLinks().IsScoreMidiIdle(doc->GetStore()))
    return 1;
  return CreateView(0, position) ? 1 : 0;
}

bool CEMFSplitter::CreateView(int row, int position) {
  CEMFView* active = ActivePane();
  CEMFDoc* doc = active ? active->GetDoc() : nullptr;
  if (!doc) return false;
  auto* view = new CEMFView;
  insertWidget(row, view);
  doc->AddView(view);
  // Must follow the insertion: with the new view in row 0, the older one has moved to row 1, where
  // PairPanes looks for the lower pane.
  PairPanes();
  const int rows = count();
  for (int i = 0; i < rows; ++i) Pane(i)->SetPane(i, rows);
  // Leaves the lower pane at least 20 pixels in the request: a splitter 50 high and a position of
  // 64 give a total of 84, split into 64 and 20.
  const int total = std::max(height(), position + 20);
  setSizes({position, total - position});
  for (int i = 0; i < rows; ++i) Pane(i)->OnInitialUpdate();
  return true;
}

void CEMFSplitter::DeleteView(int row) {
  CEMFView* view = Pane(row);
  if (!view) return;
  if (count() == 2 && row != 0) PairPanes();
  CEMFView* other = Pane(row == 0 ? 1 : 0);
  MdiChildFrame* frame = nullptr;
  for (QWidget* w = parentWidget(); w && !frame; w = w->parentWidget()) frame = qobject_cast<MdiChildFrame*>(w);
  // The frame must stop pointing at the view before it is deleted.
  if (frame && frame->GetActiveView() == view && other) frame->SetActiveView(other);
  view->hide();
  view->setParent(nullptr);
  delete view;
  if (other) other->SetPane(0, 1);
}

int CEMFSplitter::PairPanes() {
  if (count() < 2) return count();
  CEMFView* lower = Pane(1);
  if (CEMFDoc* doc = lower ? lower->GetDoc() : nullptr) {
    ViewLinks().SetScoreFollowWindow(doc->GetStore(), lower);
    const int panes = theScoreViewSettings.controllerMode & 0x0F;
    if ((panes == 2 || panes == 3) && doc->GetScore()) doc->GetScore()->RefreshControllers(true);
  }
  return count();
}

void CEMFSplitter::customEvent(QEvent* event) {
  if (WindowMessageEvent* message = AsWindowMessage(event)) {
    if (message->msg == kMsgSplitterSplitRow) {
      if (count() < 2) SplitRow(static_cast<int>(message->wParam));
      message->result = 0;
    }
    return;
  }
  QSplitter::customEvent(event);
}

void CEMFSplitter::OnSplitterMoved() {
  // Both panes lay their pages out again for their new sizes.
  CEMFView* active = ActivePane();
  if (!active) return;
  for (CEMFView* view : {active, active->Partner()}) {
    // The call runs later from the event queue, when the view may already be gone; the guarded
    // pointer then turns it into nothing.
    QPointer<CEMFView> target(view);
    QMetaObject::invokeMethod(view, [target] {
      if (target) target->OnSize(0, 0);
    }, Qt::QueuedConnection);
    // With a single pane Partner() is the active view itself, and leaving here keeps it from being
    // queued twice.
    if (view == active->Partner()) break;
  }
}
