/*
 * Lays out the trill form and carries its values between the caller, the controls and the default
 * trill setting. SetValues fills the controls and Values reads them back; the slider drives the
 * read-only number beside it, and the chosen radio button decides whether the two can be used. The
 * default is one byte of the global document settings, which Back to default reads, Reset Defaults
 * overwrites and accept replaces when the future-files box is ticked.
 */
#include "score/engine/trill_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>

#include "settings/settings_records.h"
#include "platform/ui/modal.h"

namespace {

constexpr size_t kTrillSetting = 98;  // the document settings' byte of new trills

// Returns a reference into the live settings, so assigning to the result changes them at once.
uint8_t& DefaultTrillSetting() { return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[kTrillSetting]; }


}  // namespace

CTrillPropDlg::CTrillPropDlg(const TrillDialogValues& values, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Trill Properties"));
  auto* grid = new QGridLayout(this);
  const char* names[3] = {"Fixed duration", "Variable duration", "Fixed number of divisions"};
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    choices_[i] = new QRadioButton(QString::fromLatin1(names[i]), this);
    choices_[i]->setObjectName(QString::number(1179 + i));
    group->addButton(choices_[i], i);
    grid->addWidget(choices_[i], i, 0, 1, 2);
  }
  label_ = new QLabel(QStringLiteral("Permutation value"), this);
  label_->setObjectName(QStringLiteral("1186"));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("1156"));
  slider_->setRange(1, 32);
  value_ = new QLineEdit(this);
  value_->setObjectName(QStringLiteral("1185"));
  value_->setReadOnly(true);
  value_->setAlignment(Qt::AlignCenter);
  value_->setMaximumWidth(48);
  grid->addWidget(label_, 3, 0, 1, 2);
  grid->addWidget(slider_, 4, 0);
  grid->addWidget(value_, 4, 1);
  allTrills_ = new QCheckBox(QStringLiteral("Apply this settings to all trills"), this);
  allTrills_->setObjectName(QStringLiteral("1182"));
  futureFiles_ = new QCheckBox(QStringLiteral("Apply these settings in for all future files?"), this);
  futureFiles_->setObjectName(QStringLiteral("1178"));
  grid->addWidget(allTrills_, 5, 0, 1, 2);
  grid->addWidget(futureFiles_, 6, 0, 1, 2);
  auto* back = new QPushButton(QStringLiteral("Back to default"), this);
  back->setObjectName(QStringLiteral("1164"));
  auto* reset = new QPushButton(QStringLiteral("Reset Defaults"), this);
  reset->setObjectName(QStringLiteral("1165"));
  grid->addWidget(back, 7, 0);
  grid->addWidget(reset, 7, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(buttons, 8, 0, 1, 2);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { value_->setText(QString::number(v)); });
  // idClicked fires for user clicks but not for setChecked, which is why SetChoice calls
  // UpdateEnabling itself.
  connect(group, &QButtonGroup::idClicked, this, [this](int) { UpdateEnabling(); });
  connect(back, &QPushButton::clicked, this, [this] {
    // Loads the default into the slider and the choice only; both check boxes stay as they are.
    const TrillDialogValues d = TrillValuesFromStyle(DefaultTrillSetting());
    slider_->setValue(std::clamp(d.value, 1, 32));
    SetChoice(d.choice);
  });
  // Takes effect straight away: Cancel does not undo it, and the controls keep showing their own
  // values.
  connect(reset, &QPushButton::clicked, this, [] { DefaultTrillSetting() = kResetTrillSetting; });

  SetValues(values);
}

void CTrillPropDlg::SetValues(const TrillDialogValues& values) {
  slider_->setValue(std::clamp(values.value, 1, 32));
  // setValue emits nothing when the value does not change, so the text is written here too: a
  // value of 1 equals the slider's position after setRange(1, 32), and the field would otherwise
  // stay empty.
  value_->setText(QString::number(slider_->value()));
  allTrills_->setChecked(values.applyToAll);
  SetChoice(values.choice);
}

void CTrillPropDlg::SetChoice(int choice) {
  choices_[std::clamp(choice, 0, 2)]->setChecked(true);
  UpdateEnabling();
}

void CTrillPropDlg::UpdateEnabling() {
  // Disabling the slider keeps its position, so Values still returns the number under choice 0.
  const bool counted = !choices_[0]->isChecked();
  slider_->setEnabled(counted);
  value_->setEnabled(counted);
  label_->setEnabled(counted);
}

TrillDialogValues CTrillPropDlg::Values() const {
  TrillDialogValues v;
  v.value = slider_->value();
  v.choice = choices_[1]->isChecked() ? 1 : choices_[2]->isChecked() ? 2 : 0;
  v.applyToAll = allTrills_->isChecked();
  return v;
}

bool CTrillPropDlg::ForFutureFiles() const { return futureFiles_->isChecked(); }

void CTrillPropDlg::accept() {
  // Reached through OK only, since Cancel goes to reject and leaves the default alone.
  if (ForFutureFiles()) DefaultTrillSetting() = TrillStyleFromValues(Values());
  QDialog::accept();
}

bool RunTrillDialog(TrillDialogValues* values) { return RunValuesDialog<CTrillPropDlg>(values); }
