// The Instrument Templates dialog: a working copy of a score's instrument table, edited in an
// owner-drawn list (name, abbreviation, sound, transposition; one cell at a time) and a strip of
// colour swatches beside it, with the table's program and drum name sets. It can add templates,
// reload the user's template file, restore the built-in table and keep the table for future scores.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "score/tools/setup_dialog_base.h"

class CColumnListBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
struct ScoreHeader;
struct ScoreStore;

// The strip of colour swatches level with the list's rows.
class CTemplateColourStrip;

class CInstrumentTemplatesDlg : public CScoreSetupDialog {
 public:
  static constexpr int kTemplateId = 137;
  static constexpr int kListId = 1120, kStripId = 1088, kAddId = 1025, kDefaultId = 1026, kResetDefaultId = 1027,
                       kSettingsId = 1035, kProgramSetId = 1138, kDrumSetId = 1143, kKeepId = 1168, kEditId = 1153,
                       kSoundId = 1137, kDrumSoundId = 1144, kTransposeId = 1142;
  enum Column { kName = 0, kAbbr = 1, kInstrument = 2, kTranspose = 3 };

  explicit CInstrumentTemplatesDlg(QWidget* parent = nullptr);
  ~CInstrumentTemplatesDlg() override;

  // Filled by the opener before the run, read back after OK.
  std::vector<uint8_t> m_Table;
  int m_nInitialRow = 0;
  bool m_bAddOnOpen = false;
  // The score of "&Instrument Settings" (its store and header); none: the button is disabled.
  ScoreStore* m_pStore = nullptr;
  ScoreHeader* m_pHeader = nullptr;
  // After OK.
  QString m_strChosenName;
  int m_nHasChoice = 0;

  // Initialisation: the controls from the table (called when the dialog is shown).
  void OnInitDialog();
  int EditColumn() const { return editState_[0]; }
  int EditRow() const { return editState_[1]; }
  bool Editing() const;
  // Column x (list coordinates) drawn at: the template's pixel columns scaled to the dialog's font.
  int ColumnEdge(int i) const;

  // The dialog's commands.
  void OnAdd();
  void OnDefault();
  void OnResetDefault();
  void OnProgramSetChanged();
  void OnDrumSetChanged();
  void OnInstrumentSettings();
  void accept() override;
  void reject() override;
  bool CanLeaveCurrent() override;
  // A click in the dialog (dialog coordinates): commits an edit in progress, then opens the cell
  // under it when it lies on a row of the list.
  void ClickAt(QPoint atDialog);
  // A click and double-click on the colour strip (strip coordinates).
  void StripClicked(QPoint atStrip);
  void StripDoubleClicked(QPoint atStrip);
  // Commits the edit in progress (OK while an editor is visible).
  void CommitEdit();

  CColumnListBox* List() const { return list_; }
  QWidget* Strip() const;
  QLineEdit* NameEdit() const { return edit_; }
  QComboBox* SoundList() const { return sounds_; }
  QComboBox* DrumSoundList() const { return drums_; }
  QComboBox* TransposeList() const { return transpose_; }
  QComboBox* ProgramSetList() const { return programSet_; }
  QComboBox* DrumSetList() const { return drumSet_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* SettingsButton() const { return settings_; }
  QCheckBox* KeepBox() const { return keep_; }
  // The row's colour as the list holds it (item data).
  uint32_t RowColour(int row) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Refill(bool keepSelection, bool keepTop);
  void FillSoundLists();
  void DrawTemplateRow(QPainter& painter, const QRect& rect, int row, bool selected, bool focus);
  void OpenCell(int row, int column, const QRect& cell);
  void CancelEdit();
  void UpdateAddButton();
  // Writes the table as the template file; false after the failure's message.
  bool WriteTemplates(const uint8_t* table);
  QWidget* EditorOf(int column) const;

  CColumnListBox* list_ = nullptr;
  CTemplateColourStrip* strip_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QComboBox* sounds_ = nullptr;
  QComboBox* drums_ = nullptr;
  QComboBox* transpose_ = nullptr;
  QComboBox* programSet_ = nullptr;
  QComboBox* drumSet_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* settings_ = nullptr;
  QCheckBox* keep_ = nullptr;
  int editState_[2] = {-1, -1};
  bool initialised_ = false;
};
