// The "Event" dialog: one event of the event list edited through its own column editors, the same
// pickers and value edits the list puts into its cells, each laid into the frame of its column.
// OK stores every editor into the event; Cancel stores none.
#pragma once

#include <array>

#include "midi_views/widgets/midi_dialog_base.h"
#include "midi_views/widgets/midi_pickers.h"

class CMidiEvent;
class MidiColumnEditor;
class QFrame;
class QLabel;

class CMidiEventDlg : public CMidiDialog, public MidiEditorList {
 public:
  static constexpr int kColumns = 10;
  // The frame that places column i's editor and the label that shows its title (none for 0).
  static constexpr std::array<int, kColumns> kFrameIds = {0, 20960, 20961, 20963, 20964, 20966, 20968, 20970, 20972, 20974};
  static constexpr std::array<int, kColumns> kLabelIds = {0, 20883, 20962, 20881, 20886, 20965, 20967, 20969, 20971, 20973};

  explicit CMidiEventDlg(QWidget* parent = nullptr);
  ~CMidiEventDlg() override;

  // The window that owns the event list (the editors' sender of updates), the list's track and the
  // event of its caret row.
  void* owner = nullptr;
  int track = 0;
  CMidiEvent* event = nullptr;

  // Column i's editor; null when the event offers none.
  MidiColumnEditor* Editor(int column) const { return editors_[static_cast<size_t>(column)]; }
  QWidget* Frame(int column) const;
  void accept() override;

  // MidiEditorList: the dialog holds the editors in its frames; it stores them itself.
  QWidget* ListWidget() override { return this; }
  QRect CellRect(const CMidiEvent& event, int column) override;
  int FindItem(const CMidiEvent&) override { return -1; }
  void CloseEditors(CMidiEvent*, bool) override {}
  void SetFocusColumn(int) override {}
  void SelectOnlyRow(int) override {}
  void MoveByKey(int) override {}
  bool EditsInPlace() const override { return false; }

 protected:
  void OnInitDialog() override;

 private:
  void DestroyEditors();

  std::array<QFrame*, kColumns> frames_{};
  std::array<QLabel*, kColumns> labels_{};
  std::array<MidiColumnEditor*, kColumns> editors_{};
};
