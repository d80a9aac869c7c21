// The Repeats dialog: how many repeats an alternative ending covers.
#pragma once

#include <QDialog>
#include <cstdint>

#include "score/engine/dialog_controls.h"

class QLineEdit;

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
