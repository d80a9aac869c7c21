/*
 * Runs the two-page Transpose sheet and writes its choices into the request on OK. The Type page
 * holds the kind of transposition and its values; the Limits page holds the measures, part and
 * voice. The pages point at each other: choosing a part makes the Type page read the key and clef
 * in force there, and changing the type switches the part and the voice list. The user's choices
 * live in the pages' m_ members, some updated at once and the others by ReadOptions and
 * ReadLimits, which must both succeed before the request is touched.
 */
#include "score/document/transpose_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/document/structure_dialogs.h"
#include "score/document/transpose_options.h"
#include "score/engine/music_font.h"
#include "score/engine/repeats_dialog.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_scanner.h"
#include "score/model/block_cursor.h"
#include "score/model/score_units.h"
#include "score/model/staff_definitions.h"

// Both tables are indexed by key + 7, with flats negative. Key -3 gives index 4, "Eb" here and its
// relative "C" in the minor table; key 0 gives index 7, "C" and "A".
const char* const kMajorKeyNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                        "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
const char* const kMinorKeyNames[15] = {"Ab", "Eb", "Bb", "F", "C",  "G",  "D", "A",
                                        "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

namespace {

constexpr unsigned kSheetTitle = 24609, kMinorText = 24692, kMajorText = 24693;
constexpr int kPreviewPointsTenths = 464;  // 46.4 points

// The preview's glyphs by clef code 0-9: character, y offset, key signature x, octave mark x and y.
struct PreviewClef {
  char glyph;
  int y, keyX;
  bool mark;
  int markX, markY;
};
constexpr PreviewClef kPreviewClefs[10] = {
    {'o', -12, 32, false, 0, 0}, {'o', -12, 32, false, 0, 0}, {'p', -8, 38, false, 0, 0},
    {'q', 9, 36, false, 0, 0},   {'q', -1, 36, false, 0, 0},  {'q', -11, 36, false, 0, 0},
    {'o', -12, 32, true, 2, -30}, {'o', -12, 32, true, 22, 28}, {'p', -8, 38, true, 2, -34},
    {'p', -8, 38, true, 18, 3},
};

void SetId(QWidget* w, int id) { w->setObjectName(QString::number(id)); }

QLineEdit* NumberEdit(QWidget* parent, int id) {
  auto* edit = new QLineEdit(parent);
  SetId(edit, id);
  // The pattern also lets through an empty field and a lone minus sign, because the user passes
  // through them while typing. Range and completeness are left to ReadIntegerEdit.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), edit));
  edit->setMaximumWidth(60);
  return edit;
}

CSpinButtonCtrl* Spin(QWidget* parent, int id, QLineEdit* buddy, int lower, int upper) {
  auto* spin = new CSpinButtonCtrl(parent);
  SetId(spin, id);
  spin->SetBuddy(buddy);
  spin->SetRange(lower, upper);
  return spin;
}

// The key (clef) in force at a displayed measure on a staff of row 0's part.
int KeyAt(CScoreEngine* score, int displayMeasure, int staffId) {
  // Without a score or staff the key is 0, C major.
  if (!score || staffId < 0) return 0;
  CScoreCursor scan(score, 0);
  // The displayed number is converted to the score's own measure number and kept at 1 or above.
  return scan.GetKeyAtMeasure(std::max(score->FromDisplayMeasure(displayMeasure), 1), staffId);
}
int ClefAt(CScoreEngine* score, int displayMeasure, int staffId) {
  // The fallback clef is 1, the same code Paint uses for a clef outside its table.
  if (!score || staffId < 0) return 1;
  CScoreCursor scan(score, 0);
  return scan.GetClefAtMeasure(std::max(score->FromDisplayMeasure(displayMeasure), 1), staffId);
}

}  // namespace

// ---- Preview ----

CTransposePreview::CTransposePreview(QWidget* parent) : QWidget(parent) {
  SetId(this, CTransposeTypePage::kPreview);
  setMinimumSize(150, 96);
}

void CTransposePreview::Show(int type, int clef, int key) {
  type_ = type;
  clef_ = clef;
  // Clamped so that Paint draws at most seven accidentals. The clef is stored as given and checked
  // in Paint.
  key_ = std::clamp(key, -7, 7);
  update();
}

void CTransposePreview::Paint(DrawContext* dc, const RECT& area) const {
  const QPalette palette = QGuiApplication::palette();
  // Change Pitch has neither a key nor a clef to choose, so the area is only filled with the
  // button colour.
  if (type_ == 2) {
    dc->FillRect(area, DcBrush(FromQColor(palette.color(QPalette::Button))));
    return;
  }
  dc->FillRect(area, DcBrush(FromQColor(palette.color(QPalette::Base))));
  const COLORREF text = FromQColor(palette.color(QPalette::WindowText));
  const COLORREF grey = FromQColor(palette.color(QPalette::Disabled, QPalette::WindowText));
  const int x = area.left + 2, y = (area.top + area.bottom) / 2 - 20;
  DcPen pen(PS_SOLID, 1, text);
  const DcPen* oldPen = dc->SelectPen(&pen);
  for (int line = 0; line < 5; ++line) {
    dc->MoveTo(x, y + 10 * line);
    dc->LineTo(area.right - 2, y + 10 * line);
  }
  // The old pen goes back because this one is local; the font and background mode are restored at
  // the end in the same way.
  dc->SelectPen(oldPen);
  DcFont font;
  font.CreatePointFont(kPreviewPointsTenths, MusicFontFace, dc);
  const DcFont* oldFont = dc->SelectFont(&font);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const int clefCode = clef_ >= 0 && clef_ <= 9 ? clef_ : 1;
  const PreviewClef& c = kPreviewClefs[clefCode];
  // The value being chosen is drawn in the text colour, the one in force in grey.
  dc->SetTextColor(type_ == 0 ? text : grey);
  dc->TextOut(x + 2, y + c.y, std::string(1, c.glyph));
  if (c.mark) dc->TextOut(x + c.markX, y + c.y + c.markY, ".");
  dc->SetTextColor(type_ == 0 ? grey : text);
  const int count = std::abs(key_);
  for (int n = 1; n <= count; ++n) {
    // The nth accidental is asked for with the sign of the key, so key -2 asks for -1 and then -2.
    // A step of 0 means nothing to draw, but its column stays empty because the x position depends
    // on n.
    const int step = GetKeySignatureStep(clefCode, key_ > 0 ? n : -n);
    if (step == 0) continue;
    // Sharps are 12 pixels apart and flats 10. The second sharp with clef 1 lands at x + 32 + 12.
    const int ax = x + c.keyX + (n - 1) * (key_ > 0 ? 12 : 10);
    // One step is half a line space, 5 pixels, and a higher step lies further up. The subtraction
    // at the end shifts each glyph from its text origin to its place on the staff.
    const int ay = y + 5 * (136 - step) - (key_ > 0 ? 26 : 33);
    dc->TextOut(ax, ay, key_ > 0 ? "r" : "t");
  }
  dc->SetBkMode(oldMode);
  dc->SelectFont(oldFont);
}

void CTransposePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawContext dc(&painter, rect());
  Paint(&dc, RECT{0, 0, width(), height()});
}

// ---- Type page ----

CTransposeTypePage::CTransposeTypePage(CTransposeLimitsPage* limits, QWidget* parent)
    : QWidget(parent), limits_(limits) {
  setWindowTitle(QStringLiteral("Type"));
  setProperty("templateId", kTemplateId);
  auto* typeBox = new QGroupBox(QStringLiteral("Transpose by"), this);
  auto* typeLayout = new QVBoxLayout(typeBox);
  const char* typeTexts[3] = {"&Clef", "&Key", "Change &Pitch"};
  auto* typeGroup = new QButtonGroup(this);
  // The button number doubles as m_nType and as the offset of the control id, so the order of the
  // texts is fixed.
  for (int t = 0; t < 3; ++t) {
    types_[t] = new QRadioButton(QString::fromLatin1(typeTexts[t]), typeBox);
    SetId(types_[t], kClefRadio + t);
    typeGroup->addButton(types_[t], t);
    typeLayout->addWidget(types_[t]);
  }
  // idClicked comes only from a click, so the setChecked call in ShowOptions does not run
  // OnTypeChanged.
  connect(typeGroup, &QButtonGroup::idClicked, this, [this](int t) { OnTypeChanged(t); });

  major_ = new QLabel(QStringLiteral("C Major"), this);
  SetId(major_, kMajorName);
  minor_ = new QLabel(QStringLiteral("A Minor"), this);
  SetId(minor_, kMinorName);
  preview_ = new CTransposePreview(this);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  SetId(scroll_, kScroll);
  scroll_->setPageStep(1);
  // actionTriggered arrives before the bar takes its new value, which lets OnScroll choose a
  // different position.
  connect(scroll_, &QScrollBar::actionTriggered, this, [this](int action) { OnScroll(action); });

  moveNotes_ = new QCheckBox(QStringLiteral("&Move notes"), this);
  SetId(moveNotes_, kMoveNotes);
  closest_ = new QRadioButton(QStringLiteral("&Closest"), this);
  SetId(closest_, kClosestRadio);
  up_ = new QRadioButton(QStringLiteral("&Up"), this);
  SetId(up_, kUpRadio);
  down_ = new QRadioButton(QStringLiteral("&Down"), this);
  SetId(down_, kDownRadio);
  directions_ = new QButtonGroup(this);
  for (QRadioButton* r : {closest_, up_, down_}) directions_->addButton(r);
  connect(moveNotes_, &QCheckBox::toggled, this, [this] { Refresh(); });

  halfSteps_ = NumberEdit(this, kHalfStepsEdit);
  halfStepsSpin_ = Spin(this, kHalfStepsSpin, halfSteps_, -12, 12);
  auto* halfStepsLabel = new QLabel(QStringLiteral("No. of 1/2 &Steps\n(from -12 to 12)"), this);
  halfStepsLabel->setBuddy(halfSteps_);
  enharmonic_ = new QCheckBox(QStringLiteral("&Enharmonically"), this);
  SetId(enharmonic_, kEnharmonic);
  // Hidden, yet still set by ShowOptions and read by ReadOptions, so a stored setting passes
  // through the sheet unchanged.
  enharmonic_->setVisible(false);
  octaves_ = NumberEdit(this, kOctavesEdit);
  octavesSpin_ = Spin(this, kOctavesSpin, octaves_, -2, 2);
  auto* octavesLabel = new QLabel(QStringLiteral("No. of &Octaves\n(from -2 to 2)"), this);
  octavesLabel->setBuddy(octaves_);

  adjustStems_ = new QCheckBox(QStringLiteral("&Adjust Stems"), this);
  SetId(adjustStems_, kAdjustStems);
  symbols_ = new QCheckBox(QStringLiteral("&Transpose Symbols"), this);
  SetId(symbols_, kTransposeSymbols);
  askChord_ = new QCheckBox(QStringLiteral("Ask for &New Chord Symbol"), this);
  SetId(askChord_, kAskChord);
  moveRests_ = new QCheckBox(QStringLiteral("Move &rests"), this);
  SetId(moveRests_, kMoveRests);
  connect(symbols_, &QCheckBox::toggled, this, [this] { Refresh(); });
  strategy_ = new QComboBox(this);
  SetId(strategy_, kStrategy);
  // The row number is the strategy value, so the order of these two must stay.
  strategy_->addItems({QStringLiteral("Keep Line-Space"), QStringLiteral("Link Accidentals to Key")});

  auto* grid = new QGridLayout(this);
  grid->addWidget(typeBox, 0, 0, 3, 1);
  auto* keyBox = new QVBoxLayout;
  keyBox->addWidget(major_);
  keyBox->addWidget(minor_);
  grid->addLayout(keyBox, 0, 1);
  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(preview_);
  previewRow->addWidget(scroll_);
  grid->addLayout(previewRow, 1, 1, 2, 1);
  auto* moveBox = new QVBoxLayout;
  moveBox->addWidget(moveNotes_);
  for (QRadioButton* r : {closest_, up_, down_}) moveBox->addWidget(r);
  grid->addLayout(moveBox, 0, 2, 3, 1);
  auto* steps = new QHBoxLayout;
  steps->addWidget(halfStepsLabel);
  steps->addWidget(halfSteps_);
  steps->addWidget(halfStepsSpin_);
  grid->addLayout(steps, 3, 0, 1, 2);
  auto* octaves = new QHBoxLayout;
  octaves->addWidget(octavesLabel);
  octaves->addWidget(octaves_);
  octaves->addWidget(octavesSpin_);
  grid->addLayout(octaves, 4, 0, 1, 2);
  grid->addWidget(enharmonic_, 3, 2);
  auto* checks = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(adjustStems_), static_cast<QWidget*>(symbols_),
                     static_cast<QWidget*>(askChord_), static_cast<QWidget*>(moveRests_)})
    checks->addWidget(w);
  grid->addLayout(checks, 5, 0, 1, 2);
  grid->addWidget(strategy_, 5, 2);
}

QRadioButton* CTransposeTypePage::TypeRadio(int type) const { return types_[std::clamp(type, 0, 2)]; }

void CTransposeTypePage::ShowOptions() {
  TypeRadio(m_nType)->setChecked(true);
  moveNotes_->setChecked(m_nDirection != 0);
  // An exclusive group does not let its checked button be unchecked. Lifting the rule for a moment
  // clears all three, which is the state wanted for direction 0, where notes are not moved.
  directions_->setExclusive(false);
  for (QRadioButton* r : {closest_, up_, down_}) r->setChecked(false);
  directions_->setExclusive(true);
  if (m_nDirection == 1) up_->setChecked(true);
  else if (m_nDirection == -1) down_->setChecked(true);
  else if (m_nDirection == 2) closest_->setChecked(true);
  halfSteps_->setText(QString::number(m_nHalfSteps));
  octaves_->setText(QString::number(m_nOctaves));
  enharmonic_->setChecked(m_bEnharmonic);
  adjustStems_->setChecked(m_bAdjustStems);
  symbols_->setChecked(m_bTransposeSymbols);
  askChord_->setChecked(m_bAskChord);
  moveRests_->setChecked(m_bMoveRests);
  strategy_->setCurrentIndex(std::clamp(m_nStrategy, 0, 1));
}

int CTransposeTypePage::ReadDirection() {
  if (!moveNotes_->isChecked()) return 0;
  if (up_->isChecked()) return 1;
  if (down_->isChecked()) return -1;
  // Reached when Move notes is ticked but no direction was chosen, as after a stored direction of
  // 0. Closest is taken and shown as checked.
  closest_->setChecked(true);
  return 2;
}

bool CTransposeTypePage::ReadOptions() {
  // Both numbers must be in range whatever the type is, even when their fields are disabled. The
  // remaining controls are read only after both have passed.
  if (!ReadIntegerEdit(halfSteps_, -12, 12, &m_nHalfSteps) || !ReadIntegerEdit(octaves_, -2, 2, &m_nOctaves))
    return false;
  m_nDirection = ReadDirection();
  m_bEnharmonic = enharmonic_->isChecked();
  m_bAdjustStems = adjustStems_->isChecked();
  m_bTransposeSymbols = symbols_->isChecked();
  m_bAskChord = askChord_->isChecked();
  m_bMoveRests = moveRests_->isChecked();
  m_nStrategy = strategy_->currentIndex();
  return true;
}

void CTransposeTypePage::SetScrollForType() {
  const QSignalBlocker quiet(scroll_);
  if (m_nType == 0) {
    scroll_->setRange(1, 9);
    // The bar starts at 1, so clef 0 is shown at position 1 while m_nClef keeps its value.
    scroll_->setValue(std::clamp(m_nClef, 1, 9));
  } else {
    scroll_->setRange(-7, 7);
    // A vertical bar counts downwards, so the key is negated to put sharps at the top: three
    // sharps sit at -3, and one step up gives four.
    scroll_->setValue(std::clamp(-m_nKey, -7, 7));
  }
}

void CTransposeTypePage::OnInitDialog(int currentStaffId) {
  ShowOptions();
  SetScrollForType();
  // Until the user changes something, the values to come back to are those the sheet was opened
  // with.
  m_nLastKey = m_nKey;
  m_nLastClef = m_nClef;
  if (limits_ && currentStaffId >= 0) {
    // IndexOfStaff searches the staff list that the Limits page builds in its own OnInitDialog, so
    // that one has to run first. A clef change starts on the current staff, the other types on All
    // Parts.
    m_nClefPart = limits_->IndexOfStaff(currentStaffId);
    limits_->SetPartIndex(m_nType == 0 ? m_nClefPart : 0);
  }
  Refresh();
}

void CTransposeTypePage::TakeKeyAndClefFromScore() {
  if (!limits_) return;
  const int part = limits_->PartIndex();
  // All Parts has no staff of its own, so the staff that was current when the sheet opened stands
  // in for it.
  const int staff = part > 0 ? limits_->StaffIdOf(part) : limits_->m_nCurrentStaffId;
  m_nKey = KeyAt(limits_->Score(), limits_->m_nFrom, staff);
  m_nClef = ClefAt(limits_->Score(), limits_->m_nFrom, staff);
}

void CTransposeTypePage::OnTypeChanged(int type) {
  // Clicking the type already chosen must not overwrite the remembered values.
  if (type == m_nType) return;
  // The value and part of the type being left are remembered. Choose clef 4 on part 2, go to Key
  // and come back: part 2 and clef 4 return.
  if (m_nType == 0) m_nLastClef = m_nClef, m_nClefPart = limits_ ? limits_->PartIndex() : 0;
  if (m_nType == 1) m_nLastKey = m_nKey, m_nKeyPart = limits_ ? limits_->PartIndex() : 0;
  // Set before SetPartIndex, which runs UpdateControls, and that reads the type.
  m_nType = type;
  if (limits_) limits_->SetPartIndex(type == 0 ? m_nClefPart : type == 1 ? m_nKeyPart : 0);
  if (type == 0) {
    // Both values are read from the score at the restored part, then the chosen one is put back.
    // The preview thus shows the key in force in grey beside the remembered clef; the Key branch
    // does the reverse.
    TakeKeyAndClefFromScore();
    m_nClef = m_nLastClef;
  } else if (type == 1) {
    TakeKeyAndClefFromScore();
    m_nKey = m_nLastKey;
  }
  SetScrollForType();
  Refresh();
  if (limits_) limits_->UpdateControls();
}

void CTransposeTypePage::OnScroll(int action) {
  // The bar's value is still the one from before the action.
  const int low = scroll_->minimum(), high = scroll_->maximum(), position = scroll_->value();
  const int middle = (low + high) / 2;
  int next = position;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: next = position - 1; break;
    case QAbstractSlider::SliderSingleStepAdd: next = position + 1; break;
    // Paging jumps between the two ends and the middle. For clefs 1 to 9 the middle is 5: from 7 a
    // page up goes to 5, then to 1. For keys the middle is 0, no accidentals.
    case QAbstractSlider::SliderPageStepSub: next = middle >= position ? low : middle; break;
    case QAbstractSlider::SliderPageStepAdd: next = position >= middle ? high : middle; break;
    case QAbstractSlider::SliderToMinimum: next = low; break;
    case QAbstractSlider::SliderToMaximum: next = high; break;
    // While dragging, only the slider position has moved, so it is read in place of the value.
    case QAbstractSlider::SliderMove: next = scroll_->sliderPosition(); break;
    default: return;
  }
  next = std::clamp(next, low, high);
  // Replaces the position Qt worked out itself; the bar takes it as its value once this handler
  // returns.
  scroll_->setSliderPosition(next);
  if (m_nType == 0) m_nClef = next;
  else m_nKey = -next;
  Refresh();
}

void CTransposeTypePage::Refresh() {
  // Keeps the index into the name tables between 0 and 14.
  const int key = std::clamp(m_nKey, -7, 7);
  major_->setText(QString::fromLatin1(kMajorKeyNames[key + 7]) + LoadResString(kMajorText));
  minor_->setText(QString::fromLatin1(kMinorKeyNames[key + 7]) + LoadResString(kMinorText));
  preview_->Show(m_nType, m_nClef, m_nKey);
  const bool pitch = m_nType == 2, keyMode = m_nType == 1, clef = m_nType == 0;
  for (QWidget* w : {static_cast<QWidget*>(major_), static_cast<QWidget*>(minor_), static_cast<QWidget*>(scroll_)})
    w->setEnabled(!pitch);
  // Each type enables its own fields: octaves for Clef, moving notes for Key, half steps for
  // Change Pitch. Disabled fields keep their contents, so they survive a change of type.
  octaves_->setEnabled(clef);
  octavesSpin_->setEnabled(clef);
  moveNotes_->setEnabled(keyMode);
  for (QRadioButton* r : {closest_, up_, down_}) r->setEnabled(keyMode && moveNotes_->isChecked());
  halfSteps_->setEnabled(pitch);
  halfStepsSpin_->setEnabled(pitch);
  enharmonic_->setEnabled(pitch);
  askChord_->setEnabled(symbols_->isChecked());
}

// ---- Limits page ----

CTransposeLimitsPage::CTransposeLimitsPage(int firstMeasure, int lastMeasure, int firstSelected, int lastSelected,
                                           CScoreEngine* score, bool hasSelection, QWidget* parent)
    : QWidget(parent), score_(score) {
  setWindowTitle(QStringLiteral("Limits"));
  setProperty("templateId", kTemplateId);
  m_nFirstMeasure = firstMeasure;
  // Keeps the last measure from falling below the first, so the spin ranges and the checks in
  // ReadLimits have a valid interval.
  m_nLastMeasure = std::max(lastMeasure, firstMeasure);
  // A selection bound of 0 or less counts as absent, and the score's own bound is used.
  m_nFrom = firstSelected > 0 ? firstSelected : firstMeasure;
  m_nThrough = lastSelected > 0 ? lastSelected : m_nLastMeasure;
  m_nRange = hasSelection ? kSelectedArea : kEntireScore;

  auto* rangeBox = new QGroupBox(QStringLiteral("Range"), this);
  auto* rangeLayout = new QGridLayout(rangeBox);
  const char* texts[3] = {"&Entire Score", "&Selected Area", "&Measure"};
  auto* group = new QButtonGroup(this);
  for (int r = 0; r < 3; ++r) {
    ranges_[r] = new QRadioButton(QString::fromLatin1(texts[r]), rangeBox);
    SetId(ranges_[r], kEntireRadio + r);
    group->addButton(ranges_[r], r);
    rangeLayout->addWidget(ranges_[r], r, 0);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int r) {
    // The button number is the range value, and OnInitDialog uses it in turn to index ranges_.
    m_nRange = r;
    UpdateControls();
  });
  from_ = NumberEdit(rangeBox, kFromEdit);
  fromSpin_ = Spin(rangeBox, kFromSpin, from_, firstMeasure, m_nLastMeasure);
  through_ = NumberEdit(rangeBox, kThroughEdit);
  throughSpin_ = Spin(rangeBox, kThroughSpin, through_, firstMeasure, m_nLastMeasure);
  auto* fromLabel = new QLabel(QStringLiteral("&from"), rangeBox);
  fromLabel->setBuddy(from_);
  auto* throughLabel = new QLabel(QStringLiteral("&through"), rangeBox);
  throughLabel->setBuddy(through_);
  rangeLayout->addWidget(fromLabel, 2, 1);
  rangeLayout->addWidget(from_, 2, 2);
  rangeLayout->addWidget(fromSpin_, 2, 3);
  rangeLayout->addWidget(throughLabel, 2, 4);
  rangeLayout->addWidget(through_, 2, 5);
  rangeLayout->addWidget(throughSpin_, 2, 6);

  parts_ = new QComboBox(this);
  SetId(parts_, kPartList);
  auto* partLabel = new QLabel(QStringLiteral("&Part"), this);
  partLabel->setBuddy(parts_);
  // activated comes only from the user, so SetPartIndex can change the row without OnPartChanged
  // reading the key and clef again.
  connect(parts_, &QComboBox::activated, this, [this](int index) { OnPartChanged(index); });
  voices_ = new QComboBox(this);
  SetId(voices_, kVoiceList);
  // Row 0 stands for all voices, so the row number is the voice number otherwise.
  voices_->addItems({QStringLiteral("All Voices"), QStringLiteral("Voice 1"), QStringLiteral("Voice 2"),
                     QStringLiteral("Voice 3"), QStringLiteral("Voice 4")});
  auto* voiceLabel = new QLabel(QStringLiteral("Part &Voice"), this);
  voiceLabel->setBuddy(voices_);

  auto* layout = new QGridLayout(this);
  layout->addWidget(rangeBox, 0, 0, 1, 2);
  layout->addWidget(partLabel, 1, 0);
  layout->addWidget(parts_, 1, 1);
  layout->addWidget(voiceLabel, 2, 0);
  layout->addWidget(voices_, 2, 1);
}

void CTransposeLimitsPage::OnInitDialog(int currentStaffId) {
  m_nCurrentStaffId = currentStaffId;
  fromSpin_->SetRange(m_nFirstMeasure, m_nLastMeasure);
  throughSpin_->SetRange(m_nFirstMeasure, m_nLastMeasure);
  parts_->clear();
  parts_->addItem(QStringLiteral("All Parts"));
  // Cleared together with the combo box: the staff at staffIds_[k] belongs to row k + 1, below
  // "All Parts".
  staffIds_.clear();
  if (score_) {
    ScoreHeader* h = score_->Header();
    uint8_t* table = h ? CursorGetActiveStaffTable(h, 0) : nullptr;
    BlockCursor* row = h ? CursorRow(h, 0) : nullptr;
    // The count from the table is capped at the number of entries a table can hold. Without a
    // table only "All Parts" is listed.
    const int staves = table ? std::min(staff_table::Count(table), static_cast<int>(staff_table::kMaxEntries)) : 0;
    for (int k = 0; k < staves; ++k) {
      const int id = staff_table::Entry(table, k)[staff_table::kId];
      staffIds_.push_back(id);
      const QString name = row && row->partBlock ? GetInstrumentName(row->partBlock, id, h->instruments) : QString();
      // A staff without an instrument name is shown by its position, so the third one becomes
      // "Staff 3".
      parts_->addItem(name.isEmpty() ? QStringLiteral("Staff %1").arg(k + 1) : name);
    }
  }
  ranges_[m_nRange]->setChecked(true);
  from_->setText(QString::number(m_nFrom));
  through_->setText(QString::number(m_nThrough));
  parts_->setCurrentIndex(std::clamp(m_nPart, 0, parts_->count() - 1));
  voices_->setCurrentIndex(std::clamp(m_nVoice, 0, 4));
  UpdateControls();
}

int CTransposeLimitsPage::StaffIdOf(int index) const {
  // Row 0 and rows beyond the list give -1. With staff ids 4 and 7, row 2 gives 7, and
  // IndexOfStaff(7) gives 2 again.
  return index > 0 && index <= static_cast<int>(staffIds_.size()) ? staffIds_[static_cast<size_t>(index - 1)] : -1;
}

int CTransposeLimitsPage::IndexOfStaff(int staffId) const {
  const auto it = std::find(staffIds_.begin(), staffIds_.end(), staffId);
  // An unknown staff falls back to row 0, All Parts.
  return it == staffIds_.end() ? 0 : static_cast<int>(it - staffIds_.begin()) + 1;
}

int CTransposeLimitsPage::PartIndex() const { return parts_->currentIndex() < 0 ? 0 : parts_->currentIndex(); }

void CTransposeLimitsPage::SetPartIndex(int index) {
  // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs a lower
  // bound no greater than the upper.
  m_nPart = std::clamp(index, 0, std::max(parts_->count() - 1, 0));
  parts_->setCurrentIndex(m_nPart);
  UpdateControls();
}

void CTransposeLimitsPage::OnPartChanged(int index) {
  m_nPart = index;
  if (type_) {
    bool ok = false;
    const int typed = from_->text().toInt(&ok);
    // The key in force depends on the measure, so a valid typed number is used at once. An invalid
    // one is ignored without a message until ReadLimits checks it.
    if (ok && typed >= m_nFirstMeasure && typed <= m_nLastMeasure) m_nFrom = typed;
    type_->TakeKeyAndClefFromScore();
    type_->SetScrollForType();
    type_->Refresh();
  }
  UpdateControls();
}

void CTransposeLimitsPage::UpdateControls() {
  const bool measures = m_nRange == kMeasures;
  for (QWidget* w : {static_cast<QWidget*>(from_), static_cast<QWidget*>(through_),
                     static_cast<QWidget*>(fromSpin_), static_cast<QWidget*>(throughSpin_)})
    w->setEnabled(measures);
  // A single voice can be chosen only for one part and only with Change Pitch. Otherwise the list
  // returns to "All Voices", so an old choice does not come back when it is enabled again.
  const bool voices = PartIndex() != 0 && type_ && type_->m_nType == 2;
  if (!voices) voices_->setCurrentIndex(0);
  voices_->setEnabled(voices);
}

bool CTransposeLimitsPage::ReadLimits() {
  // The first measure is read first because it is the lower bound for the last: from 5 through 3
  // is refused. Both are checked even when the range is not Measure.
  if (!ReadIntegerEdit(from_, m_nFirstMeasure, m_nLastMeasure, &m_nFrom) ||
      !ReadIntegerEdit(through_, m_nFrom, m_nLastMeasure, &m_nThrough))
    return false;
  for (int r = 0; r < 3; ++r)
    if (ranges_[r]->isChecked()) m_nRange = r;
  m_nPart = PartIndex();
  m_nVoice = voices_->isEnabled() ? voices_->currentIndex() : 0;
  return true;
}

// ---- The sheet ----

CTransposeSheet::CTransposeSheet(TransposeRequest& request, QWidget* parent) : QDialog(parent), request_(request) {
  setWindowTitle(LoadResString(kSheetTitle));
  tabs_ = new QTabWidget(this);
  // The pages are made without a parent; addTab hands them to the tab widget, which then owns
  // them.
  limits_ = new CTransposeLimitsPage(request.firstMeasure, request.lastMeasure, request.selectionFirst,
                                     request.selectionLast, request.score, request.hasSelection);
  type_ = new CTransposeTypePage(limits_);
  // Closes the circle between the pages; until then the Limits page treats the type as unknown and
  // keeps the voice list disabled.
  limits_->SetTypePage(type_);
  tabs_->addTab(type_, type_->windowTitle());
  tabs_->addTab(limits_, limits_->windowTitle());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CTransposeSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CTransposeSheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);

  CTransposeOptions options;
  options.LoadFromSettings(request.options);
  // The order matters from here on. The options set the type that the Limits page reads while
  // updating its controls, and the Type page then needs the staff list which the Limits page has
  // just filled.
  options.ApplyToTypePage(*type_);
  type_->m_nKey = request.key;
  type_->m_nClef = request.clef;
  limits_->OnInitDialog(request.currentStaffId);
  type_->OnInitDialog(request.currentStaffId);
  // Leaving the Limits page checks its measures.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // The signal comes after the switch, so a current page other than Limits means that Limits was
    // left. A refused measure brings the user back.
    if (index != tabs_->indexOf(limits_) && !limits_->ReadLimits()) {
      // Keeps the switch back from calling this handler again.
      const QSignalBlocker quiet(tabs_);
      tabs_->setCurrentWidget(limits_);
    }
  });
}

void CTransposeSheet::accept() {
  // Both pages are read before anything is written, and a refused page is brought to the front, so
  // the request stays as it was until the input is valid.
  if (!type_->ReadOptions()) {
    tabs_->setCurrentWidget(type_);
    return;
  }
  if (!limits_->ReadLimits()) {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentWidget(limits_);
    return;
  }
  CTransposeOptions options;
  options.ReadFromTypePage(*type_);
  // The options go back through the same record they were loaded from, ready for the caller to
  // keep.
  options.SaveToSettings(request_.options);
  request_.mode = type_->m_nType;
  // Holds the clef for a clef change and the key for both other types.
  request_.values[0] = type_->m_nType == 0 ? type_->m_nClef : type_->m_nKey;
  request_.values[1] = type_->m_nDirection;
  request_.values[2] = type_->m_nHalfSteps;
  request_.values[3] = type_->m_nOctaves;
  request_.scope = limits_->m_nRange;
  request_.typedFirst = limits_->m_nFrom;
  request_.typedLast = limits_->m_nThrough;
  const int staff = limits_->StaffIdOf(limits_->m_nPart);
  // Shifted by one so that 0 can mean all parts: staff id 4 is passed as 5, and the -1 of "All
  // Parts" as 0.
  request_.staff = staff < 0 ? 0 : staff + 1;
  request_.voice = limits_->m_nVoice;
  QDialog::accept();
}

bool RunTransposeSheet(TransposeRequest& request, QWidget* parent) {
  // The sheet keeps a reference to the request and fills it in accept, so its new values count
  // only when this returns true.
  CTransposeSheet sheet(request, parent);
  return RunModal(sheet) == QDialog::Accepted;
}
