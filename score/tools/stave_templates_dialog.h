// The Stave Templates dialog: the score's staff kinds (height, line count, line distance), each
// value edited in place and new kinds added, on a working copy of the staff-kind table.
#pragma once

#include <cstdint>
#include <vector>

#include "score/tools/setup_dialog_base.h"

class CColumnListBox;
class QLineEdit;
class QPushButton;

class CStaveTemplatesDlg : public CInPlaceEditDialog {
 public:
  static constexpr int kTemplateId = 138;
  static constexpr int kListId = 1120, kAddId = 1025, kEditId = 1152;
  enum Column { kStaveId = 0, kHeight = 1, kLines = 2, kLineDistance = 3 };

  explicit CStaveTemplatesDlg(QWidget* parent = nullptr);

  // The working StaffKindTable (98 bytes), filled by the opener and read back after OK.
  std::vector<uint8_t> m_Kinds;
  int32_t m_nValue = 100;

  void OnInitDialog();
  QString GetItemText(int row) override;
  // A double-click on the list at a point in list coordinates: opens the cell under it.
  void OpenCellAt(QPoint inList);
  void OnAdd();
  // OK while the editor shows: the value stored (clamped by column); false when it is no number.
  bool CommitEdit();
  bool Editing() const;
  void accept() override;

  CColumnListBox* List() const { return list_; }
  QLineEdit* Editor() const { return edit_; }
  QPushButton* AddButton() const { return add_; }
  int EditColumn() const { return editState_[0]; }

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int KindCount() const;
  CColumnListBox* list_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QPushButton* add_ = nullptr;
  int editState_[2] = {-1, -1};
  bool initialised_ = false;
};
