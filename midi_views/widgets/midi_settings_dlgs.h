// The "Midi devices" dialog (which MIDI inputs and outputs are enabled, kept in the profile) and the
// "INSTRUMENT SETTINGS" dialog (per output port and bank: the program and drum name sets and the
// drum channels), with the custom names' Save, Load and Edit.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "midi/model/midi_device_tables.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QScrollBar;
class CMidiDeviceCombo;
class MidiEditRules;

class CMidiDevicesDlg : public QDialog {
 public:
  enum ControlId { kInputsId = 20977, kOutputsId = 20978 };
  CMidiDevicesDlg(uint32_t inputMask, uint32_t outputMask, QWidget* parent = nullptr);

  uint32_t inputMask() const { return inputMask_; }
  uint32_t outputMask() const { return outputMask_; }
  QListWidget* inputs() const { return inputs_; }
  QListWidget* outputs() const { return outputs_; }

  // OK: the masks of the selected rows, written to the profile and the current device masks.
  void accept() override;

 private:
  void OnOutputSelection();

  uint32_t inputMask_;
  uint32_t outputMask_;
  QListWidget* inputs_;
  QListWidget* outputs_;
  bool adjusting_ = false;
};

using InstrumentSetLists = std::array<MidiOutputPort, kMaxMidiPorts>;

// Asks for a custom names file: a file to write (`save`) or an existing one; empty when cancelled.
// Tests replace it; returns the previous asker (null: the file dialogs).
using NamesFileAsker = std::function<QString(bool save, const QString& proposed)>;
NamesFileAsker SetNamesFileAsker(NamesFileAsker asker);

class CInstrumentSettingsDlg : public QDialog {
 public:
  enum ControlId {
    kPortId = 21026,
    kBankId = 21027,
    kBankArrowsId = 21028,
    kAllBanksId = 21029,
    kInstrumentId = 21022,
    kDrumKitId = 21023,
    kFirstRadioId = 21058,
    kSaveId = 1024,
    kLoadId = 1025,
    kEditId = 1026,
  };
  static constexpr int kMaxBank = 16383;

  // `port` -1 shows all ports, `bank` -1 all banks; `lists` are copies of the ports' lists.
  CInstrumentSettingsDlg(int port, int bank, const InstrumentSetLists& lists, int portsInUse,
                         QWidget* parent = nullptr);

  const InstrumentSetLists& lists() const { return lists_; }
  int shownPort() const { return port_; }
  int shownBank() const { return bank_; }

  CMidiDeviceCombo* portList() const { return portList_; }
  QLineEdit* bankEdit() const { return bankEdit_; }
  QScrollBar* bankArrows() const { return bankArrows_; }
  QCheckBox* allBanks() const { return allBanks_; }
  QComboBox* instrumentSets() const { return instrument_; }
  QComboBox* drumSets() const { return drumKit_; }
  // Channel c's radio buttons: upper (programs) and lower (drums).
  QRadioButton* programRadio(int c) const { return upper_[c]; }
  QRadioButton* drumRadio(int c) const { return lower_[c]; }

  void BankUp();
  void BankDown();
  void OnPortChange();
  void OnAllBanks();
  void OnSaveNames();
  void OnLoadNames();
  void OnEditNames();

  void accept() override;

 private:
  void ShowChoice();
  void UpdateBankControls();
  void OnBankDone();
  void StoreShownChoice();
  void StoreChoice(int port);

  InstrumentSetLists lists_;
  int portsInUse_;
  int port_;
  int bank_;
  int fallbackPort_ = 0;
  MidiInstrumentSet shown_;

  CMidiDeviceCombo* portList_;
  QLineEdit* bankEdit_;
  MidiEditRules* bankRules_ = nullptr;
  QScrollBar* bankArrows_;
  QCheckBox* allBanks_;
  QComboBox* instrument_;
  QComboBox* drumKit_;
  std::array<QRadioButton*, 16> upper_{};
  std::array<QRadioButton*, 16> lower_{};
};

class MidiDocumentCore;

// Copies a port's list: capabilities, the two volume bytes, and every instrument set `from` holds
// (missing ones of `to` are made); sets that only `to` holds stay.
void CopyInstrumentSetList(MidiOutputPort& to, const MidiOutputPort& from);

// The document's commands: "Midi devices" on the profile's masks; true on OK.
bool RunMidiDevicesDialog(QWidget* parent);
// INSTRUMENT SETTINGS for one track's channel (its port and bank), or all ports and banks with
// track 127 or channel 255; on OK the lists go back to the ports, the document becomes the current
// MIDI document and its views and console rows are updated. True on OK.
bool RunInstrumentSettingsDialog(MidiDocumentCore& doc, int track, int channel, QWidget* parent);
