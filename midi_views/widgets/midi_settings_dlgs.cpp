/*
 * Runs two modal dialogs: one picks the MIDI devices to use as bit masks, the other assigns
 * instrument names, drum kits and drum channels to the banks of each output port. The device
 * dialog writes its result to the profile and the running masks itself when accepted. The
 * instrument dialog edits its own lists_: a change of port or bank goes through ShowChoice, which
 * loads an entry into shown_ and the controls, and accept() reads the controls back into shown_
 * and stores it. RunInstrumentSettingsDialog then merges those lists into the device tables and
 * tells the views, so Cancel leaves the tables as they were. In port_ and bank_, -1 stands for
 * all.
 */
#include "midi_views/widgets/midi_settings_dlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstring>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "midi/engine/instrument_names.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "midi_views/widgets/custom_names_dlg.h"
#include "midi_views/widgets/midi_dialog_base.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"

namespace {

// The length is capped at 32 because a name that fills its whole buffer may have no terminating
// zero.
QString CapsName(const char* name) { return QString::fromLocal8Bit(name, qsizetype(strnlen(name, 32))); }

// Builds the mask from the value kept in each row's user data, not from the row number: selected
// rows with values 0 and 2 give 1 + 4 = 5. Values outside 0-31 are skipped, since shifting a
// 32-bit one that far is undefined.
uint32_t MaskOf(const QListWidget& list) {
  uint32_t mask = 0;
  for (int i = 0; i < list.count(); ++i) {
    const int value = list.item(i)->data(Qt::UserRole).toInt();
    if (list.item(i)->isSelected() && value >= 0 && value < 32) mask |= 1u << value;
  }
  return mask;
}

void AddDevice(QListWidget& list, const QString& name, int value, uint32_t mask) {
  // The item is created inside the list because setSelected has no effect on an item that belongs
  // to no list.
  auto* item = new QListWidgetItem(name, &list);
  item->setData(Qt::UserRole, value);
  // The shift binds tighter than the &, so this tests bit `value`: mask 5 with value 2 gives 5 >>
  // 2 = 1, selected. Callers must keep value within 0-31.
  item->setSelected(mask >> value & 1);
}

// Holds the replacement for the file dialog; while it is empty, AskNamesFile shows the real
// dialog.
NamesFileAsker& Asker() {
  static NamesFileAsker asker;
  return asker;
}

// Returns an empty string when the user cancels, which the callers take as "do nothing". The last
// names file is proposed, or the program folder when there is none yet.
QString AskNamesFile(QWidget* parent, bool save) {
  const QString proposed = theInstrNamesFile.isEmpty() ? ProgramFolder : theInstrNamesFile;
  if (Asker()) return Asker()(save, proposed);
  // The pattern is doubled in lower case so that such files are also listed where filters are case
  // sensitive.
  QFileDialog dialog(parent, QString(), proposed,
                     LoadResString(24724).replace(QStringLiteral("*.CIF"), QStringLiteral("*.CIF *.cif")) +
                         QStringLiteral(";;") + LoadResString(24725));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a new file; loading accepts only one that exists.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("CIF"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void ShowNamesFailure(QWidget* parent, unsigned textId, const QString& path) {
  CMessageBoxDlg box(parent);
  box.ShowPlain(LoadResString(57344), LoadResString(textId).arg(path), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// ---- Midi devices ----

CMidiDevicesDlg::CMidiDevicesDlg(uint32_t inputMask, uint32_t outputMask, QWidget* parent)
    : QDialog(parent), inputMask_(inputMask), outputMask_(outputMask) {
  setWindowTitle(QStringLiteral("Midi devices"));
  inputs_ = new QListWidget(this);
  outputs_ = new QListWidget(this);
  inputs_->setObjectName(QString::number(kInputsId));
  outputs_->setObjectName(QString::number(kOutputsId));
  inputs_->setSelectionMode(QAbstractItemView::MultiSelection);
  outputs_->setSelectionMode(QAbstractItemView::MultiSelection);

  // An input's bit is its table index, and the mask has 32 bits, so later inputs are not listed.
  const MidiDeviceTables& t = TheMidiDeviceTables();
  for (int d = 0; d < std::min(t.inputCount, 32); ++d) AddDevice(*inputs_, CapsName(t.inputs[d].name), d, inputMask);
  // The mapper takes row 0 and bit 0, which shifts the real outputs up by one: an outputCount of 3
  // lists the mapper and two devices, at bits 1 and 2.
  AddDevice(*outputs_, LoadResString(24704), 0, outputMask);
  // Port p of the table is output device p - 1; the mask has room for 31 devices beside the mapper.
  for (int d = 0; d < std::min(t.outputCount - 1, 31); ++d)
    AddDevice(*outputs_, CapsName(t.outputs[d + 1].caps.name), d + 1, outputMask);
  // Connected after the rows are filled, so the stored mask is shown as it is and
  // OnOutputSelection runs only on later changes.
  connect(outputs_, &QListWidget::itemSelectionChanged, this, [this] { OnOutputSelection(); });

  auto* layout = new QGridLayout(this);
  auto* inputLabel = new QLabel(QStringLiteral("&Input:"), this);
  auto* outputLabel = new QLabel(QStringLiteral("&Output:"), this);
  inputLabel->setBuddy(inputs_);
  outputLabel->setBuddy(outputs_);
  layout->addWidget(inputLabel, 0, 0);
  layout->addWidget(inputs_, 1, 0);
  layout->addWidget(outputLabel, 0, 1);
  layout->addWidget(outputs_, 1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  WithId(buttons->button(QDialogButtonBox::Ok), 1);
  WithId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons, 1, 2, Qt::AlignTop);
}

void CMidiDevicesDlg::OnOutputSelection() {
  // Changing a selection below emits itemSelectionChanged again; the flag stops that nested call
  // from acting on a half-adjusted list.
  if (adjusting_) return;
  adjusting_ = true;
  const QList<QListWidgetItem*> selected = outputs_->selectedItems();
  QListWidgetItem* mapper = outputs_->item(0);
  if (selected.isEmpty()) {
    mapper->setSelected(true);
  } else if (selected.size() > 1 && mapper->isSelected()) {
    for (QListWidgetItem* item : selected)
      if (item != mapper) item->setSelected(false);
  }
  adjusting_ = false;
}

void CMidiDevicesDlg::accept() {
  inputMask_ = MaskOf(*inputs_);
  outputMask_ = MaskOf(*outputs_);
  const QString section = QStringLiteral("Midi Devs");
  // Bit 31 makes the stored int negative; RunMidiDevicesDialog casts it back to uint32_t, which
  // restores the same mask.
  ProfileWriteInt(section, QStringLiteral("InpDevs"), static_cast<int>(inputMask_));
  ProfileWriteInt(section, QStringLiteral("OutDevs"), static_cast<int>(outputMask_));
  // The running masks take the low eight bits, while the profile keeps the whole mask.
  CurrentDeviceMasks().input = static_cast<uint8_t>(inputMask_);
  CurrentDeviceMasks().output = static_cast<uint8_t>(outputMask_);
  QDialog::accept();
}

// ---- INSTRUMENT SETTINGS ----

NamesFileAsker SetNamesFileAsker(NamesFileAsker asker) {
  // The previous hook is handed back so that a caller can restore it. Setting an empty one brings
  // the file dialog back.
  NamesFileAsker previous = std::move(Asker());
  Asker() = std::move(asker);
  return previous;
}

// A negative port or bank opens the dialog on all ports or all banks. portsInUse_ is at least 1,
// so port 0 can be stored to even when no port is reported.
CInstrumentSettingsDlg::CInstrumentSettingsDlg(int port, int bank, const InstrumentSetLists& lists, int portsInUse,
                                               QWidget* parent)
    : QDialog(parent), lists_(lists), portsInUse_(std::clamp(portsInUse, 1, kMaxMidiPorts)), port_(port), bank_(bank) {
  setWindowTitle(QStringLiteral("INSTRUMENT SETTINGS"));
  portList_ = new CMidiDeviceCombo(this);
  portList_->setObjectName(QString::number(kPortId));
  bankEdit_ = new QLineEdit(this);
  bankEdit_->setObjectName(QString::number(kBankId));
  bankEdit_->setMaximumWidth(60);
  auto* bankArrows = WithId(new MidiArrowPair(this), kBankArrowsId);
  bankArrows->setFixedHeight(bankEdit_->sizeHint().height());
  bankArrows->pressed = [this](int code) { code == 0 ? BankUp() : BankDown(); };
  bankArrows_ = bankArrows;
  allBanks_ = new QCheckBox(QStringLiteral("All"), this);
  allBanks_->setObjectName(QString::number(kAllBanksId));
  instrument_ = new QComboBox(this);
  instrument_->setObjectName(QString::number(kInstrumentId));
  drumKit_ = new QComboBox(this);
  drumKit_->setObjectName(QString::number(kDrumKitId));

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("MIDI Port:"), this));
  top->addWidget(portList_);
  top->addSpacing(12);
  auto* bankLabel = new QLabel(QStringLiteral("Bank:"), this);
  bankLabel->setObjectName(QStringLiteral("21030"));
  top->addWidget(bankLabel);
  top->addWidget(bankEdit_);
  top->addWidget(bankArrows_);
  top->addWidget(allBanks_);
  top->addStretch();
  layout->addLayout(top);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Instrument:"), this), 1, 0);
  grid->addWidget(instrument_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Drum Kit:"), this), 2, 0);
  grid->addWidget(drumKit_, 2, 1);
  for (int c = 0; c < 16; ++c) {
    auto* head = new QLabel(QString::number(c + 1), this);
    head->setAlignment(Qt::AlignCenter);
    grid->addWidget(head, 0, 2 + c);
    upper_[c] = new QRadioButton(this);
    lower_[c] = new QRadioButton(this);
    // The two buttons of a channel have neighbouring ids: c = 9 (channel 10) gets kFirstRadioId +
    // 18 and + 19.
    upper_[c]->setObjectName(QString::number(kFirstRadioId + 2 * c));
    lower_[c]->setObjectName(QString::number(kFirstRadioId + 2 * c + 1));
    // Each channel needs its own group: the radio buttons share one parent, and without groups Qt
    // would allow just one of all 32 to be checked.
    auto* group = new QButtonGroup(this);
    group->addButton(upper_[c]);
    group->addButton(lower_[c]);
    grid->addWidget(upper_[c], 1, 2 + c, Qt::AlignCenter);
    grid->addWidget(lower_[c], 2, 2 + c, Qt::AlignCenter);
  }
  layout->addLayout(grid);

  auto* names = new QGroupBox(QStringLiteral("Custom Instrument Names"), this);
  auto* namesRow = new QHBoxLayout(names);
  auto* save = new QPushButton(QStringLiteral("&Save"), names);
  auto* load = new QPushButton(QStringLiteral("&Load"), names);
  auto* edit = new QPushButton(QStringLiteral("&Edit"), names);
  save->setObjectName(QString::number(kSaveId));
  load->setObjectName(QString::number(kLoadId));
  edit->setObjectName(QString::number(kEditId));
  for (QPushButton* b : {save, load, edit}) {
    // Otherwise Enter could press one of these buttons instead of OK when it has the focus or
    // becomes the default.
    b->setAutoDefault(false);
    namesRow->addWidget(b);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(names);
  bottom->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  bottom->addWidget(buttons, 0, Qt::AlignBottom);
  layout->addLayout(bottom);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, [this] { OnSaveNames(); });
  connect(load, &QPushButton::clicked, this, [this] { OnLoadNames(); });
  connect(edit, &QPushButton::clicked, this, [this] { OnEditNames(); });
  connect(allBanks_, &QCheckBox::clicked, this, [this] { OnAllBanks(); });
  // Digits only and never empty.
  bankRules_ = new MidiEditRules(bankEdit_, [](const QString& t) { return !t.isEmpty() && AllDigits(t); });
  // Emitted on Enter and when the edit loses the focus, so the bank changes once the number is
  // complete, not at each digit.
  connect(bankEdit_, &QLineEdit::editingFinished, this, [this] { OnBankDone(); });

  // Start: the ports, the shown port, the bank controls, the set lists and the shown choice.
  portList_->Create(port < 0 ? CMidiDeviceCombo::kAllDevices : port, false, true, 2);
  // The first listed port that is in use stands in for "all ports" when ShowChoice needs a single
  // port to read from.
  for (int i = 0; i < portList_->count(); ++i) {
    const int value = portList_->itemData(i).toInt();
    if (value != CMidiDeviceCombo::kAllDevices && value < portsInUse_) {
      fallbackPort_ = value;
      break;
    }
  }
  if (port_ < 0) {
    portList_->setCurrentIndex(0);
    // The selection is read back so that port_ matches what the list shows, even if its first row
    // is a real port.
    const int value = portList_->GetSelectedDevice();
    port_ = value == CMidiDeviceCombo::kAllDevices ? -1 : value;
  } else {
    portList_->SelectDevice(port_);
  }
  // activated reports only the user's choices, so selecting a row from code does not reach
  // OnPortChange and reset the bank.
  connect(portList_, &QComboBox::activated, this, [this](int) { OnPortChange(); });
  // Must precede ShowChoice below: it sets bank_ to -1 when all ports are shown.
  UpdateBankControls();
  char title[64];
  // Name sets 0-5 are instruments and 6-11 drum kits, so a drum combo index is the set number
  // minus 6.
  for (int set = 0; set < 6; ++set) {
    LoadNameSetTitle(title, sizeof title, set);
    instrument_->addItem(QString::fromLatin1(title));
    LoadNameSetTitle(title, sizeof title, set + 6);
    drumKit_->addItem(QString::fromLatin1(title));
  }
  ShowChoice();
}

// Loads the entry of the shown port and bank into shown_, then into the controls. With all banks,
// entry 0 is shown. When the entry is absent shown_ keeps its last value, so moving to an
// undefined bank goes on showing the previous choice.
void CInstrumentSettingsDlg::ShowChoice() {
  const int port = port_ < 0 ? fallbackPort_ : port_;
  const auto& sets = lists_[port].instrumentSets;
  // The size is cast to int because bank_ may be -1; compared as unsigned, -1 would become a huge
  // number and fail the test.
  if (bank_ < static_cast<int>(sets.size())) {
    const size_t entry = static_cast<size_t>(std::max(bank_, 0));
    if (entry < sets.size() && sets[entry].present) shown_ = sets[entry];
  }
  instrument_->setCurrentIndex(std::clamp(int(shown_.melodicNameSet), 0, 5));
  // The cast to int comes before the subtraction, so a set number below 6 turns negative and is
  // clamped to 0 instead of wrapping around.
  drumKit_->setCurrentIndex(std::clamp(int(shown_.drumNameSet) - 6, 0, 5));
  for (int c = 0; c < 16; ++c) {
    // Bit c set means the channel plays the drum kit: mask 512 checks the lower button of c = 9,
    // channel 10, and the upper one of the other channels.
    if (shown_.drumChannelMask >> c & 1) lower_[c]->setChecked(true);
    else upper_[c]->setChecked(true);
  }
}

// Brings the bank controls in line with port_ and bank_. A single bank can be chosen only for a
// single port, so all ports forces all banks.
void CInstrumentSettingsDlg::UpdateBankControls() {
  if (port_ < 0) bank_ = -1;
  allBanks_->setEnabled(port_ >= 0);
  // setChecked does not emit clicked, so OnAllBanks is not called again from here.
  allBanks_->setChecked(bank_ < 0);
  bankRules_->Show(bank_ < 0 ? QString() : QString::asprintf("%u", unsigned(bank_)));
  bankEdit_->setEnabled(port_ >= 0 && bank_ >= 0);
  bankArrows_->setEnabled(port_ >= 0 && bank_ >= 0);
}

void CInstrumentSettingsDlg::OnPortChange() {
  const int value = portList_->GetSelectedDevice();
  port_ = value == CMidiDeviceCombo::kAllDevices ? -1 : value;
  // A new port starts at all banks. Nothing is stored on the way: ShowChoice resets the controls,
  // and only accept() writes to lists_.
  bank_ = -1;
  ShowChoice();
  UpdateBankControls();
}

void CInstrumentSettingsDlg::OnAllBanks() {
  // Clearing the box starts at bank 0, since there is no earlier bank number to return to.
  bank_ = allBanks_->isChecked() ? -1 : 0;
  ShowChoice();
  UpdateBankControls();
}

void CInstrumentSettingsDlg::BankUp() {
  if (bank_ < 0) return;
  bank_ = std::min(bank_ + 1, kMaxBank);
  ShowChoice();
  UpdateBankControls();
}

void CInstrumentSettingsDlg::BankDown() {
  if (bank_ < 0) return;
  bank_ = std::max(bank_ - 1, 0);
  ShowChoice();
  UpdateBankControls();
}

void CInstrumentSettingsDlg::OnBankDone() {
  // With all banks the edit is blank and disabled; its text must not be read as a bank.
  if (!bankEdit_->isEnabled() || bank_ < 0) return;
  const QString text = bankEdit_->text();
  bool ok = false;
  // Nine digits are at most 999999999, which fits an int, so a longer number cannot overflow
  // before it is limited to kMaxBank.
  const qlonglong value = text.left(9).toLongLong(&ok);
  bank_ = ok ? static_cast<int>(std::min<qlonglong>(value, kMaxBank)) : (text.isEmpty() ? bank_ : kMaxBank);
  ShowChoice();
  UpdateBankControls();
}

// Writes shown_ into one port's list, so accept() must have filled it from the controls first. A
// port that is not in use is left alone.
void CInstrumentSettingsDlg::StoreChoice(int port) {
  if (port < 0) port = fallbackPort_;
  if (port >= portsInUse_) return;
  auto& sets = lists_[port].instrumentSets;
  if (bank_ >= 0) {
    if (sets.size() <= static_cast<size_t>(bank_)) {
      MidiInstrumentSet missing;
      missing.present = false;
      // The gap is filled with entries marked absent: storing bank 3 in a list of one entry makes
      // four, with 1 and 2 absent, which ShowChoice passes over.
      sets.resize(static_cast<size_t>(bank_) + 1, missing);
    }
    MidiInstrumentSet& entry = sets[static_cast<size_t>(bank_)];
    entry = shown_;
    // Set separately because the copy from shown_ also overwrote this flag.
    entry.present = true;
    return;
  }
  // All banks means the ones already defined: absent entries stay absent, and an empty list stays
  // empty.
  for (MidiInstrumentSet& entry : sets) {
    if (!entry.present) continue;
    entry = shown_;
    entry.present = true;
  }
}

void CInstrumentSettingsDlg::StoreShownChoice() {
  if (port_ >= 0) {
    StoreChoice(port_);
    return;
  }
  // With all ports the choice goes to each port in the list; StoreChoice drops those beyond
  // portsInUse_.
  for (int i = 0; i < portList_->count(); ++i) {
    const int value = portList_->itemData(i).toInt();
    if (value != CMidiDeviceCombo::kAllDevices) StoreChoice(value);
  }
}

void CInstrumentSettingsDlg::accept() {
  // A bank number still being typed is taken over first, because the choice is stored under bank_.
  if (bankEdit_->hasFocus()) OnBankDone();
  uint16_t mask = 0;
  for (int c = 0; c < 16; ++c)
    if (!upper_[c]->isChecked()) mask |= static_cast<uint16_t>(1u << c);
  shown_.drumChannelMask = mask;
  shown_.melodicNameSet = static_cast<uint32_t>(std::max(instrument_->currentIndex(), 0));
  // Undoes the offset of the drum combo: index 2 is stored as set 8. Without a selection the index
  // is -1 and counts as 0.
  shown_.drumNameSet = static_cast<uint32_t>(std::max(drumKit_->currentIndex(), 0) + 6);
  StoreShownChoice();
  QDialog::accept();
}

void CInstrumentSettingsDlg::OnSaveNames() {
  const QString path = AskNamesFile(this, true);
  if (path.isEmpty()) return;
  if (!WriteCustomNamesFile(kCustomProgramSet, kCustomDrumSet, path)) ShowNamesFailure(this, 24720, path);
}

void CInstrumentSettingsDlg::OnLoadNames() {
  const QString path = AskNamesFile(this, false);
  if (path.isEmpty()) return;
  if (!ReadCustomNamesFile(path)) {
    ShowNamesFailure(this, 24721, path);
    return;
  }
  // Both combos switch to the custom sets just loaded, but the port's list takes them only on OK.
  instrument_->setCurrentIndex(kCustomProgramSet);
  drumKit_->setCurrentIndex(kCustomDrumSet - 6);
}

void CInstrumentSettingsDlg::OnEditNames() {
  CCustomInstrumentNamesDlg dialog(this);
  RunModal(dialog);
}

// Merges instead of replacing: banks that are absent in `from`, or lie past its end, keep what
// `to` had. If `from` defines banks 0 and 4 and `to` has one entry, `to` grows to five, with 1 to
// 3 marked absent.
void CopyInstrumentSetList(MidiOutputPort& to, const MidiOutputPort& from) {
  to.caps = from.caps;
  to.settings[0] = from.settings[0];
  to.settings[1] = from.settings[1];
  for (size_t i = 0; i < from.instrumentSets.size(); ++i) {
    if (!from.instrumentSets[i].present) continue;
    if (to.instrumentSets.size() <= i) {
      MidiInstrumentSet missing;
      missing.present = false;
      to.instrumentSets.resize(i + 1, missing);
    }
    to.instrumentSets[i] = from.instrumentSets[i];
  }
}

bool RunMidiDevicesDialog(QWidget* parent) {
  const QString section = QStringLiteral("Midi Devs");
  // Without a stored value both masks are 1: the first input device, and the mapper for output.
  CMidiDevicesDlg dialog(static_cast<uint32_t>(ProfileGetInt(section, QStringLiteral("InpDevs"), 1)),
                         static_cast<uint32_t>(ProfileGetInt(section, QStringLiteral("OutDevs"), 1)), parent);
  return RunModal(dialog) == QDialog::Accepted;
}

bool RunInstrumentSettingsDialog(MidiDocumentCore& doc, int track, int channel, QWidget* parent) {
  MidiDeviceTables& tables = TheMidiDeviceTables();
  int port = -1, bank = -1;
  // Track 127, a channel outside 0-15 or a track that does not exist leaves t null, and the dialog
  // opens on all ports and banks.
  const CMidiTrack* t = track != 127 && channel >= 0 && channel < 16 ? doc.sequence.GetTrack(track) : nullptr;
  if (t) {
    // The key is port x 16 + channel index, limited to nine bits: key 37 is port 2, channel index
    // 5.
    const int key = t->channel_map(channel) & 511;
    port = key >> 4;
    bank = doc.channels[static_cast<size_t>(key)].instrumentSet;
  }
  CInstrumentSettingsDlg dialog(port, bank, tables.outputs, tables.outputCount, parent);
  if (RunModal(dialog) != QDialog::Accepted) return false;
  // Runs before the notifications below, so that views that redraw find the new sets in the
  // tables.
  for (int p = 0; p < std::min(tables.outputCount, kMaxMidiPorts); ++p)
    CopyInstrumentSetList(tables.outputs[p], dialog.lists()[p]);
  SetCurrentMidDoc(&doc);
  doc.NotifyViews(nullptr, kUpdateInstrumentSettings, nullptr);
  doc.RefreshConsoleRows(kUpdateInstrument, 127, 255);
  return true;
}
