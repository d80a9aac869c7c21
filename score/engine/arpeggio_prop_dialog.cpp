/*
 * Builds the arpeggio dialog in code and converts between the stored play byte and a five-step
 * slider. Values go in through the second constructor or SetValues and come out through Values.
 * Nothing is stored outside the dialog here: the two default buttons change only the slider or the
 * dialog's own members. RunArpeggioDialog hands the whole exchange to RunValuesDialog.
 */
#include "score/engine/arpeggio_prop_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "platform/ui/modal.h"
#include "score/engine/palette_tools.h"

CArpeggioPropDlg::CArpeggioPropDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Arpeggio properties"));
  auto* grid = new QGridLayout(this);
  slider_ = new QSlider(Qt::Horizontal, this);
  // Object names carry the control ids as text, so a control can be looked up by its number.
  slider_->setObjectName(QString::number(kSliderId));
  slider_->setRange(0, 4);
  slider_->setPageStep(1);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setTickInterval(1);
  // Spans all three columns so that the labels below sit under its left end, middle and right end.
  grid->addWidget(slider_, 0, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Don't play arpeggio"), this), 1, 0, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("Half duration arpeggio"), this), 1, 1, Qt::AlignHCenter);
  grid->addWidget(new QLabel(QStringLiteral("Full duration arpeggio"), this), 1, 2, Qt::AlignRight);
  auto* back = new QPushButton(QStringLiteral("Back to default"), this);
  back->setObjectName(QString::number(kBackId));
  grid->addWidget(back, 2, 0);
  applyToAll_ = new QCheckBox(QStringLiteral("Apply these settings to all arpeggios"), this);
  applyToAll_->setObjectName(QString::number(kApplyAllId));
  grid->addWidget(applyToAll_, 3, 0, 1, 3);
  futureFiles_ = new QCheckBox(QStringLiteral("Apply these settings in for all future files?"), this);
  futureFiles_->setObjectName(QString::number(kFutureId));
  grid->addWidget(futureFiles_, 4, 0, 1, 3);
  auto* reset = new QPushButton(QStringLiteral("Reset Defaults"), this);
  reset->setObjectName(QString::number(kResetId));
  grid->addWidget(reset, 5, 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(buttons, 6, 0, 1, 3);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(back, &QPushButton::clicked, this, [this] { BackToDefault(); });
  connect(reset, &QPushButton::clicked, this, [this] { ResetDefaults(); });
}

// Delegates first so that the widgets exist before they are set. The reset mark keeps its initial
// false here, whereas SetValues copies it.
CArpeggioPropDlg::CArpeggioPropDlg(const ArpeggioDialogValues& values, QWidget* parent) : CArpeggioPropDlg(parent) {
  storedDefault_ = values.storedDefault;
  SetFromPlayValue(values.playback);
  applyToAll_->setChecked(values.applyToAll);
  futureFiles_->setChecked(values.asDefault);
}

int CArpeggioPropDlg::PositionOf(int playValue) {
  switch (playValue) {
    case 0: return 0;
    case 32: return 1;
    case 96: return 3;
    case 128: return 4;
    // Bytes between the steps fall to the middle, so 50 shows as position 2 and reads back as 64.
    default: return 2;
  }
}

void CArpeggioPropDlg::SetFromPlayValue(int playValue) { slider_->setValue(PositionOf(playValue)); }

int CArpeggioPropDlg::GetPlayValue() const { return std::clamp(slider_->value(), 0, 4) * 32; }

ArpeggioDialogValues CArpeggioPropDlg::Values() const {
  ArpeggioDialogValues v;
  v.playback = GetPlayValue();
  v.asDefault = futureFiles_->isChecked();
  v.applyToAll = applyToAll_->isChecked();
  v.storedDefault = storedDefault_;
  v.resetDefault = reset_;
  return v;
}

void CArpeggioPropDlg::SetValues(const ArpeggioDialogValues& v) {
  SetFromPlayValue(v.playback);
  futureFiles_->setChecked(v.asDefault);
  applyToAll_->setChecked(v.applyToAll);
  storedDefault_ = v.storedDefault;
  reset_ = v.resetDefault;
}

// Uses the stored default as it stands now, which is 64 once ResetDefaults has run.
void CArpeggioPropDlg::BackToDefault() { SetFromPlayValue(storedDefault_); }

// Leaves the slider where it is; the mark reaches the caller through Values as resetDefault.
void CArpeggioPropDlg::ResetDefaults() {
  storedDefault_ = kFactoryDefault;
  reset_ = true;
}

bool RunArpeggioDialog(ArpeggioDialogValues* values) { return RunValuesDialog<CArpeggioPropDlg>(values); }
