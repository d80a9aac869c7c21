/*
 * Edits the settings of one measure: tempo, signatures, punch and repeat marks, endings and jumps.
 * Many controls depend on others, so a click goes through OnCheck, which updates the stored values
 * first and then redraws the dependent controls from them. JumpGroup does this for the jump part
 * as a whole, and ShowNumber uses the range of a number as its on/off switch: a value outside it
 * leaves the field blank and disabled. accept finally reads everything back, including the marks
 * that nothing depends on.
 */
#include "midi_views/widgets/measure_settings_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>
#include <climits>

#include "midi_views/widgets/file_settings_dlg.h"

namespace {

// Digits only while typing; 0 and an empty field are allowed until the field is left.
bool TypedMeasureNumber(const QString& text) { return text.isEmpty() || ParseFieldNumber(text, 0, INT_MAX).has_value(); }

}  // namespace

CMeasureSettingsDlg::CMeasureSettingsDlg(QWidget* parent) : CMidiDialog(parent, QStringLiteral("Measure Settings")) {
  auto* tempoEdit = WithId(new QLineEdit(this), kTempoId);
  auto* tempoBar = WithId(new QScrollBar(Qt::Horizontal, this), kTempoBarId);
  tempo_ = new MidiTempoField(tempoEdit, tempoBar);
  tempo_->SetDenominatorPower(2);  // the measure's tempo counts quarter beats
  numerator_ = WithId(new QComboBox(this), kNumeratorId);
  denominator_ = WithId(new QComboBox(this), kDenominatorId);
  key_ = WithId(new QComboBox(this), kKeyId);
  // The index is sharps plus 7 with flats negative, so index 7 is the entry without sharps or
  // flats and "2 sharps" is index 9.
  for (const char* k : {"7 flats", "6 flats", "5 flats", "4 flats", "3 flats", "2 flats", "1 flat", "No Key Signature",
                        "1 sharp", "2 sharps", "3 sharps", "4 sharps", "5 sharps", "6 sharps", "7 sharps"})
    key_->addItem(QString::fromLatin1(k));
  major_ = WithId(new QRadioButton(QStringLiteral("Major"), this), kMajorId);
  minor_ = WithId(new QRadioButton(QStringLiteral("Minor"), this), kMinorId);
  auto check = [this](const char* text, int id) { return WithId(new QCheckBox(QString::fromLatin1(text), this), id); };
  punchIn_ = check("Punch in", kPunchInId);
  punchOut_ = check("Punch out", kPunchOutId);
  fine_ = check("Fine", kFineId);
  segno_ = check("Segno", kSegnoId);
  coda_ = check("Coda", kCodaId);
  repeatFirst_ = check("1st Measure of Repeat", kRepeatFirstId);
  repeatLast_ = check("Last Measure of Repeat", kRepeatLastId);
  endingFirst_ = check("1st Measure of Ending", kEndingFirstId);
  endingLast_ = check("Last Measure of Ending", kEndingLastId);
  endings_ = WithId(new QListWidget(this), kEndingPassesId);
  endings_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  endings_->setMaximumHeight(90);
  jump_ = check("Jump", kJumpId);
  onPass_ = check("on pass", kOnPassId);
  // The position in these arrays is the jumpKind value: JumpGroup checks kinds_[i] when jumpKind
  // is i, and OnCheck stores i on a click. Both arrays have to stay in the same order.
  const char* kindTexts[4] = {"d. c.", "d. s.", "d. coda", "to Meas."};
  const int kindIds[4] = {kDaCapoId, kDalSegnoId, kToCodaId, kToMeasureId};
  for (int i = 0; i < 4; ++i) {
    kinds_[i] = WithId(new QRadioButton(QString::fromLatin1(kindTexts[i]), this), kindIds[i]);
    kinds_[i]->setAutoExclusive(false);  // no kind may be chosen; the group rule keeps them apart
  }
  // Radio buttons with one parent exclude each other by default. Major, Minor and the four kinds
  // all belong to the dialog, so choosing a kind would otherwise clear the mode.
  major_->setAutoExclusive(false);
  minor_->setAutoExclusive(false);
  alFine_ = check("al fine", kAlFineId);
  alSegno_ = check("al segno", kAlSegnoId);
  alCoda_ = check("al coda", kAlCodaId);

  // Builds an edit field with its up-down control and ties both to the stored number through a
  // pointer, so ShowNumber and LeaveNumber can serve all three fields.
  auto number = [this](int editId, int spinId, int lo, int hi, int* value) {
    auto* edit = WithId(new QLineEdit(this), editId);
    edit->setMaximumWidth(60);
    auto* rules = new MidiEditRules(edit, TypedMeasureNumber);
    rules->typingKeepsUndo = true;
    auto* spin = WithId(new MidiUpDown(this, rules, lo, hi), spinId);
    spin->setFixedHeight(edit->sizeHint().height());
    return NumberField{rules, spin, value};
  };
  passesField_ = number(kPassesId, kPassesSpinId, 1, 100, &passes);
  onPassField_ = number(kOnPassNumberId, kOnPassSpinId, 1, 5, &onPassNumber);
  measureField_ = number(kMeasureNumberId, kMeasureSpinId, 0, 10000, &toMeasure);
  // A step stores the number as leaving the field would.
  passesField_.spin->onStep = [this](int v) { passes = v; };
  onPassField_.spin->onStep = [this](int v) { onPassNumber = v; };
  measureField_.spin->onStep = [this](int v) { toMeasure = v; };
  // f is copied into the lambda but points to a member of the dialog, so it stays valid after the
  // loop.
  for (NumberField* f : {&passesField_, &onPassField_, &measureField_})
    connect(f->rules->Edit(), &QLineEdit::editingFinished, this, [this, f] { LeaveNumber(*f); });

  auto row = [](std::initializer_list<QWidget*> widgets) {
    auto* r = new QHBoxLayout;
    for (QWidget* w : widgets) r->addWidget(w);
    r->addStretch();
    return r;
  };
  auto* left = new QGridLayout;
  left->addWidget(new QLabel(QStringLiteral("Tempo:"), this), 0, 0);
  tempoEdit->setMaximumWidth(60);
  auto* tempoRow = new QHBoxLayout;
  tempoRow->addWidget(tempoEdit);
  tempoRow->addWidget(tempoBar, 1);
  left->addLayout(tempoRow, 0, 1);
  left->addWidget(new QLabel(QStringLiteral("Time Sign.:"), this), 1, 0);
  left->addLayout(row({numerator_, new QLabel(QStringLiteral("/"), this), denominator_}), 1, 1);
  left->addWidget(new QLabel(QStringLiteral("Key Sign:"), this), 2, 0);
  left->addLayout(row({key_, major_, minor_}), 2, 1);
  left->addLayout(row({punchIn_, punchOut_}), 3, 0, 1, 2);
  left->addLayout(row({fine_, segno_, coda_}), 4, 0, 1, 2);

  auto* repeat = new QVBoxLayout;
  repeat->addWidget(repeatFirst_);
  repeat->addWidget(repeatLast_);
  repeat->addLayout(row({new QLabel(QStringLiteral("Number of Passes"), this), passesField_.rules->Edit(), passesField_.spin}));
  auto* ending = new QVBoxLayout;
  ending->addWidget(endingFirst_);
  ending->addWidget(endingLast_);
  ending->addWidget(new QLabel(QStringLiteral("Play on Passes"), this));
  ending->addWidget(endings_);
  left->addLayout(repeat, 5, 0, 1, 2);
  left->addLayout(ending, 6, 0, 1, 2);

  auto* jumpBox = new QVBoxLayout;
  jumpBox->addLayout(row({jump_, onPass_, onPassField_.rules->Edit(), onPassField_.spin}));
  jumpBox->addLayout(row({kinds_[0], kinds_[1], kinds_[2]}));
  jumpBox->addLayout(row({kinds_[3], measureField_.rules->Edit(), measureField_.spin}));
  jumpBox->addLayout(row({alFine_, alSegno_, alCoda_}));
  left->addLayout(jumpBox, 7, 0, 1, 2);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addWidget(MakeOkCancel(Qt::Vertical), 0, Qt::AlignTop);

  // clicked is sent for user actions and not by setChecked, so OnInitDialog and JumpGroup can set
  // these boxes without calling OnCheck again. The boxes left out have no dependent controls and
  // are read in accept.
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{repeatFirst_, endingFirst_, jump_, onPass_, alFine_,
                                                                       alSegno_, alCoda_, kinds_[0], kinds_[1], kinds_[2],
                                                                       kinds_[3], major_, minor_})
    connect(box, &QAbstractButton::clicked, this, [this, box] { OnCheck(box); });
}

void CMeasureSettingsDlg::OnInitDialog() {
  FillNumeratorList(*numerator_);
  numerator_->setCurrentIndex(numeratorIndex);
  FillDenominatorList(*denominator_);
  denominator_->setCurrentIndex(denominatorIndex);
  tempo_->Bar()->setRange(20, 300);
  tempo_->Show(tempo);
  key_->setCurrentIndex(keyIndex);
  // A mode other than 0 or 1 leaves both buttons unchecked, and accept then keeps it.
  major_->setChecked(mode == 0);
  minor_->setChecked(mode == 1);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {punchIn_, punchIn},         {punchOut_, punchOut},     {fine_, fine},         {segno_, segno},
      {coda_, coda},               {repeatFirst_, repeatFirst}, {repeatLast_, repeatLast}, {endingFirst_, endingFirst},
      {endingLast_, endingLast},   {jump_, jump},             {onPass_, onPass},     {alFine_, alFine},
      {alSegno_, alSegno},         {alCoda_, alCoda}};
  for (const auto& [box, on] : boxes) box->setChecked(on);
  // These three calls come after the loop because JumpGroup and BuildEndings read the state of the
  // check boxes rather than the stored flags.
  JumpGroup();
  ShowNumber(passesField_);
  BuildEndings();
}

// With a range of 1 to 100, passes = 2 shows "2" and enables the field, while passes = 0 shows
// nothing and disables it. Callers switch a field off by giving its value a number outside the
// range.
void CMeasureSettingsDlg::ShowNumber(NumberField& field) {
  const int value = *field.value;
  const bool inRange = value >= field.spin->Lo() && value <= field.spin->Hi();
  field.rules->Show(inRange ? QString::asprintf("%d", value) : QString());
  field.rules->Edit()->setEnabled(inRange);
  field.spin->setEnabled(inRange);
}

void CMeasureSettingsDlg::LeaveNumber(NumberField& field) {
  const QString text = field.rules->Edit()->text();
  // Leaving the field without a change does nothing, which also covers a second editingFinished
  // for the same text.
  if (text == field.rules->Accepted()) return;
  // The lower limit is at least 1, so a typed 0 is refused even for the measure number, whose
  // up-down range starts at 0.
  if (const std::optional<int> v = ParseFieldNumber(text, std::max(field.spin->Lo(), 1), field.spin->Hi())) {
    *field.value = *v;
    field.rules->Show(text);
    return;
  }
  // The stored number is untouched here; only a number that parsed within the limits reaches it.
  field.rules->Refuse();
}

void CMeasureSettingsDlg::BuildEndings() {
  endings_->clear();
  if (!endingFirst_->isChecked()) {
    endings_->setEnabled(false);
    return;
  }
  for (int n = 1; n <= 10; ++n) {
    auto* item = new QListWidgetItem(QString::number(n), endings_);
    // Bit n - 1 stands for pass n: endingPasses = 5 is binary 101 and selects passes 1 and 3. The
    // item already belongs to the list at this point, which it must for setSelected to have an
    // effect.
    item->setSelected(endingPasses >> (n - 1) & 1);
  }
  endings_->setEnabled(true);
}

// Brings the jump values into a consistent state, then shows them. The order matters: jump decides
// whether a kind exists, the kind decides which "al" boxes and which measure number are allowed,
// and each step relies on the one before.
void CMeasureSettingsDlg::JumpGroup() {
  jump = jump_->isChecked();
  onPass = onPass && jump;
  // 0 lies below the field's range of 1 to 5, so ShowNumber blanks and disables it.
  if (!onPass) onPassNumber = 0;
  ShowNumber(onPassField_);
  onPass_->setChecked(onPass);
  onPass_->setEnabled(jump);
  // A jump always has a kind. Checking Jump with no kind chosen selects "to Meas.", and the last
  // step then raises toMeasure from -1 to 1, so the field opens with "1".
  if (jump && jumpKind < 0) jumpKind = kToMeasure;
  if (!jump) jumpKind = kNoKind;
  for (int i = 0; i < 4; ++i) {
    kinds_[i]->setEnabled(jump);
    kinds_[i]->setChecked(jumpKind == i);
  }
  const bool fineKind = jumpKind == kDaCapo || jumpKind == kDalSegno || jumpKind == kToCoda;
  // A target that does not suit the kind is dropped from the values too, not just disabled. After
  // a change from "d. c." to "d. s.", for example, "al segno" is cleared while "al fine" stays.
  if (!fineKind) alFine = false;
  if (jumpKind != kDaCapo) alSegno = false;
  if (jumpKind != kToCoda) alCoda = false;
  alFine_->setEnabled(fineKind);
  alSegno_->setEnabled(jumpKind == kDaCapo);
  alCoda_->setEnabled(jumpKind == kToCoda);
  alFine_->setChecked(alFine);
  alSegno_->setChecked(alSegno);
  alCoda_->setChecked(alCoda);
  if (jumpKind == kToMeasure) toMeasure = std::max(toMeasure, 1);
  else toMeasure = -1;
  ShowNumber(measureField_);
}

void CMeasureSettingsDlg::OnCheck(QAbstractButton* box) {
  const bool on = box->isChecked();
  if (box == repeatFirst_) {
    // Checking the box keeps a number that is already there and otherwise starts with 2 passes;
    // clearing it stores 0, which switches the field off.
    passes = on ? (passes ? passes : 2) : 0;
    ShowNumber(passesField_);
  } else if (box == endingFirst_) {
    // A new ending starts with bit 0 set, that is, on pass 1. The mask must be set before
    // BuildEndings, which selects the items from it.
    endingPasses = on ? (endingPasses ? endingPasses : 1u) : 0u;
    BuildEndings();
  } else if (box == jump_) {
    JumpGroup();
  } else if (box == onPass_) {
    onPass = on;
    onPassNumber = on ? (onPassNumber ? onPassNumber : 1) : 0;
    ShowNumber(onPassField_);
  } else if (box == alFine_ || box == alSegno_ || box == alCoda_) {
    // Checking one clears the other two; clearing one clears only itself.
    alFine = box == alFine_ ? on : alFine && !on;
    alSegno = box == alSegno_ ? on : alSegno && !on;
    alCoda = box == alCoda_ ? on : alCoda && !on;
    JumpGroup();
  } else if (box == major_ || box == minor_) {
    // The mode follows from which button was clicked, not from its state. Without auto-exclusion a
    // click on the checked button clears it, and the two setChecked calls put it back.
    mode = box == minor_ ? 1 : 0;
    major_->setChecked(mode == 0);
    minor_->setChecked(mode == 1);
  } else {
    for (int i = 0; i < 4; ++i)
      if (box == kinds_[i]) jumpKind = i;
    // Also restores the check mark when the kind already chosen was clicked and thereby cleared
    // itself.
    JumpGroup();
  }
}

void CMeasureSettingsDlg::accept() {
  // This comes before any value is written, so a refused tempo keeps the dialog open without a
  // half-stored result.
  if (!tempo_->Commit()) {
    tempo_->Edit()->setFocus();
    return;
  }
  // A field without a number is given its stored value, so that every field reads as a number.
  auto fill = [](NumberField& field, int stored) {
    const QString text = field.rules->Edit()->text();
    if (text.isEmpty() || !text.front().isDigit()) field.rules->Show(QString::number(stored));
  };
  fill(passesField_, passes);
  // 65535 is -1 in 16 unsigned bits and marks that there is no target measure, so toMeasure ends
  // as 65535 for the other kinds.
  fill(measureField_, toMeasure > 0 ? toMeasure : 65535);
  fill(onPassField_, onPassNumber);
  // The list has items only while the ending box is checked; otherwise the mask stays as it is.
  // Selected passes 2 and 4 give bits 1 and 3, so 2 + 8 = 10.
  if (endingFirst_->isChecked()) {
    endingPasses = 0;
    for (int i = 0; i < endings_->count(); ++i)
      if (endings_->item(i)->isSelected()) endingPasses |= 1u << i;
  }
  tempo = tempo_->Tempo();
  // A list without a choice reports -1, which must not replace the stored index.
  if (numerator_->currentIndex() >= 0) numeratorIndex = numerator_->currentIndex();
  if (denominator_->currentIndex() >= 0) denominatorIndex = denominator_->currentIndex();
  if (key_->currentIndex() >= 0) keyIndex = key_->currentIndex();
  if (major_->isChecked() || minor_->isChecked()) mode = minor_->isChecked() ? 1 : 0;
  punchIn = punchIn_->isChecked();
  punchOut = punchOut_->isChecked();
  fine = fine_->isChecked();
  segno = segno_->isChecked();
  coda = coda_->isChecked();
  repeatFirst = repeatFirst_->isChecked();
  repeatLast = repeatLast_->isChecked();
  endingFirst = endingFirst_->isChecked();
  endingLast = endingLast_->isChecked();
  jump = jump_->isChecked();
  onPass = onPass_->isChecked();
  alFine = alFine_->isChecked();
  alSegno = alSegno_->isChecked();
  alCoda = alCoda_->isChecked();
  // Unsigned numbers of 16 bits as the fields read them.
  auto read = [](const NumberField& field) {
    // The range is wide enough for the 65535 filled in above, and for the 0 of a number that is
    // switched off. Text that does not parse reads as 0.
    return ParseFieldNumber(field.rules->Edit()->text(), 0, 65535).value_or(0);
  };
  passes = read(passesField_);
  toMeasure = read(measureField_);
  onPassNumber = read(onPassField_);
  CMidiDialog::accept();
}
