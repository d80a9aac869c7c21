// The "Virtual Drum Kit Definition" dialog (223): one row per assigned key (drum name and key name,
// in descending order of notes), a key captured for the selected row, a drum chosen for it, rows
// added and deleted, the default kit. The dialog has a kit of its own, on while it is open, so
// that keys pressed in it sound their drums; every key message is the dialog's (the controls get
// none). OK checks that no key and no drum is used twice and stores the "VDK" table.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "midi/engine/virtual_drum_kit.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class CDrumKitDefinitionDlg : public QDialog {
 public:
  enum ControlId {
    kListId = 1120,
    kDrumListId = 1136,
    kPromptId = 1088,
    kChangeKeyId = 1025,
    kChangeInstrumentId = 1026,
    kAddId = 1027,
    kDeleteId = 1028,
    kDefaultId = 1024,
  };
  enum class Mode { kIdle, kKeyCapture, kInstrumentChoice };
  enum Column { kInstrumentColumn, kKeyColumn };

  // The dialog's kit sounds on the lowest port of `outputMask`.
  explicit CDrumKitDefinitionDlg(uint32_t outputMask, QWidget* parent = nullptr);
  ~CDrumKitDefinitionDlg() override;

  Mode mode() const { return mode_; }
  // The rows in list order.
  std::vector<DrumKeyRow> Rows() const;
  QTreeWidget* list() const { return list_; }
  QComboBox* drumList() const { return drums_; }
  QLabel* prompt() const { return prompt_; }
  QPushButton* button(ControlId id) const;
  const CVirtualDrumKit& kit() const { return *kit_; }

  void OnChangeKey();
  void OnChangeInstrument();
  void OnAdd();
  void OnDelete();
  void OnDefault();
  // A drum chosen in the drum list for the selected row.
  void EndInstrumentChoice(int note);
  // The report of keys and drums used twice; true when there is none (else it is shown).
  bool Validate();
  void accept() override;
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A row before the first one with a lower note; its index.
  int InsertRow(int note, VdkKeyCode key);
  // The row's key (0xFFFF unchanged) and note (255 unchanged); the row moves to its place when its
  // note changed. Its index.
  int ReplaceRow(int row, int key, int note);
  void FillRows();
  void ReadRowsIntoKit();
  void SelectRow(int row);
  int SelectedRow() const;
  void BeginKeyCapture(bool adding);
  void EndKeyCapture(int virtualKey, bool shift, bool ctrl);
  void BeginInstrumentChoice();
  void UpdateControls();
  // A key message in the dialog; always used up.
  void OnKey(QKeyEvent* key, bool down);

  std::unique_ptr<CVirtualDrumKit> kit_;
  Mode mode_ = Mode::kIdle;
  bool adding_ = false;
  QTreeWidget* list_;
  QComboBox* drums_;
  QLabel* prompt_;
};

// Runs the dialog; on OK the "VDK" table holds the new keys. False on Cancel.
bool RunDrumKitDefinition(uint32_t outputMask, QWidget* parent);
