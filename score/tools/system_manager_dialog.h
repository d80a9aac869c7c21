// The System Manager: for the part of the cursor's system, which part staves the system shows and
// which voices it keeps, the part's staves themselves (insert, remove, rename), voice programs,
// staff heights and spacing, all on working copies; Apply writes them to the system, the later
// systems, the part, the part template or a new score.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "score/engine/voice_use.h"
#include "score/model/score_blocks.h"
#include "score/tools/setup_dialog_base.h"

class CColumnListBox;
class CEMFDoc;
class CProgramCombo;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
struct ScoreHeader;
struct ScoreStore;
struct SystemManagerRequest;

// The drop-down list of programs for a voice cell, hidden, in the parent's font; null when the
// score has no MIDI partner (voice programs are then not edited in place).
CProgramCombo* CreateMidiValueEdit(ScoreStore* store, ScoreHeader* header, QWidget* parent);

class CSystemManagerDlg : public CScoreSetupDialog {
 public:
  static constexpr int kTemplateId = 141;
  static constexpr int kListId = 1120, kRowBoxId = 1040, kVoiceBoxId = 1048, kLineId = 1088, kInsertAboveId = 1024,
                       kInsertBelowId = 1025, kRemoveId = 1026, kControllingId = 1136, kApplyToId = 1138,
                       kCategoryId = 1052, kApplyNewId = 1027, kNameId = 1139, kAbbrId = 1153, kValueId = 1152;
  static constexpr int kRowBoxes = 8, kMaxStaves = 36;
  enum Controlling { kActive = 0, kSuper = 1 };
  enum ApplyTo { kSystem = 0, kSystemPlus = 1, kScorePart = 2, kSuperSystem = 3, kAll = 4 };
  enum Category { kVisibility = 0, kPartNames = 1, kVoices = 2, kSpacing = 3 };
  enum Column { kMarker = 0, kName = 1, kAbbr = 2, kVoice1 = 3, kLineSpacing = 7, kStaffSpacing = 8 };
  // Row flag bits.
  static constexpr uint8_t kRowTicked = 0x01, kRowOtherPart = 0x10, kRowFixed = 0x20;
  // What an apply ended with.
  enum class Applied { kNothing, kApplied, kNewScore };
  // The dialog's end code for Apply to New.
  static constexpr int kNewScoreResult = 6;

  CSystemManagerDlg(CEMFDoc& doc, QWidget* parent = nullptr);
  ~CSystemManagerDlg() override;

  // Set by the opener: open on the super system.
  bool m_bOpenSuper = false;

  // Working data (LoadFromScore).
  int m_nPart = 0, m_nSystem = 0;
  uint8_t m_SystemTable[staff_table::kSize] = {};
  uint8_t m_Settings[staff_table::kSize] = {};  // entry i: the settings of part staff i
  std::vector<uint8_t> m_Part;                  // the whole part block
  std::vector<uint8_t> m_Kinds;                 // StaffKindTable
  std::vector<uint8_t> m_Instruments;           // InstrumentTable
  int m_nStaffCount = 0;
  uint8_t m_Shown[kMaxStaves] = {}, m_InUse[kMaxStaves] = {};
  int m_Loaded[kMaxStaves] = {};
  uint8_t m_Retained[kMaxStaves][4] = {};
  VoiceUseTable m_UsedSystem = {}, m_UsedPart = {};
  bool m_bHidden = false;
  int m_nControlling = kActive, m_nApplyTo = kAll;
  bool m_Categories[4] = {};
  std::vector<uint8_t> m_RowFlags;
  int m_nFirstRow = 0, m_nRowCount = 0;

  void OnInitDialog();
  void LoadFromScore(bool full, bool instruments);
  QString FormatStaffRow(uint8_t* part, int staff, const uint8_t* entry, bool managed, bool super);
  QString GetItemText(int row) override;

  // Capabilities under the current controlling system and scope.
  bool CanChangeVisibility() const { return m_nControlling == kActive; }
  bool CanEditNames() const;
  bool CanInsertOrRemove() const { return m_nControlling == kSuper; }

  // User actions (also driven by tests).
  void SetControlling(int c);
  void SetApplyTo(int a);
  void SetCategory(int category, bool on);
  void ToggleRow(int row);                // the row check box of a list row
  void SetVoiceRetained(int voice, bool on);  // of the selected staff
  void ClickCell(int row, int column);    // opens the cell's editor
  bool CommitEdit();                      // false: the value was refused, the editor stays
  void CancelEdit();
  bool Editing() const;
  void InsertStaff(bool above);
  void RemoveStaff();
  void ChooseNewTemplate();               // "Add New Part..." in the name editor
  // Apply (1028); with confirming as OK and Remove.
  Applied Apply(bool confirming);
  // Apply to New: the request for the opener; ends the dialog with result 6.
  void ApplyToNew();
  void FillRequest(SystemManagerRequest& request) const;

  void accept() override;
  void reject() override;
  bool CanLeaveCurrent() override;
  void ReloadCurrent() override;
  void ApplyChanges() override { Apply(false); }

  // Controls.
  CColumnListBox* List() const { return list_; }
  QCheckBox* RowBox(int k) const { return rowBoxes_[k]; }
  QCheckBox* VoiceBox(int v) const { return voiceBoxes_[v]; }
  QCheckBox* CategoryBox(int c) const { return categoryBoxes_[c]; }
  QPushButton* InsertAboveButton() const { return insertAbove_; }
  QPushButton* InsertBelowButton() const { return insertBelow_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* ApplyButton() const { return apply_; }
  QPushButton* ApplyNewButton() const { return applyNew_; }
  QPushButton* OkButton() const { return ok_; }
  QComboBox* ControllingList() const { return controlling_; }
  QComboBox* ApplyToList() const { return applyTo_; }
  QComboBox* NameEditor() const { return nameEdit_; }
  QLineEdit* AbbrEditor() const { return abbrEdit_; }
  QLineEdit* ValueEditor() const { return valueEdit_; }
  QComboBox* ProgramList() const;  // null without a MIDI partner
  int EditColumn() const { return editState_[0]; }
  int EditRow() const { return editState_[1]; }
  int ManagedStaffOfRow(int row) const;  // -1 outside the managed part
  bool StaffTicked(int staff) const;     // by the current source

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void ResetRowFlags();
  void BuildRows();
  void RefreshRows();
  void Capabilities();
  void ApplyCheckBoxes();
  void ButtonStates();
  void InsertRemoveStates();
  void RowCheckBoxes();
  void VoiceCheckBoxes();
  void SyncSystemTable();
  void RebuildSettings();
  void AfterCommit(int staff);
  uint8_t* Source(int staff);  // the staff's settings under the current source
  void ShowStaff(int staff, bool shown);
  // The apply itself, after the checks and the question.
  bool WriteToScore();
  bool LosesNotes();
  void RemoveStaffInUse(int staff);

  CEMFDoc& doc_;
  CColumnListBox* list_ = nullptr;
  QCheckBox* rowBoxes_[kRowBoxes] = {};
  QCheckBox* voiceBoxes_[4] = {};
  QCheckBox* categoryBoxes_[4] = {};
  QFrame* line_ = nullptr;
  QPushButton *insertAbove_ = nullptr, *insertBelow_ = nullptr, *remove_ = nullptr, *apply_ = nullptr,
              *applyNew_ = nullptr, *ok_ = nullptr;
  QComboBox *controlling_ = nullptr, *applyTo_ = nullptr, *nameEdit_ = nullptr;
  CProgramCombo* programs_ = nullptr;
  QLineEdit *abbrEdit_ = nullptr, *valueEdit_ = nullptr;
  QStringList programNames_, drumNames_;
  int editState_[2] = {-1, -1};
  bool initialised_ = false;
  bool removing_ = false;       // Remove of a staff in use is being applied
  int removedStaff_ = -1;
};

// The dialog numbers the staves of a part by their places in the part table; a score's own
// identifiers may start elsewhere (at 1 in some files). Each entry's identifier becomes the place
// of the part staff that has it; one no part staff has is kept.
void StaffIdsToPlaces(uint8_t* table, const uint8_t* partTable);
// The identifier of the part staff at a place; the place itself beyond the table.
int StaffIdAtPlace(const uint8_t* partTable, int place);

// Copies every part staff's voices, kinds and spacing that the system table shows from the system
// table into `settings`, the others from the part table.
void BuildStaffSettings(const uint8_t* systemTable, const uint8_t* partTable, uint8_t* settings);

// The part name choices of the name editors: "Add New Part...", the distinct staff names of the
// part block, the template names.
QStringList PartNameChoices(uint8_t* part, uint8_t* instruments);
// A chosen or typed name for a staff of a part block: another staff of that name lends its names
// and voices, a template of that name is linked, else the text becomes the staff's own name with
// an abbreviation of at most 15 characters.
void ApplyPartNameText(uint8_t* part, int staff, uint8_t* instruments, const QString& text);
