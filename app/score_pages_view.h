// The score document's interim window: every page of every part, painted by the engine's page
// painter and stacked in a scroll area.
#pragma once

#include "platform/docview/view.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

class ScorePagesView : public View {
  Q_OBJECT

 public:
  explicit ScorePagesView(QWidget* parent = nullptr);
  unsigned ViewKind() const override { return 1; }
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;
  // The first pages shown, the window sized to the area it opens in.
  void OnInitialUpdate() override;
  // The number of pages shown.
  int PageCount() const { return pageCount_; }

 private:
  QScrollArea* scroll_;
  QWidget* pages_;
  QVBoxLayout* layout_;
  int pageCount_ = 0;
};
