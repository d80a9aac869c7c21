/*
 * Shows incoming MIDI data as rows of hexadecimal text while the dialog is registered as the
 * program's input monitor. The constructor builds the controls and registers the dialog as its
 * last step. From then on customEvent unpacks each kMonitorLineMessage and hands the parts to
 * AddLine, which extends the last row or adds one and drops the oldest. Closing or destroying the
 * dialog ends the registration.
 */
#include "midi_views/widgets/midi_in_monitor_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "midi/engine/midi_recorder.h"
#include "platform/resources.h"
#include "platform/window_message.h"

CMidiInMonitorDlg::CMidiInMonitorDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("MIDI Input Monitor"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QString::number(kListId));
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
  thru_ = new QCheckBox(QStringLiteral("MIDI Thru"), this);
  thru_->setObjectName(QString::number(kThruId));
  thru_->setChecked(IsMidiThruOn());
  connect(thru_, &QCheckBox::toggled, [](bool on) { SetMidiThru(on); });
  output_ = new QComboBox(this);
  output_->setObjectName(QString::number(kOutputId));
  output_->addItem(LoadResString(24704));
  input_ = new QComboBox(this);
  input_->setObjectName(QString::number(kInputId));
  closeInputs_ = new QPushButton(QStringLiteral("Close Inputs"), this);
  closeInputs_->setObjectName(QString::number(kCloseInputsId));
  connect(closeInputs_, &QPushButton::clicked, [] { CloseMidiInputs(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(list_);
  layout->addWidget(thru_);
  layout->addWidget(output_);
  layout->addWidget(input_);
  layout->addWidget(closeInputs_);
  layout->addWidget(buttons);
  // Registration comes last because a line message ends in AddLine, which needs list_ to exist.
  SetMidiInputMonitor(this);
}

// Covers a dialog destroyed without passing through done(), such as one deleted by its parent;
// after done() it repeats the same null call.
CMidiInMonitorDlg::~CMidiInMonitorDlg() { SetMidiInputMonitor(nullptr); }

void CMidiInMonitorDlg::done(int result) {
  SetMidiInputMonitor(nullptr);  // the list is forgotten before the dialog closes
  QDialog::done(result);
}

void CMidiInMonitorDlg::AddLine(uint32_t kind, uint32_t message, uint32_t timestamp) {
  list_->setUpdatesEnabled(false);
  if (kind == kMimMoreData && list_->count() > 0) {
    QListWidgetItem* last = list_->item(list_->count() - 1);
    last->setText(last->text() + QString::asprintf("%06X ", message & 0xFFFFFF));
  } else {
    // Buffered data with no row to join gets a row without a timestamp. Other data starts with the
    // time padded to seven digits: message 0x403C90 at 1500 reads "0001500: 403C90 ". takeItem
    // gives up ownership of the row, hence the delete.
    if (kind == kMimMoreData) list_->addItem(QString::asprintf("%06X ", message & 0xFFFFFF));
    else list_->addItem(QString::asprintf("%07d: %06X ", int(timestamp), message & 0xFFFFFF));
    while (list_->count() > kMaxLines) delete list_->takeItem(0);
  }
  list_->setCurrentRow(list_->count() - 1);
  list_->setUpdatesEnabled(true);
}

void CMidiInMonitorDlg::customEvent(QEvent* event) {
  WindowMessageEvent* m = AsWindowMessage(event);
  if (!m || m->msg != kMonitorLineMessage) return;
  // The timestamp is in the upper 32 bits and the message in the lowest 24: 0x000005DC00403C90
  // gives time 1500 and message 0x403C90.
  const uint64_t packed = static_cast<uint64_t>(m->lParam);
  AddLine(static_cast<uint32_t>(m->wParam), static_cast<uint32_t>(packed & 0xFFFFFF), static_cast<uint32_t>(packed >> 32));
}
