// The base of the score set-up dialogs: one cell of the list edited at a time by a control laid
// over it (CInPlaceEditDialog), and the six buttons that move the score's cursor to the previous
// or next part, page or system while the dialog stays open, with the question whether to apply
// the dialog's changes first (CScoreSetupDialog).
#pragma once

#include <QDialog>

class CScore;
class QListWidget;
class QPushButton;

class CInPlaceEditDialog : public QDialog {
 public:
  explicit CInPlaceEditDialog(QWidget* parent = nullptr) : QDialog(parent) {}
  // Lays the editor over the cell (dialog coordinates), selects its text and focuses it; the list
  // is disabled and loses its selection.
  virtual void BeginInPlaceEdit(QListWidget* list, QWidget* editor, const QRect& cell);
  // The row's text rebuilt from GetItemText, the editor hidden, the row selected, the list enabled.
  virtual void EndInPlaceEdit(QListWidget* list, QWidget* editor, int column, int row);
  // A row's text from the dialog's working data.
  virtual QString GetItemText(int row) { (void)row; return {}; }
};

class CScoreSetupDialog : public CInPlaceEditDialog {
 public:
  static constexpr int kApplyId = 1028;
  static constexpr int kPrevPartId = 1029, kPrevPageId = 1030, kPrevSystemId = 1031, kNextSystemId = 1032,
                       kNextPageId = 1033, kNextPartId = 1034;
  // Bits of the first word of the application settings.
  static constexpr uint32_t kAskBit = 0x1, kApplyRememberedBit = 0x8;

  explicit CScoreSetupDialog(int templateId, QWidget* parent = nullptr);

  int TemplateId() const { return templateId_; }
  // Set by the opener after construction; null for a detached table.
  CScore* m_pScore = nullptr;
  int32_t m_nModified = 0;

  // Button i of the six (Prev Part .. Next Part), placed by the dialog's layout.
  QPushButton* NavigationButton(int i) const { return navigation_[i]; }
  // A row of the six buttons for the dialog's layout.
  QWidget* NavigationRow();

  void UpdateNavigationButtons(bool enable);
  // Repaints the active score view and scrolls it to the cursor's staff.
  void RepaintScoreView();
  // Navigation command 1029-1034.
  void OnNavigate(int id);

  virtual bool CanLeaveCurrent() { return true; }
  // True when the dialog may move on: unapplied changes applied, dropped or kept by the user's answer.
  virtual bool AskApplyChanges();
  virtual void ReloadCurrent() {}
  virtual void ApplyChanges() {}

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int templateId_;
  QPushButton* navigation_[6] = {};
  QWidget* navigationRow_ = nullptr;
};
