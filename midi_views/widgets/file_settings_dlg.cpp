/*
 * Shows the song-wide values inherited from FileSettingsValues and writes them back on OK. The
 * constructor builds the controls and sets empty defaults, OnInitDialog copies the values into the
 * controls, and accept copies them out again once the tempo has been accepted. The lists work by
 * position, so the order of their entries is part of the meaning of the stored indexes. The
 * denominator also sets the beat that the tempo field counts, which is why a change there is
 * passed on to it.
 */
#include "midi_views/widgets/file_settings_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

// Index n - 1 stands for numerator n, so a time signature of 4/4 has index 3 here.
void FillNumeratorList(QComboBox& list) {
  list.clear();
  for (unsigned n = 1; n <= 32; ++n) list.addItem(QString::asprintf("%u", n));
}

// Doubling from 1 to 64 gives seven entries whose index is the power of two: index 2 is "4" and
// index 3 is "8". That is why the index can serve as denominatorPower without conversion.
void FillDenominatorList(QComboBox& list) {
  list.clear();
  for (unsigned d = 1; d <= 64; d *= 2) list.addItem(QString::asprintf("%u", d));
}

CFileSettingsDlg::CFileSettingsDlg(QWidget* parent) : CMidiDialog(parent, QStringLiteral("File Settings")) {
  // -1 selects nothing in a combo box, so a value that is not supplied shows as an empty list.
  keyIndex = -1;
  denominatorPower = -1;
  numeratorIndex = -1;
  beatsPerMinute = 0;
  timeBase.clear();
  auto* tempoEdit = WithId(new QLineEdit(this), kTempoId);
  auto* tempoBar = WithId(new QScrollBar(Qt::Horizontal, this), kTempoBarId);
  tempo_ = new MidiTempoField(tempoEdit, tempoBar);
  timeBase_ = WithId(new QComboBox(this), kTimeBaseId);
  for (const char* t : {"48", "72", "96", "120", "144", "168", "192", "216", "240", "360", "384", "480"})
    timeBase_->addItem(QString::fromLatin1(t));
  numerator_ = WithId(new QComboBox(this), kNumeratorId);
  denominator_ = WithId(new QComboBox(this), kDenominatorId);
  key_ = WithId(new QComboBox(this), kKeyId);
  // The index is the number of sharps plus 7, with flats counted as negative: "3 flats" is -3 + 7
  // = 4 and "key of C" is 7. Entries must keep this order.
  for (const char* k : {"7 flats", "6 flats", "5 flats", "4 flats", "3 flats", "2 flats", "1 flat", "key of C", "1 sharp",
                        "2 sharps", "3 sharps", "4 sharps", "5 sharps", "6 sharps", "7 sharps"})
    key_->addItem(QString::fromLatin1(k));
  major_ = WithId(new QRadioButton(QStringLiteral("Major"), this), kMajorId);
  minor_ = WithId(new QRadioButton(QStringLiteral("Minor"), this), kMinorId);
  // The group makes the two buttons exclude each other, whatever other radio buttons the dialog
  // may get.
  auto* mode = new QButtonGroup(this);
  mode->addButton(major_);
  mode->addButton(minor_);
  identification_ = WithId(new QComboBox(this), kIdentificationId);
  for (const char* i : {"General Midi", "MT - 32", "Numeric", ""}) identification_->addItem(QString::fromLatin1(i));

  auto* grid = new QGridLayout;
  grid->addWidget(WithId(new QLabel(QStringLiteral("Tempo:"), this), kTempoLabelId), 0, 0);
  auto* tempoRow = new QHBoxLayout;
  tempoEdit->setMaximumWidth(70);
  tempoRow->addWidget(tempoEdit);
  tempoRow->addWidget(tempoBar, 1);
  grid->addLayout(tempoRow, 0, 1, 1, 3);
  grid->addWidget(WithId(new QLabel(QStringLiteral("Time Base:"), this), kTimeBaseLabelId), 1, 0);
  grid->addWidget(timeBase_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("ticks / quater note"), this), 1, 2, 1, 2);
  grid->addWidget(WithId(new QLabel(QStringLiteral("Time Sign.:"), this), kTimeSignLabelId), 2, 0);
  grid->addWidget(numerator_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("/"), this), 2, 2, Qt::AlignCenter);
  grid->addWidget(denominator_, 2, 3);
  grid->addWidget(WithId(new QLabel(QStringLiteral("Key Sign:"), this), kKeySignLabelId), 3, 0);
  grid->addWidget(key_, 3, 1);
  grid->addWidget(major_, 3, 2);
  grid->addWidget(minor_, 3, 3);
  auto* idLabel = WithId(new QLabel(QStringLiteral("&Instruments identification system:"), this), kIdentificationLabelId);
  idLabel->setBuddy(identification_);
  grid->addWidget(idLabel, 4, 0, 1, 2);
  grid->addWidget(identification_, 4, 2, 1, 2);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(MakeOkCancel(Qt::Vertical), 0, Qt::AlignTop);
  // An index of -1 also arrives here, for instance when the list is cleared for refilling; power
  // 2, the quarter note, then stands in.
  connect(denominator_, &QComboBox::currentIndexChanged, this,
          [this](int power) { tempo_->SetDenominatorPower(power < 0 ? 2 : power); });
}

// The lists are filled before an index is set, as setCurrentIndex on an empty list would select
// nothing.
void CFileSettingsDlg::OnInitDialog() {
  FillNumeratorList(*numerator_);
  numerator_->setCurrentIndex(numeratorIndex);
  FillDenominatorList(*denominator_);
  denominator_->setCurrentIndex(denominatorPower);
  // Set directly as well, because the list signals only a change of index. The beat is thus known
  // before the tempo is shown.
  tempo_->SetDenominatorPower(denominatorPower < 0 ? 2 : denominatorPower);
  // A new scroll bar spans 0 to 99, so the range is widened before a tempo such as 120 is shown.
  tempo_->Bar()->setRange(20, 300);
  tempo_->Show(beatsPerMinute);
  // findText gives -1 for a time base that is not among the entries, which leaves the list without
  // a choice.
  timeBase_->setCurrentIndex(timeBase_->findText(QString::fromStdString(timeBase)));
  key_->setCurrentIndex(keyIndex);
  major_->setChecked(!minor);
  minor_->setChecked(minor);
  identification_->setCurrentIndex(identification);
}

void CFileSettingsDlg::accept() {
  // The tempo is checked before anything is stored. When it is refused, the dialog stays open with
  // the focus in the field and all values are still as they came.
  if (!tempo_->Commit()) {
    tempo_->Edit()->setFocus();
    return;
  }
  beatsPerMinute = tempo_->Tempo();
  timeBase = timeBase_->currentText().toStdString();
  // A list without a choice leaves its value as it came.
  auto take = [](const QComboBox* list, int& value) {
    if (list->currentIndex() >= 0) value = list->currentIndex();
  };
  take(numerator_, numeratorIndex);
  take(denominator_, denominatorPower);
  take(key_, keyIndex);
  take(identification_, identification);
  // Without a checked button the mode keeps its earlier value.
  if (major_->isChecked() || minor_->isChecked()) minor = minor_->isChecked();
  CMidiDialog::accept();
}
