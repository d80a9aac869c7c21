// The Custom Instrument Names dialog: edits copies of the custom program and drum name lists, one
// tab each, with an in-place editor over the rows; OK stores them into the custom lists.
#pragma once

#include <QDialog>
#include <array>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;

class CCustomInstrumentNamesDlg : public QDialog {
 public:
  enum ControlId {
    kTabId = 1148,
    kListId = 1120,
    kEditId = 1152,
    kEditButtonId = 1024,
    kClearId = 1025,
    kClearAllId = 1026,
    kTakeId = 1027,
    kSourceId = 1136,
  };

  explicit CCustomInstrumentNamesDlg(QWidget* parent = nullptr);

  QTabBar* tabs() const { return tabs_; }
  QTreeWidget* list() const { return list_; }
  QLineEdit* editor() const { return edit_; }
  QComboBox* source() const { return source_; }
  bool editing() const { return editingRow_ >= 0; }
  // The working name of a row of the shown tab.
  std::string Name(int row) const;

  void StartEditing(int row);
  void TakeText();
  void EndEditing();
  void ClearSelected();
  void ClearAll();
  void TakeNames();

  // Enter while editing takes the text and ends editing; otherwise the names are stored.
  void accept() override;
  // Esc while editing ends it without the text; otherwise nothing is stored.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::array<std::string, 128>& Names() { return drumsShown_ ? drums_ : programs_; }
  const std::array<std::string, 128>& Names() const { return drumsShown_ ? drums_ : programs_; }
  void FillList();
  void FillSource();
  void UpdateRow(int row);
  void UpdateButtons();
  void OnTabChanged(int tab);

  std::array<std::string, 128> programs_;
  std::array<std::string, 128> drums_;
  bool drumsShown_ = false;
  int editingRow_ = -1;
  QTabBar* tabs_ = nullptr;
  QTreeWidget* list_;
  QLineEdit* edit_;
  QPushButton* editButton_;
  QPushButton* clear_;
  QPushButton* clearAll_;
  QPushButton* take_;
  QComboBox* source_;
  QPushButton* ok_;
  QPushButton* cancel_;
};
