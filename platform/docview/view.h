// The framework's view: a widget that shows one document inside a child frame and takes commands
// before its document.
#pragma once

#include <QWidget>
#include <cstdint>

#include "platform/docview/command_target.h"

class Document;
class MdiChildFrame;

class View : public QWidget, public CommandTarget {
  Q_OBJECT

 public:
  explicit View(QWidget* parent = nullptr);
  ~View() override;

  Document* GetDocument() const { return document_; }
  MdiChildFrame* GetParentFrame() const;

  // After the document is loaded: the first OnUpdate.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  // The document changed: the default repaints.
  virtual void OnUpdate(View* sender, intptr_t hint, void* hintObject);
  virtual void OnActivateView(bool activate, View* activated, View* deactivated);

  // The bit of the view's kind in the program's kind mask (score view 1, ...); 0 for others.
  virtual unsigned ViewKind() const { return 0; }
  // True while the view takes every key itself (an in-place edit): the frame's shortcuts stay off.
  virtual bool TakesKeys() const { return false; }

  // Where a document command that lays its pages out again puts the view back: the page point at
  // the view's origin, scrolling to a page point, and the other pane of a split window (null
  // without one). The framework's view has no pages: the origin, nothing, null.
  virtual QPoint GetPageOrigin() const { return {}; }
  virtual void ScrollToPagePoint(QPoint point) { (void)point; }
  virtual View* GetPartnerView() const { return nullptr; }

  // The view first, then its document.
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

  // Framework use (Document::AddView and RemoveView).
  void SetDocument(Document* document) { document_ = document; }

 private:
  Document* document_ = nullptr;
};
