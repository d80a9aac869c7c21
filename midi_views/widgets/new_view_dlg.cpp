/*
 * Lets the user pick a view type and a track, and keeps the track list fitting for the type. Fill
 * is the centre: it rebuilds the rows from the song, corrects trackRow and enables the controls,
 * both at the start and after each change of type. trackRow counts the song's tracks while the
 * list may lack the first one, so firstHidden_ is the offset between the two wherever one is
 * turned into the other.
 */
#include "midi_views/widgets/new_view_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <algorithm>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "platform/resources.h"

CNewViewDlg::CNewViewDlg(MidiDocumentCore& doc, QWidget* parent)
    : CMidiDialog(parent, QStringLiteral("New View")), doc_(doc) {
  type_ = WithId(new QComboBox(this), kTypeId);
  for (const char* kind : {"Piano roll", "Event list", "Over view", "Karaoke view"}) type_->addItem(QString::fromLatin1(kind));
  tracks_ = WithId(new QListWidget(this), kTrackId);
  auto* typeLabel = new QLabel(QStringLiteral("&Type:"), this);
  typeLabel->setBuddy(type_);
  auto* trackLabel = new QLabel(QStringLiteral("T&rack:"), this);
  trackLabel->setBuddy(tracks_);
  auto* grid = new QGridLayout(this);
  grid->addWidget(typeLabel, 0, 0);
  grid->addWidget(type_, 0, 1);
  grid->addWidget(trackLabel, 1, 0, Qt::AlignTop);
  grid->addWidget(tracks_, 1, 1);
  grid->addWidget(MakeOkCancel(Qt::Vertical), 0, 2, 2, 1, Qt::AlignTop);
  // Only a choice by the user emits activated, so Fill can set the type's index without starting
  // itself again.
  connect(type_, &QComboBox::activated, this, [this](int) { OnTypeChange(); });
}

void CNewViewDlg::OnInitDialog() { Fill(); }

void CNewViewDlg::Fill() {
  tracks_->clear();
  firstHidden_ = false;
  const CMidiSequence& song = doc_.sequence;
  const int count = song.GetTrackCount();
  for (int n = 0; n < count; ++n) {
    const CMidiTrack* t = song.GetNthTrack(n);
    if (!t) continue;
    // Only the event list shows the first track of a song whose format is not 0; the other types
    // leave it out.
    if (n == 0 && viewType != kEventList && doc_.sequence.header().format != 0) {
      firstHidden_ = true;
      continue;
    }
    tracks_->addItem(QString::fromStdString(t->GetName(7)));
  }
  const bool newRow = newTrackOption || !doc_.linkedToScore;
  // The resource text serves as a printf format with one unsigned argument, the track count, so a
  // translation must keep a matching placeholder.
  if (newRow) tracks_->addItem(QString::asprintf(LoadResString(kNewTrackText).toLatin1().constData(), unsigned(count)));
  type_->setEnabled(!newTrackOption);
  if (viewType == kOverview || viewType == kKaraoke) {
    trackRow = -1;
  } else {
    const int n = count + (newRow ? 1 : 0);
    // The hidden first track (a format 1 song's tempo track, what an overview shows first) is no
    // choice: OK would open it with nothing selected.
    const int first = firstHidden_ ? 1 : 0;
    // A row out of range becomes the second track, or the only one: with n = 3 a trackRow of 7
    // becomes 1, with n = 1 it becomes 0.
    if (trackRow < first || trackRow >= n) trackRow = std::min(1, n - 1);
  }
  // With the first track hidden, trackRow 2 is list row 1.
  const int row = trackRow < 0 ? -1 : trackRow - (firstHidden_ ? 1 : 0);
  tracks_->clearSelection();
  tracks_->setCurrentRow(row);
  if (row < 0) tracks_->setCurrentItem(nullptr);
  type_->setCurrentIndex(viewType);
  tracks_->setEnabled(viewType != kOverview && viewType != kKaraoke);
}

void CNewViewDlg::OnTypeChange() {
  viewType = type_->currentIndex();
  const QList<QListWidgetItem*> selected = tracks_->selectedItems();
  // The row must be converted before Fill, which recomputes firstHidden_ for the new type. Row 2
  // of the event list gives trackRow 2, and Fill then selects row 1 if the piano roll hides the
  // first track.
  trackRow = selected.isEmpty() ? -1 : tracks_->row(selected.first()) + (firstHidden_ ? 1 : 0);
  Fill();
}

void CNewViewDlg::accept() {
  const QList<QListWidgetItem*> selected = tracks_->selectedItems();
  // With nothing selected the result is 0 here, not the -1 that OnTypeChange keeps, so a caller
  // gets row 0 for an overview or karaoke view.
  trackRow = selected.isEmpty() ? 0 : tracks_->row(selected.first()) + (firstHidden_ ? 1 : 0);
  viewType = std::max(type_->currentIndex(), 0);
  CMidiDialog::accept();
}
