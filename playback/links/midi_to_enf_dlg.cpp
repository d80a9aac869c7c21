/*
 * Lets the user choose how MIDI is turned into ENF: voices, page layout and the grids for note
 * starts and lengths, kept as integer members beside the controls. Each show event runs
 * OnInitDialog for the starting values; clicks then go through handlers that update members and
 * dependent controls, and accept reads the controls once more before closing. Choose drives the
 * same handlers from a given set of choices. The connected signals come from user actions only, so
 * code that sets a control has to call the matching handler itself.
 */
#include "playback/links/midi_to_enf_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/resources.h"

namespace {
// String ids for the label beside the duration box, one for each quantise mode.
constexpr unsigned kNoteOffText = 24617, kNoteDurationText = 24618;
// A position here is the row in both grid boxes and the number kept in noteOnIndex and
// durationIndex, so reordering changes what those members mean. MoveOther also relies on
// neighbours, stepping one row between a plain value and a triplet: 1/16 is 6, 1/16 Triplet is 7.
const char* const kGridTexts[10] = {"1/128", "1/1", "1/2", "1/4", "1/8", "1/8 Triplet", "1/16", "1/16 Triplet",
                                    "1/32", "1/32 Triplet"};
constexpr int kDefaultGrid = 6;
}  // namespace

CMidiToEnfDlg::CMidiToEnfDlg(QWidget* parent) : CMidiDialog(parent, QStringLiteral("MIDI To ENF")) {
  smooth_ = WithId(new QCheckBox(QStringLiteral("Smooth &Voices"), this), kSmoothVoicesId);
  byChannel_ = WithId(new QCheckBox(QStringLiteral("By MIDI &Channel"), this), kByChannelId);
  tuplets_ = WithId(new QCheckBox(QStringLiteral("Interpret &Tuplets"), this), kTupletsId);
  // Hidden but still in use: the box mirrors interpretTuplets, and DoDataExchange reads the member
  // back from it. Code that changes the member has to set the box as well, or OK brings the old
  // value back.
  tuplets_->setVisible(false);
  tuplets_->setEnabled(false);
  divide_ = WithId(new QCheckBox(QStringLiteral("Divide by &Beats"), this), kDivideByBeatsId);
  none_ = WithId(new QCheckBox(QStringLiteral("&None"), this), kNoneId);
  noteOn_ = WithId(new QComboBox(this), kNoteOnGridId);
  duration_ = WithId(new QComboBox(this), kDurationGridId);
  for (QComboBox* box : {noteOn_, duration_})
    for (const char* text : kGridTexts) box->addItem(QString::fromLatin1(text));
  voices_ = WithId(new QComboBox(this), kMaxVoicesId);
  for (int i = 1; i <= 4; ++i) voices_->addItem(QString::number(i));
  noteOffMode_ = WithId(new QRadioButton(QStringLiteral("NoteOn / Note&Off"), this), kNoteOffModeId);
  durationMode_ = WithId(new QRadioButton(QStringLiteral("NoteOn / Note&Duration"), this), kNoteDurationModeId);
  shorten_ = WithId(new QRadioButton(QStringLiteral("S&horten"), this), kShortenId);
  lengthen_ = WithId(new QRadioButton(QStringLiteral("&Lengthen"), this), kLengthenId);
  justify_ = WithId(new QRadioButton(QStringLiteral("&Justify"), this), kJustifyId);
  measures_ = WithId(new QComboBox(this), kMeasuresPerSystemId);
  measures_->addItem(QStringLiteral("Auto"));
  for (int i = 1; i <= 6; ++i) measures_->addItem(QString::number(i));
  // Stays empty until OnInitDialog, because its rows depend on maxSystemsPerPage.
  systems_ = WithId(new QComboBox(this), kSystemsPerPageId);
  noteOnLabel_ = WithId(new QLabel(QStringLiteral("NoteOn"), this), kNoteOnLabelId);
  durationLabel_ = WithId(new QLabel(LoadResString(kNoteOffText), this), kDurationLabelId);
  noteOnLabel_->setBuddy(noteOn_);
  durationLabel_->setBuddy(duration_);

  // Two groups keep the mode and the adjustment independent. Without them the five radio buttons,
  // which end up in one group box, would form a single exclusive set.
  auto* modes = new QButtonGroup(this);
  modes->addButton(noteOffMode_, 0);
  modes->addButton(durationMode_, 1);
  auto* adjust = new QButtonGroup(this);
  adjust->addButton(shorten_, 0);
  adjust->addButton(lengthen_, 1);
  adjust->addButton(justify_, 2);

  auto* quantise = new QGroupBox(QStringLiteral("Quantize"), this);
  // Adding a widget to this layout moves it into the group box, although it was created with the
  // dialog as parent.
  auto* q = new QGridLayout(quantise);
  q->addWidget(none_, 0, 0);
  q->addWidget(noteOnLabel_, 1, 0);
  q->addWidget(noteOn_, 1, 1);
  q->addWidget(durationLabel_, 2, 0);
  q->addWidget(duration_, 2, 1);
  q->addWidget(noteOffMode_, 3, 0, 1, 2);
  q->addWidget(durationMode_, 4, 0, 1, 2);
  q->addWidget(shorten_, 5, 0);
  q->addWidget(lengthen_, 5, 1);
  q->addWidget(justify_, 6, 0);
  q->addWidget(tuplets_, 6, 1);

  auto* grid = new QGridLayout(this);
  grid->addWidget(smooth_, 0, 0);
  grid->addWidget(byChannel_, 1, 0);
  grid->addWidget(divide_, 2, 0);
  const std::pair<const char*, QComboBox*> labelled[] = {
      {"Maximum voices", voices_}, {"Measures per S&ystem", measures_}, {"Systems per &Page", systems_}};
  int row = 3;
  for (const auto& [text, box] : labelled) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setBuddy(box);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row++, 1);
  }
  grid->addWidget(quantise, 0, 2, 6, 1);
  grid->addWidget(MakeOkCancel(Qt::Horizontal), 6, 0, 1, 3);

  connect(none_, &QCheckBox::clicked, this, [this] { OnQuantizeNone(); });
  connect(modes, &QButtonGroup::idClicked, this, [this](int) { OnQuantizeModeRange(); });
  connect(adjust, &QButtonGroup::idClicked, this, [this](int) { OnDurationAdjustRange(); });
  connect(noteOn_, &QComboBox::activated, this, [this](int) { OnSelchangeNoteOnQuantize(); });
  connect(duration_, &QComboBox::activated, this, [this](int) { OnSelchangeDurationQuantize(); });
}

// The inputs smoothVoices, divideByBeats, singleTrack, voiceCount and maxSystemsPerPage have to be
// set before the dialog is shown. Grids, mode, adjustment, None and the layout boxes restart from
// fixed values each time.
void CMidiToEnfDlg::OnInitDialog() {
  noteOnIndex = durationIndex = kDefaultGrid;
  noteOn_->setCurrentIndex(kDefaultGrid);
  duration_->setCurrentIndex(kDefaultGrid);
  interpretTuplets = 0;
  tuplets_->setChecked(false);
  tuplets_->setEnabled(false);
  quantiseMode = 0;
  noteOffMode_->setChecked(true);
  OnQuantizeModeRange();
  durationAdjustment = 2;
  justify_->setChecked(true);
  smooth_->setChecked(smoothVoices != 0);
  divide_->setChecked(divideByBeats != 0);
  // Non-zero singleTrack ticks the box and lets the user change it; zero clears and greys it.
  byChannel = singleTrack ? 1 : 0;
  byChannel_->setChecked(byChannel != 0);
  byChannel_->setEnabled(singleTrack != 0);
  // Counts outside 1 to 4 fall back to 2. Rows start at zero, so 3 voices select row 2, and a
  // count of 0 ends up as 2 voices in row 1.
  const int voices = voiceCount >= 1 && voiceCount <= 4 ? voiceCount : 2;
  maxVoicesIndex = voices - 1;
  voices_->setCurrentIndex(maxVoicesIndex);
  noQuantisation = 0;
  none_->setChecked(false);
  // Reads the box just cleared, enables the grid controls and ends in OnQuantizeModeRange, which
  // greys the adjustment buttons again because the mode is NoteOn / NoteOff.
  OnQuantizeNone();
  measuresPerSystemIndex = systemsPerPageIndex = 0;
  measures_->setCurrentIndex(0);
  // Rows from an earlier show are dropped, or the list would grow each time. A maximum of 3 gives
  // Auto, 1, 2 and 3; zero gives Auto alone.
  systems_->clear();
  systems_->addItem(QStringLiteral("Auto"));
  for (int i = 1; i <= maxSystemsPerPage; ++i) systems_->addItem(QString::asprintf("%d", i));
  systems_->setCurrentIndex(0);
  if (IsTripletIndex(noteOnIndex)) {
    interpretTuplets = 1;
    tuplets_->setChecked(true);
  }
}

// Switches the adjustment buttons along with the rest, whatever the quantise mode, so
// OnQuantizeNone calls OnQuantizeModeRange afterwards to grey them where the mode has no use for
// them.
void CMidiToEnfDlg::ApplyNone() {
  const bool enabled = noQuantisation == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{noteOffMode_, durationMode_, shorten_, lengthen_, justify_, noteOn_,
                                                    duration_, durationLabel_, noteOnLabel_})
    w->setEnabled(enabled);
  tuplets_->setChecked(interpretTuplets != 0);
}

void CMidiToEnfDlg::OnQuantizeNone() {
  noQuantisation = none_->isChecked() ? 1 : 0;
  ApplyNone();
  // Both grids are overwritten either way: None selects row 0, and turning it off selects 1/16,
  // not the grids chosen earlier.
  const int index = noQuantisation ? 0 : kDefaultGrid;
  noteOnIndex = durationIndex = index;
  noteOn_->setCurrentIndex(index);
  duration_->setCurrentIndex(index);
  if (!noQuantisation) OnQuantizeModeRange();
}

void CMidiToEnfDlg::OnQuantizeModeRange() {
  quantiseMode = noteOffMode_->isChecked() ? 0 : 1;
  // The adjustment applies to durations only, so it needs NoteOn / NoteDuration mode and None
  // switched off.
  const bool enabled = quantiseMode == 1 && noQuantisation == 0;
  for (QRadioButton* b : {shorten_, lengthen_, justify_}) b->setEnabled(enabled);
  durationLabel_->setText(LoadResString(quantiseMode == 0 ? kNoteOffText : kNoteDurationText));
}

void CMidiToEnfDlg::OnDurationAdjustRange() {
  durationAdjustment = shorten_->isChecked() ? 0 : lengthen_->isChecked() ? 1 : 2;
}

// The box the user changed leads the first pass. Note-on set to 1/8 (4) with duration 1/16 (6)
// pulls the duration down to 4, and the second pass finds nothing to move. The user's own choice
// can move too: note-on 1/16 Triplet (7) with duration 1/4 (3) first gives duration 4, still of
// the other kind, so the next pass takes note-on back to 6.
void CMidiToEnfDlg::MoveOther(bool fromNoteOn) {
  // Each move runs the other box's change in turn until nothing moves; the kinds then agree and
  // the duration index is never above the note-on index.
  for (int guard = 0; guard < 20; ++guard) {
    const bool onTriplet = IsTripletIndex(noteOnIndex), durationTriplet = IsTripletIndex(durationIndex);
    int n = noteOnIndex, d = durationIndex;
    if (fromNoteOn) {
      if (onTriplet != durationTriplet) d = std::min(noteOnIndex, durationIndex + (onTriplet ? 1 : -1));
      else if (d > n) d = n;
    } else {
      if (onTriplet != durationTriplet) n = std::max(durationIndex, noteOnIndex + (durationTriplet ? 1 : -1));
      else if (n < d) n = d;
    }
    // The one-row steps must stay within the ten rows of the boxes.
    d = std::clamp(d, 0, 9);
    n = std::clamp(n, 0, 9);
    if (n == noteOnIndex && d == durationIndex) return;
    noteOnIndex = n;
    durationIndex = d;
    noteOn_->setCurrentIndex(n);
    duration_->setCurrentIndex(d);
    // The box just adjusted leads the next pass, and the tuplet flag follows the kind of its new
    // value.
    fromNoteOn = !fromNoteOn;
    interpretTuplets = IsTripletIndex(fromNoteOn ? noteOnIndex : durationIndex) ? 1 : 0;
    tuplets_->setChecked(interpretTuplets != 0);
  }
}

void CMidiToEnfDlg::OnSelchangeNoteOnQuantize() {
  noteOnIndex = noteOn_->currentIndex();
  // Row 0 as note-on grid is treated as ticking None. OnQuantizeNone sets both grids itself, which
  // leaves nothing for MoveOther to do.
  if (noteOnIndex == 0) {
    none_->setChecked(true);
    OnQuantizeNone();
    return;
  }
  interpretTuplets = IsTripletIndex(noteOnIndex) ? 1 : 0;
  tuplets_->setChecked(interpretTuplets != 0);
  MoveOther(true);
}

void CMidiToEnfDlg::OnSelchangeDurationQuantize() {
  durationIndex = duration_->currentIndex();
  if (noteOnIndex == 0) {
    none_->setChecked(true);
    OnQuantizeNone();
    return;
  }
  interpretTuplets = IsTripletIndex(durationIndex) ? 1 : 0;
  tuplets_->setChecked(interpretTuplets != 0);
  // Here the duration leads: 1/32 (8) with note-on 1/16 (6) raises note-on to 8.
  MoveOther(false);
}

// The combo boxes are stored as rows, not values: maxVoicesIndex 2 means 3 voices, but
// measuresPerSystemIndex 2 means 2 measures, since row 0 is Auto there.
void CMidiToEnfDlg::DoDataExchange() {
  smoothVoices = smooth_->isChecked() ? 1 : 0;
  byChannel = byChannel_->isChecked() ? 1 : 0;
  interpretTuplets = tuplets_->isChecked() ? 1 : 0;
  divideByBeats = divide_->isChecked() ? 1 : 0;
  noQuantisation = none_->isChecked() ? 1 : 0;
  noteOnIndex = noteOn_->currentIndex();
  durationIndex = duration_->currentIndex();
  maxVoicesIndex = voices_->currentIndex();
  quantiseMode = noteOffMode_->isChecked() ? 0 : 1;
  OnDurationAdjustRange();
  measuresPerSystemIndex = measures_->currentIndex();
  systemsPerPageIndex = systems_->currentIndex();
}

void CMidiToEnfDlg::accept() {
  DoDataExchange();
  CMidiDialog::accept();
}

void CMidiToEnfDlg::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

// A negative or out-of-range choice leaves its control alone, and so does a greyed check box,
// mode, adjustment or grid control. Showing the dialog afterwards runs OnInitDialog again and
// resets what was chosen here.
void CMidiToEnfDlg::Choose(const MidiToEnfChoices& c) {
  if (!isVisible()) InitDialog();
  auto check = [](QCheckBox* box, int value) {
    if (value >= 0 && box->isEnabled()) box->setChecked(value != 0);
  };
  check(smooth_, c.smooth);
  check(divide_, c.beats);
  check(byChannel_, c.byChannel);
  if (c.voices >= 1 && c.voices <= 4) voices_->setCurrentIndex(c.voices - 1);
  // None goes before the mode and the grids because it decides whether they are enabled; with None
  // on, the blocks for mode, adjustment and grids are skipped.
  if (c.none >= 0) {
    none_->setChecked(c.none != 0);
    OnQuantizeNone();
  }
  if (c.mode >= 0 && noteOffMode_->isEnabled()) {
    (c.mode ? durationMode_ : noteOffMode_)->setChecked(true);
    OnQuantizeModeRange();
  }
  // Comes after the mode, since these buttons are enabled only in NoteOn / NoteDuration mode.
  if (c.adjust >= 0 && c.adjust <= 2 && shorten_->isEnabled()) {
    (c.adjust == 0 ? shorten_ : c.adjust == 1 ? lengthen_ : justify_)->setChecked(true);
    OnDurationAdjustRange();
  }
  if (c.noteOn >= 0 && c.noteOn <= 9 && noteOn_->isEnabled()) {
    noteOn_->setCurrentIndex(c.noteOn);
    OnSelchangeNoteOnQuantize();
  }
  // Applied last, the duration wins a conflict: note-on 4 and duration 8 leave both at 8. A
  // note-on choice of 0 has turned None on by now, which greys this box and skips the duration.
  if (c.duration >= 0 && c.duration <= 9 && duration_->isEnabled()) {
    duration_->setCurrentIndex(c.duration);
    OnSelchangeDurationQuantize();
  }
  if (c.measuresPerSystem >= 0 && c.measuresPerSystem < measures_->count()) measures_->setCurrentIndex(c.measuresPerSystem);
  if (c.systemsPerPage >= 0 && c.systemsPerPage < systems_->count()) systems_->setCurrentIndex(c.systemsPerPage);
}
