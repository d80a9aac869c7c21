/*
 * Ties a widget to its document and frame: commands try the view's own handlers and then the
 * document, updates end in a repaint, and destruction takes the view off its document.
 */
#include "platform/docview/view.h"

#include "platform/docview/document.h"
#include "platform/docview/mdi_child_frame.h"

View::View(QWidget* parent) : QWidget(parent) {}

View::~View() {
  if (document_) document_->RemoveView(this);
}

MdiChildFrame* View::GetParentFrame() const {
  // The search starts at the parent and climbs, so a view nested in other widgets still finds its
  // frame.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = qobject_cast<MdiChildFrame*>(w)) return frame;
  return nullptr;
}

void View::OnUpdate(View* sender, intptr_t hint, void* hintObject) {
  (void)sender;
  (void)hint;
  (void)hintObject;
  update();
}

void View::OnActivateView(bool activate, View* activated, View* deactivated) {
  (void)activated;
  (void)deactivated;
  if (activate) setFocus();
}

bool View::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  // A command handled here never reaches the document.
  if (HandleOwn(id, pass, ui)) return true;
  return document_ && document_->OnCmdMsg(id, pass, ui);
}
