/*
 * Builds the dialogs for the metronome, special pasting, program changes, velocity and duration,
 * and track properties. They share one path: the constructor makes and connects the controls, the
 * caller sets the public fields, OnInitDialog loads them into the controls, and accept reads them
 * back before CMidiDialog::accept closes the dialog. Several handlers also write the public fields
 * while the dialog is still open, so the fields stand for a choice only after OK. The edit rules
 * are children of their line edits and are deleted with them.
 */
#include "midi_views/widgets/midi_edit_dlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <tuple>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_time.h"
#include "midi_views/widgets/midi_pickers.h"

namespace {

QHBoxLayout* EditDialogRow(std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch();
  return row;
}

MidiArrowPair* ArrowsBeside(QWidget* parent, int id, const QLineEdit* beside) {
  auto* arrows = WithId(new MidiArrowPair(parent), id);
  arrows->setFixedHeight(beside->sizeHint().height());
  return arrows;
}

}  // namespace

// ---- METRONOME SETTINGS ----

CMetronomeSettingsDlg::CMetronomeSettingsDlg(QWidget* parent)
    : CMidiDialog(parent, QStringLiteral("METRONOME SETTINGS")) {
  metronome_ = WithId(new QCheckBox(QStringLiteral("Metronome On"), this), kMetronomeOnId);
  step_ = WithId(new QCheckBox(QStringLiteral("Step On"), this), kStepOnId);
  // Hidden, but still loaded from stepOn and read back by accept, so the setting passes through
  // the dialog unless the user turns the metronome on.
  step_->hide();
  synchro_ = WithId(new QCheckBox(QStringLiteral("Synchro On"), this), kSynchroOnId);
  port_ = WithId(new CMidiDeviceCombo(this), kPortId);
  channel_ = WithId(new QComboBox(this), kChannelId);
  for (int c = 1; c <= 16; ++c) channel_->addItem(QString::number(c), c - 1);
  primary_ = WithId(new QCheckBox(QStringLiteral("On"), this), kPrimaryOnId);
  secondary_ = WithId(new QCheckBox(QStringLiteral("On"), this), kSecondaryOnId);
  primaryPitch_ = WithId(new CPitchCombo(this), kPrimaryPitchId);
  secondaryPitch_ = WithId(new CPitchCombo(this), kSecondaryPitchId);

  // Volumes and lead-in: digits only, 0 to 127, never empty.
  auto number = [this](int editId, int arrowsId, int* value) {
    auto* edit = WithId(new QLineEdit(this), editId);
    edit->setMaximumWidth(50);
    NumberField field{new MidiEditRules(edit, [](const QString& t) { return ParseFieldNumber(t, 0, 127).has_value(); }),
                      value};
    MidiArrowPair* arrows = ArrowsBeside(this, arrowsId, edit);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, value] {
      if (const std::optional<int> v = ParseFieldNumber(edit->text(), 0, 127)) *value = *v;
    });
    return std::make_pair(field, arrows);
  };
  MidiArrowPair* leadInArrows = nullptr;
  MidiArrowPair* primaryArrows = nullptr;
  MidiArrowPair* secondaryArrows = nullptr;
  std::tie(leadInField_, leadInArrows) = number(kLeadInId, kLeadInArrowsId, &leadIn);
  std::tie(primaryField_, primaryArrows) = number(kPrimaryVolumeId, kPrimaryArrowsId, &primaryVolume);
  std::tie(secondaryField_, secondaryArrows) = number(kSecondaryVolumeId, kSecondaryArrowsId, &secondaryVolume);
  leadInArrows->pressed = [this](int code) { Arrow(leadInField_, code); };
  primaryArrows->pressed = [this](int code) { Arrow(primaryField_, code); };
  secondaryArrows->pressed = [this](int code) { Arrow(secondaryField_, code); };

  auto* grid = new QGridLayout;
  grid->addLayout(EditDialogRow({metronome_, step_, synchro_}), 0, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("MIDI Port"), this), 1, 0);
  grid->addWidget(port_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("MIDI Channel"), this), 2, 0);
  grid->addWidget(channel_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Lead-in meas.:"), this), 3, 0);
  grid->addLayout(EditDialogRow({leadInField_.rules->Edit(), leadInArrows}), 3, 1);
  auto beat = [this](const char* title, QCheckBox* on, CPitchCombo* pitch, const NumberField& volume, QWidget* arrows) {
    auto* box = new QGroupBox(QString::fromLatin1(title), this);
    auto* g = new QGridLayout(box);
    g->addWidget(on, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Pitch"), box), 1, 0);
    g->addWidget(pitch, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Volume:"), box), 2, 0);
    g->addLayout(EditDialogRow({volume.rules->Edit(), arrows}), 2, 1);
    return box;
  };
  grid->addWidget(beat("Primary Beat", primary_, primaryPitch_, primaryField_, primaryArrows), 4, 0, 1, 2);
  grid->addWidget(beat("Secondary Beat", secondary_, secondaryPitch_, secondaryField_, secondaryArrows), 5, 0, 1, 2);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(MakeOkCancel(Qt::Vertical), 0, Qt::AlignTop);

  // clicked answers the user only, so unchecking the other box here does not call its handler in
  // return. Metronome and Step exclude each other, yet both may be off.
  connect(metronome_, &QCheckBox::clicked, this, [this](bool on) {
    if (on) step_->setChecked(false);
  });
  connect(step_, &QCheckBox::clicked, this, [this](bool on) {
    if (on) metronome_->setChecked(false);
  });
  // Synchro goes with a lead-in of 0; in return Arrow unchecks Synchro once it steps the lead-in
  // to another number.
  connect(synchro_, &QCheckBox::clicked, this, [this](bool on) {
    if (!on) return;
    leadIn = 0;
    Show(leadInField_);
  });
  connect(port_, &QComboBox::activated, this, [this](int) {
    port = port_->GetSelectedDevice();
    FillPitches();
  });
  connect(channel_, &QComboBox::activated, this, [this](int) {
    channel = channel_->currentData().toInt();
    FillPitches();
  });
  connect(primaryPitch_, &QComboBox::activated, this, [this](int i) { primaryPitch = i; });
  connect(secondaryPitch_, &QComboBox::activated, this, [this](int i) { secondaryPitch = i; });
}

void CMetronomeSettingsDlg::OnInitDialog() {
  metronome_->setChecked(metronomeOn);
  step_->setChecked(stepOn);
  synchro_->setChecked(synchroOn);
  primary_->setChecked(primaryOn);
  secondary_->setChecked(secondaryOn);
  port_->Create(port, false, false);
  port_->SelectDevice(port);
  channel_->setCurrentIndex(std::clamp(channel, 0, 15));
  for (NumberField* f : {&leadInField_, &primaryField_, &secondaryField_}) Show(*f);
  FillPitches();
}

// Both lists depend on the port and channel together, numbered as one: port 1 and channel 9 give
// 25. The pitch fields hold list rows, so the same rows are selected again after refilling.
void CMetronomeSettingsDlg::FillPitches() {
  const int portChannel = port * 16 + std::clamp(channel, 0, 15);
  primaryPitch_->FillForChannel(portChannel);
  secondaryPitch_->FillForChannel(portChannel);
  primaryPitch_->setCurrentIndex(primaryPitch);
  secondaryPitch_->setCurrentIndex(secondaryPitch);
}

// Limits what is shown and leaves the field as it is: 200 appears as 127 and becomes 127 when the
// text is read back.
void CMetronomeSettingsDlg::Show(NumberField& field) {
  field.rules->Show(QString::asprintf("%u", unsigned(std::clamp(*field.value, 0, 127))));
}

// Steps by one and stops at the ends instead of wrapping, so up from 127 stays at 127.
void CMetronomeSettingsDlg::Arrow(NumberField& field, int code) {
  *field.value = std::clamp(*field.value + (code == 0 ? 1 : -1), 0, 127);
  Show(field);
  if (&field == &leadInField_ && leadIn != 0) synchro_->setChecked(false);
}

void CMetronomeSettingsDlg::accept() {
  port = port_->GetSelectedDevice();
  if (primaryPitch_->currentIndex() >= 0) primaryPitch = primaryPitch_->currentIndex();
  if (secondaryPitch_->currentIndex() >= 0) secondaryPitch = secondaryPitch_->currentIndex();
  metronomeOn = metronome_->isChecked();
  stepOn = step_->isChecked();
  synchroOn = synchro_->isChecked();
  primaryOn = primary_->isChecked();
  secondaryOn = secondary_->isChecked();
  // Reads the texts once more, so a number still being typed counts even if its field has not been
  // left.
  for (NumberField* f : {&leadInField_, &primaryField_, &secondaryField_})
    if (const std::optional<int> v = ParseFieldNumber(f->rules->Edit()->text(), 0, 127)) *f->value = *v;
  channel = channel_->currentIndex() < 0 ? channel : channel_->currentData().toInt();
  CMidiDialog::accept();
}

// ---- PASTE SPECIAL ----

CPasteSpecialDlg::CPasteSpecialDlg(MidiDocumentCore& doc, QWidget* parent)
    : CMidiDialog(parent, QStringLiteral("PASTE SPECIAL")), doc_(doc) {
  const char* modeTexts[4] = {"Create New Track and Paste", "Add to existing events", "Replace existing events",
                              "Move to make room"};
  const int modeIds[4] = {kNewTrackId, kAddId, kReplaceId, kMakeRoomId};
  auto* modeBox = new QGroupBox(this);
  auto* modeLayout = new QVBoxLayout(modeBox);
  auto* modeGroup = new QButtonGroup(this);
  // The button's index is the value of pasteMode, so the texts, ids and modes_ have to stay in the
  // same order.
  for (int i = 0; i < 4; ++i) {
    modes_[i] = WithId(new QRadioButton(QString::fromLatin1(modeTexts[i]), modeBox), modeIds[i]);
    modeGroup->addButton(modes_[i], i);
    modeLayout->addWidget(modes_[i]);
  }
  auto* trackBox = new QGroupBox(this);
  auto* trackLayout = new QGridLayout(trackBox);
  auto* trackGroup = new QButtonGroup(this);
  trackModes_[0] = WithId(new QRadioButton(QStringLiteral("Start fromtrack:"), trackBox), kStartFromTrackId);
  trackModes_[1] = WithId(new QRadioButton(QStringLiteral("All to track:"), trackBox), kAllToTrackId);
  trackGroup->addButton(trackModes_[0], 0);
  trackGroup->addButton(trackModes_[1], 1);
  tracks_ = WithId(new QComboBox(trackBox), kTrackId);
  trackLayout->addWidget(trackModes_[0], 0, 0);
  trackLayout->addWidget(trackModes_[1], 1, 0);
  trackLayout->addWidget(tracks_, 0, 1, 2, 1);

  auto* repeatBox = new QGroupBox(QStringLiteral("Repetitions:"), this);
  auto* repetitionsEdit = WithId(new QLineEdit(repeatBox), kRepetitionsId);
  repetitionsEdit->setMaximumWidth(50);
  // Digits, not all of them zeros, at most the largest count.
  repetitionsRules_ = new MidiEditRules(repetitionsEdit, [](const QString& t) {
    // An empty text is no number and "0" lies below 1, so both are refused; "05" passes as 5.
    return ParseFieldNumber(t, 1, kMaxRepetitions).has_value();
  });
  MidiArrowPair* repeatArrows = ArrowsBeside(repeatBox, kRepetitionsArrowsId, repetitionsEdit);
  auto* repeatLayout = new QHBoxLayout(repeatBox);
  repeatLayout->addWidget(repetitionsEdit);
  repeatLayout->addWidget(repeatArrows);
  repeatLayout->addStretch();

  auto* timeBox = new QGroupBox(QStringLiteral("Start from time:"), this);
  auto* timeEdit = WithId(new QLineEdit(timeBox), kTimeId);
  timeRules_ = new MidiEditRules(timeEdit, [](const QString& t) { return ParseFieldTime(t) != kBadFieldTime; });
  MidiArrowPair* timeArrows = ArrowsBeside(timeBox, kTimeArrowsId, timeEdit);
  auto* timeLayout = new QHBoxLayout(timeBox);
  timeLayout->addWidget(timeEdit);
  timeLayout->addWidget(timeArrows);

  auto* grid = new QGridLayout(this);
  grid->addWidget(modeBox, 0, 0, 2, 1);
  grid->addWidget(trackBox, 0, 1);
  auto* lower = new QHBoxLayout;
  lower->addWidget(repeatBox);
  lower->addWidget(timeBox);
  grid->addLayout(lower, 1, 1);
  grid->addWidget(MakeOkCancel(Qt::Vertical), 0, 2, 2, 1, Qt::AlignTop);

  // Starts from the typed number, or from the last count if the text does not read as one. The
  // result stops at both ends: down from 1 stays 1.
  repeatArrows->pressed = [this](int code) {
    const int now = ParseFieldNumber(repetitionsRules_->Edit()->text(), 1, kMaxRepetitions).value_or(repetitions);
    repetitions = std::clamp(now + (code == 0 ? 1 : -1), 1, kMaxRepetitions);
    repetitionsRules_->Show(QString::number(repetitions));
  };
  timeArrows->pressed = [this](int code) { OnTimeArrow(code); };
  connect(timeEdit, &QLineEdit::editingFinished, this, [this] { LeaveTime(); });
}

void CPasteSpecialDlg::OnInitDialog() {
  const CMidiSequence& song = doc_.sequence;
  // A negative index ends the walk, and 127 is kept out as well. Each item carries its track index
  // as data, since its row says nothing about it once the list is sorted.
  for (int n = song.GetFirstTrackIndex(); n >= 0 && n < 127; n = song.GetNextTrackIndex(n))
    tracks_->addItem(QString::fromStdString(song.GetTrack(n)->GetName(CMidiTrack::kNameNumber | CMidiTrack::kNameText)), n);
  tracks_->model()->sort(0);  // the list is sorted by its texts
  // Sorting moves the data along with the texts, so the track is found by its data. A track that
  // is not listed gives -1, nothing is selected, and accept then keeps the field as it was.
  tracks_->setCurrentIndex(tracks_->findData(track));
  modes_[std::clamp(pasteMode, 0, 3)]->setChecked(true);
  trackModes_[trackMode ? 1 : 0]->setChecked(true);
  repetitionsRules_->Show(QString::number(repetitions));
  timeRules_->Show(QString::fromStdString(startTime));
}

// Rewrites the time snapped and in the display format. A text that reads as no time stays as it
// is, without a beep.
void CPasteSpecialDlg::LeaveTime() {
  const int32_t t = ParseFieldTime(timeRules_->Edit()->text());
  if (t == kBadFieldTime) return;
  timeRules_->Show(FieldTimeText(doc_.SnapToGrid(t)));
}

void CPasteSpecialDlg::OnTimeArrow(int code) {
  const int32_t t = ParseFieldTime(timeRules_->Edit()->text());
  if (t == kBadFieldTime) return;
  // 64 bits keep the sum from overflowing near the largest time. The upper limit is INT_MAX - 1
  // because INT_MAX itself marks a text that is no time. A step of 120 down from 100 gives -20,
  // which becomes 0 before snapping.
  const int64_t moved = int64_t{t} + (code == 0 ? doc_.snapStep : -int64_t{doc_.snapStep});
  timeRules_->Show(FieldTimeText(doc_.SnapToGrid(static_cast<int32_t>(std::clamp<int64_t>(moved, 0, INT_MAX - 1)))));
}

void CPasteSpecialDlg::accept() {
  if (timeRules_->Edit()->hasFocus()) LeaveTime();
  if (tracks_->currentIndex() >= 0) track = tracks_->currentData().toInt();
  for (int i = 0; i < 4; ++i)
    if (modes_[i]->isChecked()) pasteMode = i;
  trackMode = trackModes_[1]->isChecked() ? 1 : 0;
  repetitions = ParseFieldNumber(repetitionsRules_->Edit()->text(), 1, kMaxRepetitions).value_or(repetitions);
  startTime = timeRules_->Edit()->text().left(40).toStdString();
  CMidiDialog::accept();
}

// ---- Program Change ----

CProgramChangeDlg::CProgramChangeDlg(MidiDocumentCore* doc, QWidget* parent)
    : CMidiDialog(parent, QStringLiteral("Program Change")), doc_(doc) {
  programs_ = WithId(new CProgramCombo(this), kInstrumentId);
  programs_->setMaxVisibleItems(20);
  voices_ = WithId(new CChanComboBox(this), kVoiceId);
  time_ = WithId(new QLineEdit(this), kTimeId);
  MidiArrowPair* arrows = ArrowsBeside(this, kTimeArrowsId, time_);
  auto* grid = new QGridLayout;
  auto* instrumentLabel = new QLabel(QStringLiteral("&Instrument:"), this);
  instrumentLabel->setBuddy(programs_);
  auto* voiceLabel = new QLabel(QStringLiteral("&Voice:"), this);
  voiceLabel->setBuddy(voices_);
  grid->addWidget(instrumentLabel, 0, 0);
  grid->addWidget(programs_, 0, 1);
  grid->addWidget(voiceLabel, 1, 0);
  grid->addWidget(voices_, 1, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("Time:"), this), 2, 0);
  grid->addLayout(EditDialogRow({time_, arrows}), 2, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(MakeOkCancel(Qt::Vertical), 0, Qt::AlignTop);
  arrows->pressed = [this](int code) { OnTimeArrow(code); };
  // The list row is the program number. Unless independent is set, the choice is also remembered
  // for the current channel, so coming back to that channel shows it again.
  connect(programs_, &QComboBox::activated, this, [this](int i) {
    program = i;
    if (!independent) working_[static_cast<size_t>(std::clamp(channel, 0, 15))] = program;
  });
  // Changes the channel first and then shows the program remembered for it: pick 5 on channel 0,
  // go to channel 1 and back, and 5 is shown again. When independent is set the program stays as
  // it is.
  connect(voices_, &QComboBox::activated, this, [this](int) {
    channel = std::max(voices_->Channel(), 0);
    if (independent) return;
    program = working_[static_cast<size_t>(std::clamp(channel, 0, 15))];
    programs_->setCurrentIndex(program);
  });
}

void CProgramChangeDlg::OnInitDialog() {
  // A separate copy takes the choices per channel, so programs stays as the caller set it; accept
  // hands back the current channel and its program, not the whole copy.
  working_ = programs;
  // Starts from the present target so that its other members keep their values. Track 127 is
  // replaced by 0 here, while FillFor below gets it unchanged.
  MidiPickerTarget target = voices_->target();
  target.document = doc_;
  target.track = track == 127 ? 0 : track;
  voices_->SetTarget(target);
  // Lists that already have entries are left alone, so a caller can fill them beforehand.
  if (voices_->count() == 0) voices_->FillChannels(1);
  voices_->SetChannel(channel);
  if (programs_->count() == 0) programs_->FillFor(track, channel);
  programs_->setCurrentIndex(std::clamp(program, 0, 127));
  // Without a document there is no end to hold to, and the limit is the largest number that still
  // counts as a time.
  songEnd_ = doc_ ? std::max(doc_->sequence.GetEndTime(), 0) : INT_MAX - 1;
  ShowTime(time);
}

void CProgramChangeDlg::ShowTime(int32_t t) { time_->setText(FieldTimeText(t)); }

void CProgramChangeDlg::OnTimeArrow(int code) {
  if (!doc_) return;
  const int32_t t = ParseFieldTime(time_->text());
  if (t == kBadFieldTime) return;
  const int64_t moved = int64_t{t} + (code == 0 ? doc_->snapStep : -int64_t{doc_->snapStep});
  const int32_t snapped = doc_->SnapUpToGrid(static_cast<int32_t>(std::clamp<int64_t>(moved, 0, INT_MAX - 1)));
  // Limited after snapping, so the song's end can be reached off the grid: with an end of 1000, a
  // snapped 1080 gives 1000.
  time = std::clamp(snapped, 0, songEnd_);
  ShowTime(time);
}

void CProgramChangeDlg::accept() {
  if (voices_->Channel() >= 0) channel = voices_->Channel();
  if (programs_->currentIndex() >= 0) program = programs_->currentIndex();
  // The time field has no edit rules, so any text can stand in it until here. One that reads as no
  // time keeps the dialog open with the beep and the cursor in the field; the channel and program
  // are already stored by then.
  const int32_t t = ParseFieldTime(time_->text());
  if (t == kBadFieldTime) {
    MidiErrorBeep();
    time_->setFocus();
    return;
  }
  time = t;
  CMidiDialog::accept();
}

// ---- Velocity and Duration ----

CVelocityDurationDlg::CVelocityDurationDlg(QWidget* parent)
    : CMidiDialog(parent, QStringLiteral("Velocity and Duration")) {
  // Empty, or digits with at least one other than 0, at most the largest percentage.
  auto check = [](const QString& t) { return t.isEmpty() || ParseFieldNumber(t, 1, kMaxPercent).has_value(); };
  auto field = [&](const char* title, int editId, int barId, int* value) {
    auto* box = new QGroupBox(QString::fromLatin1(title), this);
    auto* edit = WithId(new QLineEdit(box), editId);
    edit->setMaximumWidth(60);
    auto* bar = WithId(new QScrollBar(Qt::Horizontal, box), barId);
    bar->setRange(0, 200);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setMinimumWidth(200);
    auto* g = new QGridLayout(box);
    g->addLayout(EditDialogRow({edit, new QLabel(QStringLiteral("%"), box)}), 0, 0);
    g->addWidget(bar, 0, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("1"), box), 1, 1, Qt::AlignLeft);
    g->addWidget(new QLabel(QStringLiteral("100"), box), 1, 2, Qt::AlignCenter);
    g->addWidget(new QLabel(QStringLiteral("200"), box), 1, 3, Qt::AlignRight);
    return std::make_pair(box, Percent{new MidiEditRules(edit, check), bar, value});
  };
  auto [velocityBox, velocityField] = field("&Velocity", kVelocityId, kVelocityBarId, &velocity);
  auto [durationBox, durationField] = field("&Duration", kDurationId, kDurationBarId, &duration);
  // Copied into members because the handlers connected below keep pointers to them after the
  // constructor has returned.
  velocityField_ = velocityField;
  durationField_ = durationField;
  auto* fixed = new QLabel(QStringLiteral("Fixed:"), this);
  fixed->hide();
  const char* anchorTexts[3] = {"&Left", "&Center", "&Right"};
  const int anchorIds[3] = {kLeftId, kCenterId, kRightId};
  auto* anchorRow = new QHBoxLayout;
  anchorRow->addWidget(fixed);
  for (int i = 0; i < 3; ++i) {
    anchors_[i] = WithId(new QRadioButton(QString::fromLatin1(anchorTexts[i]), this), anchorIds[i]);
    anchors_[i]->hide();
    anchorRow->addWidget(anchors_[i]);
  }
  auto* column = new QVBoxLayout;
  column->addWidget(velocityBox);
  column->addWidget(durationBox);
  column->addLayout(anchorRow);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(column);
  layout->addWidget(MakeOkCancel(Qt::Vertical), 0, Qt::AlignTop);
  for (Percent* p : {&velocityField_, &durationField_}) {
    connect(p->bar, &QAbstractSlider::actionTriggered, this, [this, p](int action) {
      // At this signal the slider position has moved but the value has not, so the position is
      // read; ShowValue then sets both field and bar, raising a position of 0 to 1.
      if (action != QAbstractSlider::SliderNoAction) ShowValue(*p, p->bar->sliderPosition());
    });
    connect(p->rules->Edit(), &QLineEdit::editingFinished, this, [this, p] { Leave(*p); });
  }
}

void CVelocityDurationDlg::OnInitDialog() {
  for (Percent* p : {&velocityField_, &durationField_}) {
    p->bar->setRange(0, 200);
    ShowValue(*p, *p->value);
  }
  anchors_[std::clamp(anchor, 0, 2)]->setChecked(true);
}

void CVelocityDurationDlg::ShowValue(Percent& p, int value) {
  *p.value = std::max(value, 1);
  // Widened first, since setValue would cut 350 to a maximum of 200.
  if (*p.value > p.bar->maximum()) p.bar->setMaximum(*p.value);
  // Setting the value in code raises no actionTriggered, so the bar's handler is not called again.
  p.bar->setValue(*p.value);
  p.rules->Show(QString::asprintf("%d", *p.value));
}

void CVelocityDurationDlg::Leave(Percent& p) {
  const QString text = p.rules->Edit()->text();
  // Reads and shows the text again, so "007" turns into 7 and the bar follows; a number that does
  // not fit brings back the last value.
  if (!text.isEmpty() && text.front().isDigit()) {
    ShowValue(p, ParseFieldNumber(text, 0, kMaxPercent).value_or(*p.value));
    return;
  }
  p.rules->Refuse();
}

void CVelocityDurationDlg::accept() {
  for (Percent* p : {&velocityField_, &durationField_}) {
    const QString text = p->rules->Edit()->text();
    // An empty field stops OK: Leave gives the beep, the field gets the focus, and the dialog
    // stays open. If it is the duration that is empty, the velocity has already been stored.
    if (text.isEmpty()) {
      Leave(*p);
      p->rules->Edit()->setFocus();
      return;
    }
    *p->value = ParseFieldNumber(text, 1, kMaxPercent).value_or(*p->value);
  }
  for (int i = 0; i < 3; ++i)
    if (anchors_[i]->isChecked()) anchor = i;
  CMidiDialog::accept();
}

// ---- Track Properties ----

namespace {

// A decimal number with an optional sign, nothing after it, within -64..64; a lone sign may stand
// while typing.
bool TransposeText(const QString& text) {
  if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+")) return true;
  // One sign at most is taken off, and ParseFieldNumber accepts digits alone, so "+-5" is refused.
  // "-64" leaves 64 and passes, "-65" does not.
  const bool sign = text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+');
  const std::optional<int> magnitude = ParseFieldNumber(sign ? text.mid(1) : text, 0, 64);
  return magnitude.has_value();
}

// Turns any text into a number: "-12" gives -12, while an empty text, a lone sign or a text that
// TransposeText refuses gives 0.
int TransposeValue(const QString& text) {
  if (!TransposeText(text)) return 0;
  const bool minus = text.startsWith(QLatin1Char('-'));
  const bool sign = minus || text.startsWith(QLatin1Char('+'));
  const int magnitude = ParseFieldNumber(sign ? text.mid(1) : text, 0, 64).value_or(0);
  return minus ? -magnitude : magnitude;
}

}  // namespace

CTrackPropertiesDlg::CTrackPropertiesDlg(QWidget* parent) : CMidiDialog(parent, QStringLiteral("Track Properties")) {
  name_ = WithId(new QLineEdit(this), kNameId);
  new MidiEditRules(name_, nullptr);  // selects its text when entered
  auto* transposeEdit = WithId(new QLineEdit(this), kTransposeId);
  transposeEdit->setMaximumWidth(50);
  transposeRules_ = new MidiEditRules(transposeEdit, TransposeText);
  // After a refused key the cursor goes back to where it was and nothing is selected, so the next
  // key adds to the number instead of replacing it.
  transposeRules_->selectAfterRefusal = false;
  transposeLabel_ = WithId(new QLabel(QStringLiteral("&Transpose:"), this), kTransposeLabelId);
  transposeLabel_->setBuddy(transposeEdit);
  transposeArrows_ = ArrowsBeside(this, kTransposeArrowsId, transposeEdit);
  muted_ = WithId(new QCheckBox(QStringLiteral("&Muted"), this), kMutedId);
  tempo_ = WithId(new QCheckBox(QStringLiteral("T&empo"), this), kTempoId);
  // Both boxes are hidden but still carry muted and tempoTrack through the dialog, and tempo_ also
  // decides in Enable which controls work.
  muted_->hide();
  tempo_->hide();
  // The index is the action code that OnAction stores, so entry 0 stays empty and the loop starts
  // at 1.
  const char* texts[6] = {nullptr, "&New Track", "D&uplicate Track", "&Delete Track", "Piano &Roll", "Event &List"};
  const int ids[6] = {0, kNewTrackId, kDuplicateId, kDeleteId, kPianoRollId, kEventListId};
  auto* buttons = new QVBoxLayout;
  QDialogButtonBox* okCancel = MakeOkCancel(Qt::Vertical);
  buttons->addWidget(okCancel);
  for (int code = 1; code < 6; ++code) {
    actions_[code] = WithId(new QPushButton(QString::fromLatin1(texts[code]), this), ids[code]);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // the focused one; this leaves Enter to OK.
    actions_[code]->setAutoDefault(false);
    buttons->addWidget(actions_[code]);
    connect(actions_[code], &QPushButton::clicked, this, [this, code] { OnAction(code); });
  }
  buttons->addStretch();
  auto* nameLabel = new QLabel(QStringLiteral("N&ame:"), this);
  nameLabel->setBuddy(name_);
  auto* grid = new QGridLayout;
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(transposeLabel_, 1, 0);
  grid->addLayout(EditDialogRow({transposeEdit, transposeArrows_}), 1, 1);
  grid->addLayout(EditDialogRow({muted_, tempo_}), 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  name_->setMinimumWidth(220);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // A lone sign or an empty text counts as 0, so up gives 1 and down gives -1. Up from 64 only
  // beeps, and the text stays.
  transposeArrows_->pressed = [this](int code) {
    const int value = TransposeValue(transposeRules_->Edit()->text()) + (code == 0 ? 1 : -1);
    // The change rule refuses a step beyond 64 either way.
    if (value < -64 || value > 64) {
      MidiErrorBeep();
      return;
    }
    transposeRules_->Show(QString::asprintf("%d", value));
  };
  connect(tempo_, &QCheckBox::toggled, this, [this] { Enable(); });
}

void CTrackPropertiesDlg::OnInitDialog() {
  name_->setText(QString::fromStdString(name));
  transposeRules_->Show(QString::asprintf("%d", transpose));
  muted_->setChecked(muted);
  tempo_->setChecked(tempoTrack);
  // Called outright, because toggled stays silent when setChecked does not change the box, and
  // locked, track and busy have to be applied in any case.
  Enable();
}

void CTrackPropertiesDlg::Enable() {
  const bool tempoTrackNow = tempo_->isChecked();
  actions_[kPianoRoll]->setEnabled(!tempoTrackNow);
  transposeRules_->Edit()->setEnabled(!tempoTrackNow);
  transposeLabel_->setEnabled(!tempoTrackNow);
  transposeArrows_->setEnabled(!tempoTrackNow);
  actions_[kNewTrack]->setEnabled(!locked);
  // Duplicating and deleting need an unlocked track that is neither a tempo track nor track 0;
  // busy holds back deleting alone, and a new track depends only on locked.
  actions_[kDuplicate]->setEnabled(!tempoTrackNow && !locked && track != 0);
  actions_[kDelete]->setEnabled(!tempoTrackNow && !locked && track != 0 && !busy);
}

// These buttons also act as OK: the edits are stored and the dialog closes, with the code in
// action telling the caller which button it was. The code is set first, because accept ends the
// dialog.
void CTrackPropertiesDlg::OnAction(int code) {
  action = code;
  accept();
}

void CTrackPropertiesDlg::accept() {
  name = name_->text().toStdString();
  transpose = TransposeValue(transposeRules_->Edit()->text());
  muted = muted_->isChecked();
  tempoTrack = tempo_->isChecked();
  CMidiDialog::accept();
}
