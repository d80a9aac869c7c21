/*
 * Selects tracks, voices and a time range, and on OK marks the tracks in the document and leaves
 * the range and eventMask for the caller. One rule ties the parts together: an empty range (from
 * >= to) goes with no selected tracks, and a range with some length goes with at least one where
 * the list can supply it. ShowTime passes time changes to RangeRule, which adjusts the tracks, and
 * OnTrackSelection works the other way. adjusting_ is set while code changes a list, so that its
 * signals do not start the opposite rule.
 */
#include "midi_views/widgets/select_events_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_time.h"
#include "midi_views/widgets/midi_pickers.h"

CSelectEventsDlg::CSelectEventsDlg(MidiDocumentCore& doc, QWidget* parent)
    : CMidiDialog(parent, QStringLiteral("SELECT")), doc_(doc) {
  auto* tracksBox = new QGroupBox(QStringLiteral("T&racks"), this);
  tracksAll_ = WithId(new QCheckBox(QStringLiteral("A&ll"), tracksBox), kTracksAllId);
  tracks_ = WithId(new QListWidget(tracksBox), kTracksId);
  tracks_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* tracksLayout = new QVBoxLayout(tracksBox);
  tracksLayout->addWidget(tracksAll_);
  tracksLayout->addWidget(tracks_);

  auto* voicesBox = new QGroupBox(QStringLiteral("&Voices"), this);
  voicesAll_ = WithId(new QCheckBox(QStringLiteral("A&ll"), voicesBox), kVoicesAllId);
  voices_ = WithId(new CChanListBox(voicesBox), kVoicesId);
  voices_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* voicesLayout = new QVBoxLayout(voicesBox);
  voicesLayout->addWidget(voicesAll_);
  voicesLayout->addWidget(voices_);
  voicesBox->setMinimumHeight(180);

  auto* timeBox = new QGroupBox(QStringLiteral("T&ime"), this);
  full_ = WithId(new QCheckBox(QStringLiteral("F&ull"), timeBox), kFullId);
  auto* fromEdit = WithId(new QLineEdit(timeBox), kFromId);
  auto* toEdit = WithId(new QLineEdit(timeBox), kToId);
  auto* fromSpin = WithId(new MidiArrowPair(timeBox), kFromSpinId);
  auto* toSpin = WithId(new MidiArrowPair(timeBox), kToSpinId);
  for (MidiArrowPair* spin : {fromSpin, toSpin}) spin->setFixedHeight(fromEdit->sizeHint().height());
  auto* timeLayout = new QGridLayout(timeBox);
  auto* fromLabel = new QLabel(QStringLiteral("&From:"), timeBox);
  fromLabel->setBuddy(fromEdit);
  auto* toLabel = new QLabel(QStringLiteral("&To:"), timeBox);
  toLabel->setBuddy(toEdit);
  timeLayout->addWidget(full_, 0, 0, 1, 3);
  timeLayout->addWidget(fromLabel, 1, 0);
  timeLayout->addWidget(fromEdit, 1, 1);
  timeLayout->addWidget(fromSpin, 1, 2);
  timeLayout->addWidget(toLabel, 2, 0);
  timeLayout->addWidget(toEdit, 2, 1);
  timeLayout->addWidget(toSpin, 2, 2);

  auto timeCheck = [](const QString& text) { return ParseFieldTime(text) != kBadFieldTime; };
  fromRules_ = new MidiEditRules(fromEdit, timeCheck);
  toRules_ = new MidiEditRules(toEdit, timeCheck);

  QDialogButtonBox* buttons = MakeOkCancel(Qt::Vertical);
  QPushButton* all = WithId(buttons->addButton(QStringLiteral("&All"), QDialogButtonBox::ActionRole), kAllButtonId);
  // Buttons in a Qt dialog are auto-default, so without this Enter could press All when it has the
  // focus.
  all->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(tracksBox, 0, 0, 2, 1);
  grid->addWidget(voicesBox, 0, 1);
  grid->addWidget(timeBox, 1, 1);
  grid->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);

  connect(all, &QPushButton::clicked, this, [this] { OnAllButton(); });
  connect(tracks_, &QListWidget::itemSelectionChanged, this, [this] { OnTrackSelection(); });
  // The boxes use clicked, which setChecked does not emit, so code can tick them without running
  // these handlers.
  connect(tracksAll_, &QCheckBox::clicked, this, [this] { OnTracksAll(); });
  connect(full_, &QCheckBox::clicked, this, [this] { OnFull(); });
  connect(voicesAll_, &QCheckBox::clicked, this, [this] { VoicesRule(); });
  connect(voices_, &QListWidget::itemSelectionChanged, this, [this] {
    // When the user deselects the last voice, All is ticked again and the list hides. VoicesRule
    // clears the selection itself, hence the test of adjusting_.
    if (adjusting_ || voicesAll_->isChecked() || !voices_->selectedItems().isEmpty()) return;
    voicesAll_->setChecked(true);
    VoicesRule();
  });
  connect(fromEdit, &QLineEdit::editingFinished, this, [this] { LeaveTime(true); });
  connect(toEdit, &QLineEdit::editingFinished, this, [this] { LeaveTime(false); });
  fromSpin->pressed = [this](int code) { OnSpin(true, code); };
  toSpin->pressed = [this](int code) { OnSpin(false, code); };
}

void CSelectEventsDlg::OnInitDialog() {
  // Selecting rows during filling would otherwise run OnTrackSelection and change the caller's
  // range.
  adjusting_ = true;
  const CMidiSequence& song = doc_.sequence;
  for (int n = song.GetFirstTrackIndex(); n >= 0 && n < 127; n = song.GetNextTrackIndex(n)) {
    const CMidiTrack* t = song.GetTrack(n);
    auto* item = new QListWidgetItem(QString::fromStdString(t->GetName(6)), tracks_);
    // The track's index is stored because indices may have gaps, so a row number need not equal
    // it.
    item->setData(Qt::UserRole, n);
    item->setSelected(t->IsSelected());
    // NoUpdate makes the row current without touching the selection just taken from the track.
    if (n == currentTrack) tracks_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
  }
  MidiPickerTarget target = voices_->target();
  target.document = &doc_;
  target.track = currentTrack == 127 ? 0 : currentTrack;
  voices_->SetTarget(target);
  voices_->FillChannels(1);
  voicesAll_->setChecked(true);
  adjusting_ = false;
  VoicesRule();
  fromRules_->Show(fromText);
  toRules_->Show(toText);
  RangeRule();  // the range the caller gave decides the Full box and the rows
}

// With All ticked the list is hidden and empty of choices; otherwise it appears with its first
// voice selected, since an empty selection would mean All again.
void CSelectEventsDlg::VoicesRule() {
  adjusting_ = true;
  voices_->clearSelection();
  if (voicesAll_->isChecked()) {
    voices_->hide();
  } else {
    if (voices_->count() > 0) voices_->item(0)->setSelected(true);
    voices_->show();
  }
  adjusting_ = false;
}

// std::clamp needs a lower bound not above the upper one; the inner max ensures that when fullEnd
// lies before fullStart, and the result is then fullStart.
int32_t CSelectEventsDlg::Clamp(int32_t time) const { return std::clamp(time, fullStart, std::max(fullStart, fullEnd)); }

// Shows one end of the range and then applies RangeRule to both, so from and to must be set before
// the call.
void CSelectEventsDlg::ShowTime(bool fromEnd, int32_t time) {
  const QString text = FieldTimeText(time);
  (fromEnd ? fromRules_ : toRules_)->Show(text);
  (fromEnd ? fromText : toText) = text;
  RangeRule();
}

void CSelectEventsDlg::RangeRule() {
  // The box follows the range, so typing exactly the full times ticks it too.
  full_->setChecked(from == fullStart && to == fullEnd);
  adjusting_ = true;
  // A range with length and no selected track takes the current track, or all tracks when
  // currentTrack is 127. Tracks that are already selected stay as they are.
  if (from < to && tracks_->selectedItems().isEmpty()) {
    for (int i = 0; i < tracks_->count(); ++i)
      if (currentTrack == 127 || tracks_->item(i)->data(Qt::UserRole).toInt() == currentTrack)
        tracks_->item(i)->setSelected(true);
  } else if (from >= to) {
    tracks_->clearSelection();
  }
  adjusting_ = false;
}

// Picking a track while the range is empty, say 960 to 960, widens it to the full range;
// deselecting the last track collapses the range to its start.
void CSelectEventsDlg::OnTrackSelection() {
  if (adjusting_) return;
  const bool any = !tracks_->selectedItems().isEmpty();
  if (any && from >= to) {
    // Both ends are set before the first ShowTime: its RangeRule would still see an empty range
    // otherwise and clear the track just picked.
    from = fullStart;
    to = fullEnd;
    ShowTime(true, from);
    ShowTime(false, to);
  } else if (!any && from < to) {
    to = from;
    ShowTime(false, to);
  }
  tracksAll_->setChecked(tracks_->count() > 0 && tracks_->selectedItems().size() == tracks_->count());
}

void CSelectEventsDlg::OnTracksAll() {
  // Holds back the signals of the bulk change; the rule then runs once on the final selection.
  adjusting_ = true;
  if (tracksAll_->isChecked()) tracks_->selectAll();
  else tracks_->clearSelection();
  adjusting_ = false;
  OnTrackSelection();
}

void CSelectEventsDlg::OnFull() {
  from = fullStart;
  // Unticking leaves an empty range at fullStart, and RangeRule then clears the tracks.
  to = full_->isChecked() ? fullEnd : fullStart;
  ShowTime(true, from);
  ShowTime(false, to);
}

// Takes a typed time into the range. The start goes through SnapToGrid and the end through
// SnapUpToGrid, then both through Clamp. If the ends cross, the other one follows: a start of 960
// with an end of 480 moves the end to 960.
void CSelectEventsDlg::LeaveTime(bool fromEnd) {
  const int32_t typed = ParseFieldTime((fromEnd ? fromRules_ : toRules_)->Edit()->text());
  // Text that does not read leaves the range as it was.
  if (typed == kBadFieldTime) return;
  if (fromEnd) {
    from = Clamp(doc_.SnapToGrid(typed));
    ShowTime(true, from);
    if (to < from) {
      to = from;
      ShowTime(false, to);
    }
  } else {
    to = Clamp(doc_.SnapUpToGrid(typed));
    ShowTime(false, to);
    if (to < from) {
      from = to;
      ShowTime(true, from);
    }
  }
}

void CSelectEventsDlg::OnSpin(bool fromEnd, int code) {
  const int32_t time = ParseFieldTime((fromEnd ? fromRules_ : toRules_)->Edit()->text());
  if (time == kBadFieldTime) return;
  // The step is added in 64 bits, as a time near the top of int32_t would overflow. Stepping 100
  // down by 480 gives -380, which becomes 0 before snapping.
  const int64_t stepped = int64_t{time} + (code == 0 ? doc_.snapStep : -int64_t{doc_.snapStep});
  const auto moved = static_cast<int32_t>(std::clamp<int64_t>(stepped, 0, INT_MAX - 1));
  if (fromEnd) {
    from = Clamp(doc_.SnapToGrid(moved));
    // The ends are reconciled before either is shown, so RangeRule never sees them crossed.
    if (to < from) to = from;
  } else {
    to = Clamp(doc_.SnapUpToGrid(moved));
    if (to < from) from = to;
  }
  ShowTime(true, from);
  ShowTime(false, to);
}

// Ticks the boxes without changing the lists, as accept lets the boxes override them. The voice
// choice is left alone and still applies.
void CSelectEventsDlg::OnAllButton() {
  tracksAll_->setChecked(true);
  full_->setChecked(true);
  accept();
}

void CSelectEventsDlg::accept() {
  // A time typed and not yet left counts as left.
  if (fromRules_->Edit()->hasFocus()) LeaveTime(true);
  // This must come before the tracks are read, because LeaveTime can change both the range and the
  // track selection.
  if (toRules_->Edit()->hasFocus()) LeaveTime(false);
  SetCurrentMidDoc(&doc_);
  doc_.sequence.ResetSelection(true, nullptr);
  // The flags are written after the reset, so they hold the final choice. Each row finds its track
  // by the stored index, and a track that is gone is skipped.
  for (int i = 0; i < tracks_->count(); ++i) {
    QListWidgetItem* item = tracks_->item(i);
    if (CMidiTrack* t = doc_.sequence.GetTrack(item->data(Qt::UserRole).toInt()))
      t->SetSelected(tracksAll_->isChecked() || item->isSelected());
  }
  if (full_->isChecked()) {
    from = fullStart;
    to = fullEnd;
  }
  // With all voices the mask has bits 0 to 16 set. A choice of voices sets only bits from 0 to 15,
  // one for each row: rows 0 and 9 give 0x201, and bit 16 stays clear.
  eventMask = 0x1FFFF;
  if (!voicesAll_->isChecked() && !voices_->selectedItems().isEmpty()) {
    eventMask = 0;
    for (int i = 0; i < voices_->count() && i < 16; ++i)
      if (voices_->item(i)->isSelected()) eventMask |= 1u << i;
  }
  CMidiDialog::accept();
}
