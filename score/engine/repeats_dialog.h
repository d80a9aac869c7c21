// The Repeats dialog: how many repeats an alternative ending covers.
#pragma once

#include <QDialog>
#include <cstdint>

class QLineEdit;
class QToolButton;

// An up-down control bound to a buddy edit: its arrows step the edit's number within the range.
class CSpinButtonCtrl : public QWidget {
 public:
  explicit CSpinButtonCtrl(QWidget* parent);
  void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
  void SetRange(int lower, int upper);
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  void Step(int delta);

 private:
  QLineEdit* buddy_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
  int lower_ = 0;
  int upper_ = 100;
};

// Reads an integer edit into `*value` when it holds a number from lower to upper; otherwise shows
// the range message, selects the edit's text and returns false (the dialog stays open).
bool ReadIntegerEdit(QLineEdit* edit, int lower, int upper, int* value);

class CRepeatsDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 215;
  static constexpr int kEditId = 1152;
  static constexpr int kSpinId = 1168;
  static constexpr int kMinRepeats = 1;
  static constexpr int kMaxRepeats = 10;

  explicit CRepeatsDlg(QWidget* parent = nullptr);

  // The count the dialog opens with for a barline record: its ending count, 1 when below 2.
  static int InitialCount(const uint8_t* barline);

  // Shows the count (save false) or reads and checks it (save true); false keeps the dialog open
  // after the range message.
  bool DoDataExchange(bool save);
  bool OnInitDialog();
  int DoModal();

  void accept() override;

  int m_nRepeats = 1;
  CSpinButtonCtrl* m_spin;

 private:
  QLineEdit* edit_;
};
