// Small dialogs of the score side: the System Report after a recognition, Paste Part, the print
// scope, the print driver and the Text Style Library.
#pragma once

#include <QDialog>
#include <QString>

#include "score/model/text_style_list.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QRadioButton;
class QPlainTextEdit;

class CSystemReportDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 281;
  enum { IDC_REPORT = 1190, IDC_HINT = 1191, IDC_DONT_SHOW = 1187 };
  enum { kOpenEnf = 1, kOpenImageEditor = 3, kOpenSuperSystem = 4 };

  explicit CSystemReportDlg(QWidget* parent = nullptr);
  // Builds the report text from the numbers and shows it.
  void OnInitDialog();
  // Result 1, 3 or 4 (2 only through the window's close); m_bDontShow read afterwards.
  int DoModal();

  int m_nSystems = 0, m_nPages = 0;
  int m_nLargestParts = 0, m_nLargestCount = 0, m_nLargestPage = 0;
  int m_nSmallestParts = 0, m_nSmallestCount = 0, m_nSmallestPage = 0;
  int m_bDontShow = 0;
  QString m_strReport;
  QString m_strHint;

 private:
  QPlainTextEdit* report_;
  QPlainTextEdit* hint_;
  QCheckBox* dontShow_;
};

class CPastePartDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 177;
  static constexpr int kAbove = 1056, kBelow = 1057, kAdd = 1058, kOverlap = 1059;
  static constexpr int kBelowBit = 0x1000, kOverlapBit = 0x2000;
  explicit CPastePartDlg(QWidget* parent = nullptr);
  void accept() override;
  // The end code of OK (0 is a valid code, so the dialog itself ends accepted).
  int m_nResult = 2;

 private:
  QRadioButton* above_;
  QRadioButton* below_;
  QRadioButton* overlap_;
};

// The Paste Part dialog's end code: 2 for Cancel, else the placement (0 above, 0x1000 below) and
// the voices (0 add, 0x2000 overlap).
int RunPastePartDialog(QWidget* parent = nullptr);

class CPrintScopeDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 205, kList = 1136;
  explicit CPrintScopeDlg(QWidget* parent = nullptr);
  void accept() override;
  int m_nIndex = 0;  // 0 the current part, 1 all parts

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* list_;
};

class CPrintDriverDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 254, kDontShow = 1040, kOwnDriver = 1056, kSystemDriver = 1057;
  explicit CPrintDriverDlg(QWidget* parent = nullptr);
  void accept() override;
  int m_bDontShow = 0;
  int m_nDriver = 0;  // 0 the program's, 1 the system's

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCheckBox* dontShow_;
  QRadioButton* drivers_[2];
};

// The Print dialog of a score of several parts: 1 "Print Current Score Part", 2 "Print All Score
// Parts", 0 Cancel.
int RunPrintScopeDialog(QWidget* parent);
// The Print Driver dialog starting from `choice` (0 the program's driver, 1 the system's): the
// choice, -1 on Cancel; `*dontAskAgain` when "Do not show again" was ticked.
int RunPrintDriverDialog(int choice, bool* dontAskAgain, QWidget* parent);

class CTextStylesLibDialog : public QDialog {
 public:
  static constexpr int kTemplateId = 304, kList = 2034, kRemove = 2012;
  CTextStylesLibDialog(CTextStyleList& library, QWidget* parent = nullptr);
  void OnRemove();
  void accept() override;
  void reject() override;
  QListWidget* List() const { return list_; }

  CTextStyleList m_Chosen;
  CTextStyleList m_Removed;

 private:
  void Fill();
  // The library's styles whose names are selected.
  std::vector<int> SelectedStyles() const;
  CTextStyleList& library_;
  QListWidget* list_;
};
