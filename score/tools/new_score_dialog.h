// The New Score dialog: everything a new score, or a new part of an open score, is built from —
// the header texts, the system type (a named layout of staves), the systems per page, the staff,
// system and line spacing, automatic clefs, the page format (through Page Setup) and the tempo
// (through the Tempo dialog). It changes no score: its owner reads its settings after OK. In new
// score mode the accepted values are remembered in ScoreDocumentSettings.
#pragma once

#include <QDialog>

#include "score/engine/new_score_settings.h"

class CSpinButtonCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CNewScoreDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 153;
  static constexpr int kListEntries = 8;
  static constexpr int kCustomType = 7;

  explicit CNewScoreDlg(QWidget* parent = nullptr);

  // IDOK or IDCANCEL.
  int RunForNewScore();
  // New part mode on a score's title and composer (none: the dialog's own).
  int LoadFromScore(const QString* title, const QString* composer);

  bool OnInitDialog();
  // Shows the fields (save false) or takes them from the controls; false keeps the dialog open
  // after the range message.
  bool DoDataExchange(bool save);
  // OnOK: the layout checked against the page, the choices remembered (new score mode).
  void accept() override;

  // Loads the staff kinds and the staff table of type t for the paper and takes the layout values
  // from them (not for Custom unless forced); the layout edits are enabled for Custom only.
  void SetSystemType(int type, bool force);
  // The system type 0-7 of an entry of the list (in new part mode the list holds only the types
  // a part may have).
  int ListIndexToSystemType(int index) const;
  void KeepPartSystemTypes();
  void SetupForNewPart();
  // True when the systems and staves fit between the top and the bottom margin.
  bool PageFitsSettings() const;

  void OnSelchangeSystemType();
  void OnPageSetup();
  void OnTempo();

  // The dialog's fields; while it runs, settings.systemType is the list index.
  NewScoreSettings settings;
  // 1 for the entries of the full list that a part may have.
  int m_anPartFlags[kListEntries] = {};

  // The controls, for tests.
  QComboBox* SystemTypeList() const { return list_; }
  QLineEdit* LayoutEdit(int i) const { return layout_[i]; }  // staves, systems, staff, system, line spacing
  QLineEdit* TitleEdit() const { return title_; }
  QLineEdit* ComposerEdit() const { return composer_; }
  QPushButton* PageSetupButton() const { return pageSetup_; }
  QPushButton* TempoButton() const { return tempo_; }
  QLabel* ListLabel() const { return listLabel_; }

 private:
  int RunMode(int mode);
  void LoadMargins(int type);
  int PaperType() const;

  QLineEdit* layout_[5];
  CSpinButtonCtrl* spins_[5];
  QLineEdit* title_;
  QLineEdit* composer_;
  QLineEdit* partName_;
  QCheckBox* showTitle_;
  QCheckBox* showComposer_;
  QCheckBox* showPartName_;
  QCheckBox* insertClefs_;
  QLabel* listLabel_;
  QComboBox* list_;
  QPushButton* pageSetup_;
  QPushButton* tempo_;
};

// The dialog on new-score settings: new score mode when settings.newScoreMode is 1, else new part
// mode showing settings.title and settings.composer; the settings (tempo as given) come back on
// OK, with the system type in settings.systemType. False on Cancel.
bool RunNewScoreSettings(NewScoreSettings& settings, QWidget* parent = nullptr);
