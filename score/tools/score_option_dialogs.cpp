/*
 * Implements four small option dialogs that pass their values through member variables. The caller
 * fills the members, they are copied into the controls when the dialog is run or shown, and accept
 * copies them back. Integer fields go through ReadIntegerEdit, and a refused number keeps the
 * dialog open. Not everything waits for OK: the auto save rule and the header fonts are written as
 * soon as they are chosen.
 */
#include "score/tools/score_option_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/engine/dialog_controls.h"
#include "score/document/font_chooser.h"

namespace {

// QDialog::accept is virtual, so connecting to the base function still runs the override of the
// dialog passed in, with its checks.
QDialogButtonBox* OptionButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Stores the control's numeric id as its object name, so it can be found by id. Returning the same
// typed pointer lets the call wrap a new expression.
template <class W>
W* OptionNamed(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Sets no validator: ranges are checked only when the dialog is accepted.
QLineEdit* OptionNumberEdit(QWidget* parent, int id) {
  auto* edit = OptionNamed(new QLineEdit(parent), id);
  edit->setMaximumWidth(80);
  return edit;
}

}  // namespace

// ---- Arrange Systems ----

CArrangeSystemsDlg::CArrangeSystemsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Arrange Systems"));
  setProperty("templateId", kTemplateId);
  spacingRadio_ = OptionNamed(new QRadioButton(QStringLiteral("Set fixed spacing between all systems"), this), kSpacingRadio);
  spacingEdit_ = OptionNumberEdit(this, kSpacingEdit);
  systemsRadio_ = OptionNamed(new QRadioButton(QStringLiteral("Set fixed number of systems per page"), this), kSystemsRadio);
  systemsEdit_ = OptionNumberEdit(this, kSystemsEdit);
  auto* grid = new QGridLayout(this);
  grid->addWidget(spacingRadio_, 0, 0);
  grid->addWidget(spacingEdit_, 0, 1);
  grid->addWidget(systemsRadio_, 1, 0);
  grid->addWidget(systemsEdit_, 1, 1);
  grid->addWidget(OptionButtons(this), 2, 0, 1, 2);
  spacingRadio_->setChecked(true);
  // The two radio buttons share a parent and exclude each other, so a change of either toggles
  // this one and a single connection is enough. The initial check above precedes the connection,
  // hence the direct call below.
  connect(spacingRadio_, &QRadioButton::toggled, this, [this] { EnableEdits(); });
  EnableEdits();
}

void CArrangeSystemsDlg::EnableEdits() {
  spacingEdit_->setEnabled(spacingRadio_->isChecked());
  systemsEdit_->setEnabled(systemsRadio_->isChecked());
}

// The edits are filled here rather than in the constructor, so values set after construction are
// shown. The result is that of accept: the id of the chosen radio button.
int CArrangeSystemsDlg::DoModal() {
  spacingEdit_->setText(QString::number(m_nSpacing));
  systemsEdit_->setText(QString::number(m_nSystemsPerPage));
  return RunModal(*this);
}

// Both numbers must be in range, including the one whose edit is disabled. The dialog ends with
// the chosen radio's id instead of QDialog::Accepted, so callers have to compare with those ids.
void CArrangeSystemsDlg::accept() {
  if (!ReadIntegerEdit(systemsEdit_, 1, 20, &m_nSystemsPerPage)) return;
  if (!ReadIntegerEdit(spacingEdit_, 1, 10000, &m_nSpacing)) return;
  done(spacingRadio_->isChecked() ? kSpacingRadio : kSystemsRadio);
}

// ---- Auto Save Options ----

CAutoSaveDlg::CAutoSaveDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Auto Save Options"));
  setProperty("templateId", kTemplateId);
  auto* rule = new QGroupBox(QStringLiteral("Save Rule"), this);
  auto* grid = new QGridLayout(rule);
  const char* texts[] = {"&Every", "E&very", "&What is First", "&Never"};
  auto* group = new QButtonGroup(this);
  // The group ids 0 to 3 are the values of m_nRule, and the control ids run on from kFirstRadio,
  // so the order of the texts must not change.
  for (int i = 0; i < 4; ++i) {
    rules_[i] = OptionNamed(new QRadioButton(QString::fromLatin1(texts[i]), rule), kFirstRadio + i);
    group->addButton(rules_[i], i);
  }
  minutes_ = OptionNumberEdit(rule, kMinutesEdit);
  actions_ = OptionNumberEdit(rule, kActionsEdit);
  minutesSpin_ = OptionNamed(new CSpinButtonCtrl(rule), kMinutesSpin);
  actionsSpin_ = OptionNamed(new CSpinButtonCtrl(rule), kActionsSpin);
  minutesSpin_->SetBuddy(minutes_);
  actionsSpin_->SetBuddy(actions_);
  grid->addWidget(rules_[0], 0, 0);
  grid->addWidget(minutes_, 0, 1);
  grid->addWidget(minutesSpin_, 0, 2);
  // The statics name their edits: Alt and the letter go to the edit, no ampersand shows.
  auto* minutesLabel = new QLabel(QStringLiteral("&mins"), rule);
  minutesLabel->setBuddy(minutes_);
  grid->addWidget(minutesLabel, 0, 3);
  grid->addWidget(rules_[1], 1, 0);
  grid->addWidget(actions_, 1, 1);
  grid->addWidget(actionsSpin_, 1, 2);
  auto* actionsLabel = new QLabel(QStringLiteral("&actions"), rule);
  actionsLabel->setBuddy(actions_);
  grid->addWidget(actionsLabel, 1, 3);
  grid->addWidget(rules_[2], 2, 0);
  grid->addWidget(rules_[3], 3, 0);
  auto* fileGroup = new QGroupBox(QStringLiteral("File Specification"), this);
  fileGroup_ = fileGroup;
  file_ = OptionNamed(new QLineEdit(fileGroup), kFileEdit);
  file_->setMaxLength(260);
  (new QVBoxLayout(fileGroup))->addWidget(file_);
  // ToggleHeight adds and removes exactly this height, so the group must not grow or shrink with
  // the layout.
  fileGroup->setFixedHeight(kFileGroupHeight);
  auto* top = new QGridLayout(this);
  // Without this the layout would impose its minimum size on the window and could resist the short
  // form.
  top->setSizeConstraint(QLayout::SetNoConstraint);
  top->addWidget(rule, 0, 0);
  top->addWidget(OptionButtons(this), 0, 1, Qt::AlignTop);
  top->addWidget(fileGroup, 1, 0, 1, 2);
  // Row 2 is empty and takes up spare height, so the rows above are not stretched.
  top->setRowStretch(2, 1);
  // idClicked comes from user clicks, not from setChecked, so OnInitDialog has to set the rule and
  // the enabled state itself.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    m_nRule = id;
    EnableControls();
  });
}

// Rule 0 uses the minutes, rule 1 the actions, rule 2 both and rule 3 neither. The file name is
// needed for all but rule 3.
void CAutoSaveDlg::EnableControls() {
  const bool minutes = m_nRule == 0 || m_nRule == 2, actions = m_nRule == 1 || m_nRule == 2;
  minutes_->setEnabled(minutes);
  minutesSpin_->setEnabled(minutes);
  actions_->setEnabled(actions);
  actionsSpin_->setEnabled(actions);
  file_->setEnabled(m_nRule != 3);
}

void CAutoSaveDlg::OnInitDialog() {
  minutes_->setText(QString::number(m_nMinutes));
  actions_->setText(QString::number(m_nActions));
  file_->setText(m_strFile);
  minutesSpin_->SetRange(1, 60);
  actionsSpin_->SetRange(5, 5000);
  // A rule out of range is brought to the nearest valid one, so 7 selects button 3 instead of
  // indexing past the array.
  rules_[std::clamp(m_nRule, 0, 3)]->setChecked(true);
  m_nRule = std::clamp(m_nRule, 0, 3);
  EnableControls();
  // The full height has to be measured while the file group still counts in the layout, so hiding
  // comes after. With a full height of 300 and a group of 80, the dialog opens 220 high.
  adjustSize();
  m_nFullHeight = height();
  // Short: the file name pattern is cut off below the rule, which keeps its size.
  fileGroup_->hide();
  resize(width(), m_nFullHeight - kFileGroupHeight);
}

// Initialises on the first show only; showing the dialog again keeps the typed values and the
// height.
void CAutoSaveDlg::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CAutoSaveDlg::ToggleHeight() {
  const bool full = !IsFull();
  fileGroup_->setVisible(full);
  resize(width(), full ? m_nFullHeight : m_nFullHeight - kFileGroupHeight);
}

// Reached by double-clicks that no child control has taken, such as those on the bare dialog
// surface.
void CAutoSaveDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  ToggleHeight();
  event->accept();
}

// The limits repeat the spin ranges in OnInitDialog and must be changed with them. Both numbers
// are checked under every rule, even if their edits are disabled.
void CAutoSaveDlg::accept() {
  if (!ReadIntegerEdit(minutes_, 1, 60, &m_nMinutes)) return;
  if (!ReadIntegerEdit(actions_, 5, 5000, &m_nActions)) return;
  m_strFile = file_->text();
  QDialog::accept();
}

// ---- Score header ----

CScoreHeaderDlg::CScoreHeaderDlg(QWidget* parent) : QDialog(parent) {
  // The template has no caption: the command's name stands in for the program's.
  setWindowTitle(QStringLiteral("Score Header"));
  setProperty("templateId", kTemplateId);
  // These arrays run in parallel with shows_ and edits_: 0 is the title, 1 the composer, 2 the
  // part name. OnInitDialog and accept rely on the same order.
  const int editIds[3] = {kTitleEdit, kComposerEdit, kPartEdit}, showIds[3] = {kShowTitle, kShowComposer, kShowPart};
  const int lengths[3] = {47, 47, 127};
  const char* texts[3] = {"&Title", "&Composer", "&Part name"};
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 3; ++i) {
    shows_[i] = OptionNamed(new QCheckBox(QString::fromLatin1(texts[i]), this), showIds[i]);
    edits_[i] = OptionNamed(new QLineEdit(this), editIds[i]);
    edits_[i]->setMaxLength(lengths[i]);
    edits_[i]->setMinimumWidth(280);
    grid->addWidget(shows_[i], i, 0);
    grid->addWidget(edits_[i], i, 1);
    // Typing into an empty field turns its display on.
    connect(edits_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      // textEdited is not sent for setText, so filling the fields in OnInitDialog leaves the ticks
      // as the members say.
      if (text.size() == 1) shows_[i]->setChecked(true);
    });
  }
  // The part name's box stays hidden (the name always shows where it is set); a label names the field.
  shows_[2]->setVisible(false);
  auto* partLabel = new QLabel(QString::fromLatin1(texts[2]), this);
  partLabel->setBuddy(edits_[2]);
  grid->addWidget(partLabel, 2, 0);
  for (int i = 0; i < 2; ++i) {
    auto* font = OptionNamed(new QPushButton(QStringLiteral("Set Font..."), this), i ? kComposerFont : kTitleFont);
    // Otherwise Enter could press a font button that has the focus instead of OK.
    font->setAutoDefault(false);
    grid->addWidget(font, i, 2);
    connect(font, &QPushButton::clicked, this, [this, i] { OnSetFont(i); });
  }
  grid->addWidget(OptionButtons(this), 3, 0, 1, 3);
}

void CScoreHeaderDlg::OnInitDialog() {
  const QString* texts[3] = {&m_strTitle, &m_strComposer, &m_strPart};
  const int shows[3] = {m_bShowTitle, m_bShowComposer, m_bShowPart};
  for (int i = 0; i < 3; ++i) {
    // setText cuts at the edit's maximum length, so a title of 60 characters shows, and comes back
    // from accept, as its first 47.
    edits_[i]->setText(*texts[i]);
    shows_[i]->setChecked(shows[i] != 0);
  }
}

void CScoreHeaderDlg::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

// The chooser works directly on the members, so a font chosen here is not undone by Cancel in this
// dialog.
void CScoreHeaderDlg::OnSetFont(int which) {
  ChooseFontWithEffects(which ? &m_ComposerFont : &m_TitleFont, which ? &m_crComposer : &m_crTitle, this);
}

// The hidden part name box is read like the others, which is how m_bShowPart survives the round
// trip, as 0 or 1.
void CScoreHeaderDlg::accept() {
  QString* texts[3] = {&m_strTitle, &m_strComposer, &m_strPart};
  int* shows[3] = {&m_bShowTitle, &m_bShowComposer, &m_bShowPart};
  for (int i = 0; i < 3; ++i) {
    *texts[i] = edits_[i]->text();
    *shows[i] = shows_[i]->isChecked() ? 1 : 0;
  }
  QDialog::accept();
}

// ---- Starting Measure ----

CStartingMeasureDlg::CStartingMeasureDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Starting Measure"));
  setProperty("templateId", kTemplateId);
  edit_ = OptionNumberEdit(this, kEdit);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Begin measure numbering with number:"), this));
  row->addWidget(edit_);
  layout->addLayout(row);
  // The limits are fixed words here, while accept checks against kLimit; change the two together.
  layout->addWidget(new QLabel(QStringLiteral("Valid numbers are -10 000 to 10 000.\nValue 1 is default."), this));
  layout->addWidget(new QLabel(QStringLiteral("When one long score is recognised into several files, begin the "
                                              "numbering of each file where the previous one ended."),
                               this));
  layout->addWidget(OptionButtons(this));
}

// Filling the edit at show time lets the caller set m_nValue after construction.
void CStartingMeasureDlg::showEvent(QShowEvent* event) {
  edit_->setText(QString::number(m_nValue));
  QDialog::showEvent(event);
}

// The range is symmetric, so zero and negative starting numbers are accepted.
void CStartingMeasureDlg::accept() {
  if (!ReadIntegerEdit(edit_, -kLimit, kLimit, &m_nValue)) return;
  QDialog::accept();
}

