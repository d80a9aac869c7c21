// The Go To dialog of a score window: a score part, a page or a measure by its number, and whether
// the target opens in a new view.
#pragma once

#include <QDialog>

class CSpinButtonCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
struct GoToRequest;

class CGoToDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 158;
  static constexpr int kFirstRadio = 1056, kNumberLabel = 1088, kEdit = 1152, kSpin = 1168, kRange = 1089,
                       kNewView = 1040;
  enum Kind { kPart = 0, kPage = 1, kMeasure = 2 };

  // Takes the kind from bits 8-9 of the application's mode word (the status bar's panes) and clears
  // them.
  explicit CGoToDlg(QWidget* parent = nullptr);
  void OnInitDialog();
  // Stores the edit into the old kind and switches to `kind`.
  void ChooseKind(int kind);
  void accept() override;
  // The kind chosen last, kept between runs.
  static int& Kind();

  int m_nMax[3] = {1, 1, 1}, m_nMin[3] = {1, 1, 1}, m_nCur[3] = {1, 1, 1};
  int m_bNewView = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void StoreEdit();
  void ShowKind();
  QRadioButton* radios_[3];
  QLabel* numberLabel_;
  QLineEdit* edit_;
  CSpinButtonCtrl* spin_;
  QLabel* range_;
  QCheckBox* newView_;
};

// Fills the dialog from the request, runs it and reads it back; false on Cancel.
bool RunGoToRequest(GoToRequest& request, QWidget* parent);
