/*
 * Edits the values of one note through pickers for pitch and channel and checked text fields for
 * the times and velocity. OnInitDialog loads the controls, from the note if there is one, and
 * accept parses the fields and writes the public members only when all of them read. The note
 * itself is not changed here. controlsExist_ is true from OnInitDialog until the dialog closes and
 * tells accept whether there is anything to read.
 */
#include "midi_views/widgets/note_event_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <climits>

#include "midi/model/event_columns.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/song_time.h"
#include "midi_views/widgets/midi_pickers.h"

namespace {

// Track number 127 is looked up as track 0. The result is null without a current document, so
// callers must check it.
const CMidiTrack* NoteDialogTrack(int number) {
  MidiDocumentCore* doc = CurrentMidDoc();
  return doc ? doc->sequence.GetTrack(number == 127 ? 0 : number) : nullptr;
}

}  // namespace

CNoteEventDlg::CNoteEventDlg(QWidget* parent) : CMidiDialog(parent, QStringLiteral("Note Event")) {
  velocityEdit_ = WithId(new CMidiValueEdit(this), kVelocityId);
  pitchSpin_ = WithId(new MidiArrowPair(this), kPitchSpinId);
  pitchList_ = WithId(new CPitchCombo(this), kPitchId);
  startEdit_ = WithId(new CMidiValueEdit(this), kStartId);
  durationEdit_ = WithId(new CMidiValueEdit(this), kDurationId);
  channelList_ = WithId(new CChanComboBox(this), kChannelId);
  pitchSpin_->setFixedHeight(pitchList_->sizeHint().height());
  pitchSpin_->pressed = [this](int code) { OnPitchSpin(code); };

  // These checks use the same parsers and failure values as accept, so both agree on what a valid
  // entry is. The duration passes true to ParseFieldTime in both places; change them together.
  startRules_ = new MidiEditRules(startEdit_, [](const QString& t) {
    return ParseFieldTime(t) != kBadFieldTime;
  });
  durationRules_ = new MidiEditRules(durationEdit_, [](const QString& t) {
    return ParseFieldTime(t, true) != kBadFieldTime;
  });
  velocityRules_ = new MidiEditRules(velocityEdit_, [](const QString& t) {
    return ParseVelocity(t.toLatin1().toStdString()) != 255;
  });
  for (MidiEditRules* rules : {startRules_, durationRules_, velocityRules_}) rules->selectAfterRefusal = false;

  auto* grid = new QGridLayout;
  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setBuddy(buddy);
    return l;
  };
  auto* pitchRow = new QHBoxLayout;
  pitchRow->setSpacing(0);
  pitchRow->addWidget(pitchList_, 1);
  pitchRow->addWidget(pitchSpin_);
  grid->addWidget(label("Pitch:", pitchList_), 0, 0);
  grid->addLayout(pitchRow, 0, 1);
  grid->addWidget(label("Voice:", channelList_), 0, 2);
  grid->addWidget(channelList_, 0, 3);
  grid->addWidget(label("Start time:", startEdit_), 1, 0);
  grid->addWidget(startEdit_, 1, 1);
  grid->addWidget(label("Duration:", durationEdit_), 2, 0);
  grid->addWidget(durationEdit_, 2, 1);
  grid->addWidget(label("Velocity:", velocityEdit_), 3, 0);
  grid->addWidget(velocityEdit_, 3, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(MakeOkCancel(Qt::Vertical), 0, Qt::AlignTop);
  connect(channelList_, &QComboBox::activated, this, [this](int) { OnChannelChange(); });
}

void CNoteEventDlg::OnInitDialog() {
  rememberedChannel_ = channel;
  controlsExist_ = true;
  MidiPickerTarget target = channelList_->target();
  target.track = track;
  // The target is set before the lists are filled, with only its track replaced and the rest kept.
  channelList_->SetTarget(target);
  if (pitchList_->count() == 0) pitchList_->FillFor(track, channel);
  // The pitch list runs from high to low with pitch 107 in row 0, so pitch 60 is row 47.
  pitchList_->setCurrentIndex(note ? 107 - note->GetPitch() : 107 - pitch);
  if (channelList_->count() == 0) channelList_->FillChannels(1);
  channelList_->setCurrentIndex(note ? note->GetChannel() : channel);
  // The texts come from the note's own columns, not from the start, duration and velocity members.
  if (note) {
    startRules_->Show(QString::fromStdString(note->GetColumnText(2)));
    durationRules_->Show(QString::fromStdString(note->GetColumnText(3)));
    velocityRules_->Show(QString::fromStdString(note->GetColumnText(5)));
  }
}

void CNoteEventDlg::OnPitchSpin(int code) {
  const int at = pitchList_->currentIndex();
  // Rows run downwards in pitch, so a semitone up is the row before. With no row chosen (-1)
  // neither branch moves.
  if (code == 0 && at > 0) pitchList_->setCurrentIndex(at - 1);
  else if (code == 1 && at >= 0 && at < pitchList_->count() - 1) pitchList_->setCurrentIndex(at + 1);
}

// Refills the pitch list only when the new channel has another name base than the last one, as the
// names are all that differ.
void CNoteEventDlg::OnChannelChange() {
  const int c = channelList_->Channel();
  if (c < 0) return;
  const CMidiTrack* t = NoteDialogTrack(track);
  if (t && t->GetInstrumentNameBase(c) != t->GetInstrumentNameBase(rememberedChannel_)) {
    // The pitch list shows the names of the new channel's set; the same row stays chosen.
    const int at = pitchList_->currentIndex();
    // Refilling loses the chosen row, so it is saved before and put back after; the same row is
    // the same pitch.
    pitchList_->FillFor(track, c);
    pitchList_->setCurrentIndex(at);
  }
  // Updated even when the names were equal, so that the next change is compared with the channel
  // now shown.
  rememberedChannel_ = c;
}

void CNoteEventDlg::accept() {
  // All three fields are parsed before any member is written, so a refused OK leaves the caller's
  // values as they were. If OnInitDialog has not run, the fields are skipped and the values pass
  // through unchanged.
  if (controlsExist_) {
    const int32_t s = ParseFieldTime(startEdit_->text());
    const int32_t d = ParseFieldTime(durationEdit_->text(), true);
    const int v = ParseVelocity(velocityEdit_->text().toLatin1().toStdString());
    // A field that no longer reads (the velocity emptied) keeps the dialog open.
    QLineEdit* bad = s == kBadFieldTime ? startEdit_ : d == kBadFieldTime ? durationEdit_ : v == 255 ? velocityEdit_ : nullptr;
    // The first bad field in the order start, duration, velocity gets the focus.
    if (bad) {
      MidiErrorBeep();
      bad->setFocus();
      return;
    }
    // Without a chosen row the pitch, and likewise the channel, keeps the value it had.
    if (pitchList_->currentIndex() >= 0) pitch = pitchList_->GetNote();
    if (channelList_->Channel() >= 0) channel = channelList_->Channel();
    start = s;
    duration = d;
    velocity = v;
  }
  controlsExist_ = false;
  CMidiDialog::accept();
}

void CNoteEventDlg::reject() {
  controlsExist_ = false;
  CMidiDialog::reject();
}
