// The score's small option dialogs: Arrange Systems, Auto Save Options, Go To, Starting Measure and
// Part Name. Each edits its own fields; the owner fills them before the run and applies them after
// OK.
#pragma once

#include <QDialog>
#include <QString>

#include "platform/win_types.h"

class CSpinButtonCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
struct GoToRequest;

class CArrangeSystemsDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 283;
  static constexpr int kSpacingRadio = 1193, kSystemsRadio = 1194, kSystemsEdit = 1186, kSpacingEdit = 1195;

  explicit CArrangeSystemsDlg(QWidget* parent = nullptr);
  // The run's end code: 1193 or 1194 (the chosen rule) for OK, 2 for Cancel.
  int DoModal();
  void accept() override;

  int m_nSystemsPerPage = 1;
  int m_nSpacing = 1;

 private:
  void EnableEdits();
  QRadioButton* spacingRadio_;
  QRadioButton* systemsRadio_;
  QLineEdit* spacingEdit_;
  QLineEdit* systemsEdit_;
  int chosen_ = kSpacingRadio;
};

class CAutoSaveDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 172;
  static constexpr int kMinutesEdit = 1152, kActionsEdit = 1153, kFileEdit = 1154, kFirstRadio = 1056;
  static constexpr int kMinutesSpin = 1168, kActionsSpin = 1169;
  // The height the file name group takes.
  static constexpr int kFileGroupHeight = 70;

  explicit CAutoSaveDlg(QWidget* parent = nullptr);
  // Enables the controls, remembers the full height and shortens the window.
  void OnInitDialog();
  void accept() override;
  // Toggles between the full and the short height.
  void ToggleHeight();
  bool IsFull() const { return height() >= m_nFullHeight; }
  QWidget* FileGroup() const { return fileGroup_; }

  int m_nMinutes = 15, m_nActions = 75, m_nRule = 2;
  QString m_strFile;
  int m_nFullHeight = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void EnableControls();
  QLineEdit* minutes_;
  QLineEdit* actions_;
  QLineEdit* file_;
  CSpinButtonCtrl* minutesSpin_;
  CSpinButtonCtrl* actionsSpin_;
  QRadioButton* rules_[4];
  QWidget* fileGroup_;
  bool initialised_ = false;
};

// The score header texts: title, composer and part name with their display switches, and the
// title's and composer's fonts and colours.
class CScoreHeaderDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 170;
  static constexpr int kTitleEdit = 1152, kComposerEdit = 1153, kPartEdit = 1154;
  static constexpr int kShowTitle = 1040, kShowComposer = 1041, kShowPart = 1042;
  static constexpr int kTitleFont = 2012, kComposerFont = 2016;

  explicit CScoreHeaderDlg(QWidget* parent = nullptr);
  void OnInitDialog();
  void accept() override;
  // "Set Font..." of the title (0) or the composer (1).
  void OnSetFont(int which);

  QString m_strTitle, m_strComposer, m_strPart;
  int m_bShowTitle = 0, m_bShowComposer = 0, m_bShowPart = 1;
  LOGFONT m_TitleFont{}, m_ComposerFont{};
  COLORREF m_crTitle = 0, m_crComposer = 0;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edits_[3];
  QCheckBox* shows_[3];
  bool initialised_ = false;
};

class CStartingMeasureDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 251, kEdit = 1152, kLimit = 10000;
  explicit CStartingMeasureDlg(QWidget* parent = nullptr);
  void accept() override;
  int m_nValue = 1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edit_;
};

