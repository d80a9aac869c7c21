/*
 * Cuts a new drum style out of a range of song measures and saves it. The constructor fills the
 * lists and ties both spin boxes to UpdateRanges, which keeps the range within the song. On
 * Generate, accept checks the name, asks before replacing a style, sets the starting genre, beats
 * and length, and has CollectHits add the notes. The dialog closes only after the save succeeded.
 * The controls count measures from 1, the measure map from 0.
 */
#include "playback/links/drum_style_definition_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "midi/model/event_range_iterator.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "platform/text.h"
#include "playback/midi_doc_base.h"
#include "shell/message_box.h"

namespace {

constexpr unsigned kStyleDialogCaption = 57344;
constexpr unsigned kMsgEnterName = 61467, kMsgStyleExists = 61468, kMsgNoDrumEvents = 61469, kAllText = 61478;
constexpr unsigned kMsgNameRefused = 24960, kMsgSaveFailed = 24961;
constexpr int kStyleSourceChannel = 9;
constexpr int kNameNumberAndText = CMidiTrack::kNameNumber | CMidiTrack::kNameText;

// A detail, when given, fills the placeholder of the resource text; otherwise the text is shown as
// it stands.
int ShowError(QWidget* parent, unsigned textId, const QString& detail = {}) {
  CMessageBoxDlg box(parent);
  const QString text = detail.isEmpty() ? LoadResString(textId) : LoadResString(textId).arg(detail);
  return box.ShowPlain(LoadResString(kStyleDialogCaption), text, MB_OK | MB_ICONSTOP);
}

}  // namespace

CDrumStyleDefinitionDlg::CDrumStyleDefinitionDlg(MidiDocBase& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  setWindowTitle(QString());
  name_ = new QLineEdit(this);
  name_->setObjectName(QString::number(kNameId));
  genre_ = new QComboBox(this);
  genre_->setObjectName(QString::number(kGenreId));
  for (int i = 0; i < kDrumGenreCount; ++i) genre_->addItem(QString::fromLatin1(DrumGenreNames[i]), i);
  genre_->setCurrentIndex(0);

  track_ = new QComboBox(this);
  track_->setObjectName(QString::number(kTrackId));
  const CMidiSequence& song = doc.sequence;
  // The track number travels as item data, because the sort below breaks the link between row and
  // track.
  for (int n = song.GetFirstTrackIndex(); n != kNoTrack; n = song.GetNextTrackIndex(n))
    if (const CMidiTrack* t = song.GetTrack(n)) track_->addItem(FromCp1252(t->GetName(kNameNumberAndText)), n);
  track_->addItem(LoadResString(kAllText), kAllTracks);
  track_->model()->sort(0);
  // Looked up by data after the sort, since the entry for all tracks can land on any row.
  track_->setCurrentIndex(track_->findData(kAllTracks));

  begin_ = new QSpinBox(this);
  begin_->setObjectName(QString::number(kBeginId));
  length_ = new QSpinBox(this);
  length_->setObjectName(QString::number(kLengthId));
  for (QSpinBox* box : {begin_, length_}) {
    box->setRange(1, 1);
    box->setValue(1);
  }

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Name:"), name_);
  form->addRow(QStringLiteral("Style:"), genre_);
  auto* source = new QGroupBox(QStringLiteral("Definition source:"), this);
  auto* sourceForm = new QFormLayout(source);
  sourceForm->addRow(QStringLiteral("Track:"), track_);
  sourceForm->addRow(QStringLiteral("Begining measure:"), begin_);
  sourceForm->addRow(QStringLiteral("Length (in measures):"), length_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("Generate >>>"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(source);
  layout->addWidget(buttons);

  UpdateRanges();
  for (QSpinBox* box : {begin_, length_})
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdateRanges(); });
}

int CDrumStyleDefinitionDlg::SongMeasures() const {
  const int32_t end = doc_.sequence.GetEndTime();
  if (end <= 0) return 0;
  // Looking up the last tick inside the song keeps an end on a barline from counting one measure
  // more: with measures of 1920 ticks, an end of 7680 looks up 7679 and gives 4.
  return doc_.measureMap.FindByTick(end - 1) + 1;
}

void CDrumStyleDefinitionDlg::UpdateRanges() {
  // setRange may change a value and emit valueChanged, which would call this method again.
  const QSignalBlocker blockBegin(begin_), blockLength(length_);
  const int n = std::max(1, SongMeasures());
  begin_->setRange(1, n);
  // Read after the beginning's own range is set, so it uses the corrected value. With 10 measures
  // and a beginning of 8, the length may reach 3.
  length_->setRange(1, std::max(1, n - begin_->value() + 1));
}

bool CDrumStyleDefinitionDlg::CollectHits(CDrumData& style) const {
  const CMeasureMap& map = doc_.measureMap;
  const int first = begin_->value() - 1;
  const int last = first + length_->value() - 1;
  // The boxes allow measure 1 even for a song without measures, so the map is asked before its
  // entries are used.
  if (first >= map.GetCount() || last >= map.GetCount()) return false;
  const int32_t start = map.GetStart(first), end = map.GetEnd(last);
  const int track = track_->currentData().toInt();
  const int firstTrack = track == kAllTracks ? 0 : track, lastTrack = track == kAllTracks ? 0x7FFF : track;
  SetCurrentMidDoc(&doc_);
  CEventRangeIterator it(doc_.sequence, firstTrack, lastTrack, 0x1FFFF, 0, 0, INT_MAX);
  // The event the iterator stands on at the start is examined before the first Next. The continues
  // in the body still advance it, as Next sits in the loop's step.
  for (bool more = true; more; more = it.Next() != 0) {
    const CMidiEvent* e = it.GetCurrent();
    // The low four bits of the map entry are the channel; the bits above them are ignored here.
    if (!e || !e->IsNote() || !e->IsNoteOn() || (e->GetChannelMapEntry() & 0xF) != kStyleSourceChannel) continue;
    const int32_t t = e->GetTime();
    if (t < start || t >= end) continue;
    const int m = map.FindByTick(t, first);
    if (m < 0) continue;
    DrumHit hit;
    hit.measureOffset = static_cast<uint16_t>(m - first);
    hit.note = static_cast<uint8_t>(e->GetPitch() & 0x7F);
    hit.velocity = static_cast<uint8_t>(e->GetVelocity() & 0x7F);
    // Time is passed relative to the note's own measure, along with that measure's length and
    // beats, so the hit holds no song ticks.
    hit.SetFromTicks(t - map.GetStart(m), e->GetNoteLength(), map.GetLength(m), map.GetBeats(m));
    style.AddHit(hit);
  }
  return style.HasHits();
}

void CDrumStyleDefinitionDlg::accept() {
  const std::string name = ToCp1252(name_->text());
  if (name.empty()) {
    ShowError(this, kMsgEnterName);
    return;
  }
  if (!IsValidDrumStyleName(name)) {
    ShowError(this, kMsgNameRefused);
    return;
  }
  CDrumData style;
  style.SetName(name);
  // Any answer but Yes returns to the open dialog with the name still in place.
  if (style.FileExists()) {
    CMessageBoxDlg box(this);
    if (box.ShowPlain(LoadResString(kStyleDialogCaption), LoadResString(kMsgStyleExists), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
  }
  style.genre = static_cast<uint8_t>(std::max(0, genre_->currentData().toInt()));
  // The first measure of the range sets the beats.
  const int beats = doc_.measureMap.GetBeats(begin_->value() - 1);
  style.beats = static_cast<uint16_t>(std::max(1, beats));
  // Starts at 1 and is left to AddHit to grow: a last hit in the third measure of the range gives
  // 3.
  style.length = 1;
  if (!CollectHits(style)) {
    ShowError(this, kMsgNoDrumEvents);
    return;
  }
  QString failure;
  if (!style.Save(&failure)) {
    ShowError(this, kMsgSaveFailed, failure);
    return;
  }
  // Kept only after a successful save, so style() does not show a style that was refused or not
  // written.
  style_ = std::move(style);
  QDialog::accept();
}

// Accepted is reached only through accept, after Save has returned true.
bool RunDrumStyleDefinition(MidiDocBase& doc, QWidget* parent) {
  CDrumStyleDefinitionDlg dialog(doc, parent);
  return RunModal(dialog) == QDialog::Accepted;
}
