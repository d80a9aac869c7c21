// The splitter of a score window: one row (the score pane) or two (the image pane above the score
// pane). A split is refused while the page has no image or the score plays.
#pragma once

#include <QSplitter>

class CEMFView;

// Asks a score window's splitter for a split of wParam pixels (posted by the view's commands).
constexpr uint32_t kMsgSplitterSplitRow = 0x800;

class CEMFSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit CEMFSplitter(QWidget* parent = nullptr);

  // The view of row `row` (0 top), null when none.
  CEMFView* Pane(int row) const;
  // The first view of a new window: pane 0 of 1.
  void AddFirstView(CEMFView* view);
  // 1 when the split was refused or made (the class library's result); the new image pane gets
  // `position` pixels.
  int SplitRow(int position);
  // A new view on the active pane's document in row `row`; false when none could be made.
  bool CreateView(int row, int position);
  // Removes the view of `row`; the other becomes pane 0 of 1.
  void DeleteView(int row);
  // Binds the panes after a split: the older view stays the lower, score-following pane; the
  // active pane is unchanged. The row count.
  int PairPanes();
  // The active pane of the frame (the first pane without a frame).
  CEMFView* ActivePane() const;

 protected:
  void customEvent(QEvent* event) override;

 private:
  void OnSplitterMoved();
};
