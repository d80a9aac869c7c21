/*
 * Edits four playback bytes and the beam side of a stem record through one set of widgets shared
 * by all tabs. LoadFromStem unpacks the record into Tab entries, and ShowTab saves the widgets
 * into the tab being left before filling them from the next. On OK, accept packs the tabs back
 * into settings bytes, which WriteToStem and ApplyToStem copy into records. StemPropertiesRun
 * keeps the accepted dialog alive, so RunStemDialog has to succeed before ApplyStemValues can do
 * anything.
 */
#include "score/engine/stem_prop_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <algorithm>
#include <QSignalBlocker>
#include <cstring>
#include <memory>

#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "settings/settings_records.h"

namespace {

// Resource ids of the tab titles, indexed by kind and not by tab position; the last belongs to the
// beam tab.
constexpr unsigned kTabTexts[5] = {63010, 63011, 63012, 63013, 33211};
// Slider limits per kind in displayed percent, so those of tenuto and accent lie above 100 while
// their stored bytes do not include the 100.
constexpr int kMin[4] = {25, 105, 25, 110}, kMax[4] = {90, 150, 90, 200};
const char* const kDescriptions[4] = {
    "Shorten note duration of associated note.", "Lengthen note duration of associated note.",
    "Reduce tempo for the duration of associated associated note.", "Increase velocity of associated note."};
const char* const kDontUse[4] = {"Do not shorten note duration.", "Do not lengthen note duration.",
                                 "Do not reduce tempo.", "Do not increase velocity."};
const char* const kApplyAll[4] = {
    "Apply these settings in to all staccatos.", "Apply these settings in to all tenutos.",
    "Apply these settings in to all fermatas.", "Apply these settings in to all accents."};

// Tenuto and accent bytes hold the percentage minus 100.
int Offset(int kind) { return kind == CStemPropDlg::kTenuto || kind == CStemPropDlg::kAccent ? 100 : 0; }

// Gives the widget its numeric control id as object name, so that it can be found by that number.
template <class W>
W* StemNamed(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

CStemPropDlg::CStemPropDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Note Properties"));
  setProperty("templateId", kTemplateId);
  std::copy_n(theScoreDocumentSettings.articulationValues, 4, m_Defaults);
  tabs_ = StemNamed(new QTabBar(this), IDC_TABS);
  description_ = StemNamed(new QLabel(this), IDC_DESCRIPTION);
  description_->setWordWrap(true);
  slider_ = StemNamed(new QSlider(Qt::Horizontal, this), IDC_SLIDER);
  value_ = StemNamed(new QLineEdit(this), IDC_VALUE);
  value_->setReadOnly(true);
  value_->setMaximumWidth(48);
  percent_ = StemNamed(new QLabel(QStringLiteral("%"), this), IDC_PERCENT);
  dontUse_ = StemNamed(new QCheckBox(QStringLiteral("Don't use"), this), IDC_DONT_USE);
  back_ = StemNamed(new QPushButton(QStringLiteral("Back to default"), this), IDC_BACK);
  applyAll_ = StemNamed(new QCheckBox(QStringLiteral("Apply to all"), this), IDC_APPLY_ALL);
  future_ = StemNamed(new QCheckBox(QStringLiteral("Apply these settings in for all future files."), this), IDC_FUTURE);
  reset_ = StemNamed(new QPushButton(QStringLiteral("Reset defaults"), this), IDC_RESET);
  left_ = StemNamed(new QRadioButton(QStringLiteral("Left beam"), this), IDC_LEFT_BEAM);
  right_ = StemNamed(new QRadioButton(QStringLiteral("Right beam"), this), IDC_RIGHT_BEAM);
  // Without this, Qt would make a focused push button the default, and Enter would press it
  // instead of OK.
  for (QPushButton* b : {back_, reset_}) b->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(tabs_, 0, 0, 1, 4);
  grid->addWidget(description_, 1, 0, 1, 4);
  grid->addWidget(slider_, 2, 0, 1, 2);
  grid->addWidget(value_, 2, 2);
  grid->addWidget(percent_, 2, 3);
  grid->addWidget(dontUse_, 3, 0, 1, 2);
  grid->addWidget(back_, 3, 2, 1, 2);
  grid->addWidget(applyAll_, 4, 0, 1, 4);
  grid->addWidget(future_, 5, 0, 1, 2);
  grid->addWidget(reset_, 5, 2, 1, 2);
  grid->addWidget(left_, 6, 0);
  grid->addWidget(right_, 6, 1);
  grid->addWidget(buttons, 7, 0, 1, 4);
  setMinimumWidth(380);
  connect(buttons, &QDialogButtonBox::accepted, this, &CStemPropDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CStemPropDlg::reject);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index != m_nCurrent) ShowTab(index);
  });
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { value_->setText(QString::number(v)); });
  // Reacts to clicks by the user only; ShowTab sets the box from code and calls EnableValue
  // itself.
  connect(dontUse_, &QCheckBox::clicked, this, [this] { EnableValue(); });
  connect(back_, &QPushButton::clicked, this, [this] { OnBackToDefault(); });
  connect(reset_, &QPushButton::clicked, this, [this] { OnResetDefaults(); });
}

void CStemPropDlg::LoadFromStem(const uint8_t* stem) {
  const uint8_t articulations = stem[stem::kArticulations];
  // One entry per kind, in the order of the enum. Staccato is present if either of the two top
  // bits is set, and accent if either of two separate bit pairs is.
  const bool present[4] = {articulations >= 0x40, (articulations & 0x30) != 0,
                           (stem[stem::kFermataBowing] & stem::kFermataMask) != 0,
                           (articulations & 0x0C) != 0 || (articulations & 0x03) != 0};
  // The high half of the byte counts the beams on the left and the low half those on the right.
  const int left = stem[stem::kBeamLines] >> 4, right = stem[stem::kBeamLines] & 0x0F;
  std::memcpy(m_Settings, stem + stem::kStaccatoPlayback, 4);
  for (int kind = 0; kind < 4; ++kind) m_bApplyAll[kind] = present[kind];
  // A side can be chosen only where both counts are nonzero and differ. 0x21 gives a beam tab with
  // left chosen, 0x12 one with right chosen, and 0x22 none.
  m_bBeam = left != 0 && right != 0 && left != right;
  m_nBeamSide = left < right ? 1 : 0;
  // Cleared before the old tabs are removed: removing them can signal a tab change, and ShowTab
  // rejects every index while the count is 0. The current index of -1 also keeps StoreCurrent from
  // writing old widget values into the new tabs.
  m_nTabs = 0;
  m_nCurrent = -1;
  while (tabs_->count()) tabs_->removeTab(0);
  for (int kind = 0; kind < 5; ++kind) {
    if (kind < 4 ? !present[kind] : !m_bBeam) continue;
    Tab& t = m_Tabs[m_nTabs++];
    t = Tab{};
    t.kind = kind;
    if (kind < 4) {
      // The low seven bits hold the value and the top bit means "don't use". A tenuto byte of 0x99
      // is 25 with the top bit set, so it shows 125 and a ticked box.
      t.value = (m_Settings[kind] & 0x7F) + Offset(kind);
      t.min = kMin[kind];
      t.max = kMax[kind];
      t.dontUse = (m_Settings[kind] & 0x80) != 0;
    }
  }
  {
    // Adding the first tab makes it current and would signal. With signals blocked, the first tab
    // is shown just once, by the call at the end.
    const QSignalBlocker block(tabs_);
    for (int i = 0; i < m_nTabs; ++i) tabs_->addTab(LoadResString(kTabTexts[m_Tabs[i].kind]));
  }
  (m_nBeamSide ? right_ : left_)->setChecked(true);
  if (m_nTabs) ShowTab(0);
}

void CStemPropDlg::StoreCurrent() {
  if (m_nCurrent < 0 || m_nCurrent >= m_nTabs) return;
  Tab& t = m_Tabs[m_nCurrent];
  // The beam tab has no value of its own; its radio buttons are read directly in accept.
  if (t.kind == kBeam) return;
  t.value = slider_->value();
  t.dontUse = dontUse_->isChecked();
  t.applyToAll = applyAll_->isChecked();
  t.future = future_->isChecked();
}

void CStemPropDlg::EnableValue() {
  const bool on = !dontUse_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(slider_), static_cast<QWidget*>(value_), static_cast<QWidget*>(percent_)})
    w->setEnabled(on);
}

void CStemPropDlg::ShowTab(int index) {
  if (index < 0 || index >= m_nTabs) return;
  // Must run before m_nCurrent changes, since the widgets still show the tab being left.
  StoreCurrent();
  m_nCurrent = index;
  {
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
  }
  const Tab& t = m_Tabs[index];
  const bool beam = t.kind == kBeam;
  for (QWidget* w : std::initializer_list<QWidget*>{description_, slider_, value_, percent_, dontUse_, back_, applyAll_,
                                                    future_, reset_})
    w->setVisible(!beam);
  left_->setVisible(beam);
  right_->setVisible(beam);
  if (!beam) {
    description_->setText(QString::fromLatin1(kDescriptions[t.kind]));
    dontUse_->setText(QString::fromLatin1(kDontUse[t.kind]));
    applyAll_->setText(QString::fromLatin1(kApplyAll[t.kind]));
    // The range is set before the value, otherwise the value would be cut to the limits of the tab
    // shown before. A stored value outside the limits is moved to the nearest one: a fermata of 10
    // shows as 25, and StoreCurrent later keeps the 25.
    slider_->setRange(t.min, t.max);
    slider_->setValue(t.value);
    // Written explicitly because the slider sends no valueChanged when the new tab has the same
    // value as the last.
    value_->setText(QString::number(slider_->value()));
    dontUse_->setChecked(t.dontUse);
    applyAll_->setChecked(t.applyToAll);
    future_->setChecked(t.future);
    EnableValue();
  }
  update();
}

void CStemPropDlg::OnBackToDefault() {
  if (m_nCurrent < 0 || m_Tabs[m_nCurrent].kind == kBeam) return;
  // Saves the two "apply" boxes, which are to survive; the value and "don't use" state are then
  // replaced by the default.
  StoreCurrent();
  Tab& t = m_Tabs[m_nCurrent];
  t.value = (m_Defaults[t.kind] & 0x7F) + Offset(t.kind);
  t.dontUse = (m_Defaults[t.kind] & 0x80) != 0;
  const int current = m_nCurrent;
  // Makes ShowTab skip its StoreCurrent, which would overwrite the default just set with the old
  // slider position.
  m_nCurrent = -1;
  ShowTab(current);
}

// Changes only the dialog's own copy of the default, not the value on screen. "Back to default"
// then brings in the built-in value, and the score settings receive it after OK.
void CStemPropDlg::OnResetDefaults() {
  if (m_nCurrent < 0 || m_Tabs[m_nCurrent].kind == kBeam) return;
  const int kind = m_Tabs[m_nCurrent].kind;
  m_Defaults[kind] = kBuiltIn[kind];
}

void CStemPropDlg::accept() {
  StoreCurrent();
  for (int i = 0; i < m_nTabs; ++i) {
    const Tab& t = m_Tabs[i];
    if (t.kind == kBeam) continue;
    // Reverses the unpacking in LoadFromStem: an accent of 130 marked "don't use" becomes 30 with
    // the top bit added, 0x9E.
    const uint8_t byte = static_cast<uint8_t>(((t.value - Offset(t.kind)) & 0x7F) | (t.dontUse ? 0x80 : 0));
    // Takes precedence over an earlier "Reset defaults" for the same kind, as it is written later.
    if (t.future) m_Defaults[t.kind] = byte;
    m_Settings[t.kind] = byte;
    m_bApplyAll[t.kind] = t.applyToAll;
  }
  m_nBeamSide = right_->isChecked() ? 1 : 0;
  QDialog::accept();
}

void CStemPropDlg::WriteToStem(uint8_t* stem) const {
  // The four bytes lie next to each other in the order of the kinds. Kinds without a tab are
  // written back just as LoadFromStem read them, provided it is the same stem.
  std::memcpy(stem + stem::kStaccatoPlayback, m_Settings, 4);
  if (!m_bBeam) return;
  const int left = stem[stem::kBeamLines] >> 4, right = stem[stem::kBeamLines] & 0x0F;
  const int larger = std::max(left, right), smaller = std::min(left, right);
  // The counts are read from the target record and only change places, so writing twice gives the
  // same result. With 0x12 and left chosen, the byte becomes 0x21.
  stem[stem::kBeamLines] = static_cast<uint8_t>(m_nBeamSide == 0 ? (larger << 4 | smaller) : (smaller << 4 | larger));
}

// Does not check whether the stem carries the articulation, and leaves the beam side alone, since
// that belongs to the one edited stem.
void CStemPropDlg::ApplyToStem(uint8_t* stem) const {
  for (int kind = 0; kind < 4; ++kind)
    if (m_bApplyAll[kind]) stem[stem::kStaccatoPlayback + static_cast<size_t>(kind)] = m_Settings[kind];
}

bool CStemPropDlg::HasApplyToAll() const {
  for (int i = 0; i < m_nTabs; ++i)
    if (m_Tabs[i].applyToAll) return true;
  return false;
}

StemPropertiesRun::StemPropertiesRun() = default;
StemPropertiesRun::~StemPropertiesRun() = default;

// A new dialog replaces that of the previous run. After Cancel, or when the stem gives no tabs,
// none is kept, so a following ApplyStemValues changes nothing and returns 0.
bool StemPropertiesRun::RunStemDialog(uint8_t* stem, bool* applyToAll) {
  if (!stem) return false;
  dialog_ = std::make_unique<CStemPropDlg>();
  dialog_->LoadFromStem(stem);
  if (dialog_->TabCount() == 0 || RunModal(*dialog_) != QDialog::Accepted) {
    dialog_.reset();
    return false;
  }
  // The defaults of future files change with OK only.
  std::copy_n(dialog_->m_Defaults, 4, theScoreDocumentSettings.articulationValues);
  dialog_->WriteToStem(stem);
  if (applyToAll) *applyToAll = dialog_->HasApplyToAll();
  return true;
}

// Writes the kept values into the clicked stem and, if asked and at least one kind is marked, the
// marked kinds into the other stems.
int StemPropertiesRun::ApplyStemValues(CScoreEngine& engine, int stemOffset, bool applyToAll) {
  if (!dialog_) return 0;
  uint8_t* clicked = engine.RecordAt(0, stemOffset);
  if (!clicked) return 0;
  dialog_->WriteToStem(clicked);
  int changed = 1;
  if (applyToAll && dialog_->HasApplyToAll()) {
    ScoreHeader* h = engine.Header();
    // The walk moves row 0 through the staves, so its position is guarded for the caller.
    RowGuard keep(h, 0);
    WalkRowStaves(h, true, [&](int) {
      ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
        // The clicked stem has its full set of values already and is in the count. The comparison
        // by address holds because nothing is inserted or removed during the walk.
        if (TagIs(rec, "stem") && rec != clicked) {
          dialog_->ApplyToStem(rec);
          // Counts each stem visited, even if its bytes already had these values.
          ++changed;
        }
        return true;
      });
      return false;
    });
  }
  return changed;
}
