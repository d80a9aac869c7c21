// Re-link parts: which part staves the staves of the current system stand for, ticked in a list of
// the part's staves; Applying re-links the system (and with "System +" the later systems linked
// the same way) keeping the staves' music. With "Merge with", Prev and Next System join the
// neighbouring system to this one.
#pragma once

#include <cstdint>
#include <vector>

#include "score/model/score_blocks.h"
#include "score/tools/setup_dialog_base.h"

class CColumnListBox;
class CEMFDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CRelinkPartsDlg : public CScoreSetupDialog {
 public:
  static constexpr int kTemplateId = 183;
  static constexpr int kListId = 1120, kRowBoxId = 1040, kApplyToId = 1136, kNameId = 1137, kAbbrId = 1152,
                       kMergeId = 1165;
  static constexpr int kRowBoxes = 10, kMaxStaves = 36;
  static constexpr unsigned kCheckMore = 78, kUncheckMore = 79;

  CRelinkPartsDlg(CEMFDoc& doc, QWidget* parent = nullptr);
  ~CRelinkPartsDlg() override;

  // The opener's copies: the system's table, the part's tables (7,136 bytes from its staff table),
  // the instrument table.
  void Load(const std::vector<uint8_t>& systemTable, const std::vector<uint8_t>& partTables,
            const std::vector<uint8_t>& instruments);

  uint8_t m_SystemTable[staff_table::kSize] = {};
  std::vector<uint8_t> m_Part;  // the whole part block
  std::vector<uint8_t> m_Instruments;
  int m_nSystemStaves = 0, m_nPartStaves = 0, m_nTicked = 0;
  uint8_t m_Ticked[kMaxStaves] = {};
  int m_nApplyTo = 0;  // 0 "System", 1 "System +"

  QString GetItemText(int row) override;
  void Fill();
  void SetTicked(int row, bool on);
  void OpenCell(int row, int column);  // 0 name, 1 abbreviation
  void CommitEdit();
  bool Editing() const;
  // Applying; false when nothing was applied (the message shown).
  bool Applying();
  void ApplyChanges() override { Applying(); }
  bool CanLeaveCurrent() override;
  void ReloadCurrent() override;
  // Prev (false) or Next System (true): a merge with "Merge with" ticked, else navigation.
  void OnSystemButton(bool next);
  void accept() override;

  CColumnListBox* List() const { return list_; }
  QCheckBox* RowBox(int k) const { return rowBoxes_[k]; }
  QCheckBox* MergeBox() const { return merge_; }
  QComboBox* ApplyToList() const { return applyTo_; }
  QComboBox* NameEditor() const { return nameEdit_; }
  QLineEdit* AbbrEditor() const { return abbrEdit_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void RowCheckBoxes();
  void Relink(uint8_t* table, const std::vector<int>& linked);

  CEMFDoc& doc_;
  CColumnListBox* list_ = nullptr;
  QCheckBox* rowBoxes_[kRowBoxes] = {};
  QCheckBox* merge_ = nullptr;
  QComboBox *applyTo_ = nullptr, *nameEdit_ = nullptr;
  QLineEdit* abbrEdit_ = nullptr;
  int editState_[2] = {-1, -1};
};
