/*
 * Shows a strip of controls for each voice of the current MIDI song and carries changes to the
 * channel states, the song, the linked score and the MIDI engine. A row owns its widgets and
 * reports them by id to the pane, which turns the id back into row and column and calls the
 * handler. A value handler sets the channel state first, then brings song, score, rows and engine
 * in line with it. Ids encode the row's index, so they are renewed when rows are added or removed.
 * The pane looks the document up at each call.
 */
#include "midi_views/console_track_rows.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "midi/engine/instrument_names.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/playback_console.h"
#include "midi_views/widgets/console_controls.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/resources.h"
#include "playback/midi_doc_base.h"
#include "playback/links/score_write_back.h"
#include "score/model/block_cursor.h"
#include "score/model/playback_tables.h"
#include "score/model/staff_definitions.h"

namespace {

constexpr unsigned kColorModeMessage = 126;
// Stands for every row in RefreshByChannel, where it is tested before a key is masked.
constexpr uint16_t kAllKeys = MidiDocumentCore::kNoChannel;
constexpr int kKeyMask = 0x1FF;  // port x 16 + channel inside the channel states

// Column places (x, width) of a row, in the order of the columns.
constexpr int kColumnX[CConsoleTrackRow::kColumnCount][2] = {
    {2, 20},   {24, 22},  {48, 88},  {48, 88},  {138, 34}, {174, 40}, {216, 16}, {234, 98},
    {334, 22}, {358, 22}, {384, 60}, {446, 24}, {472, 46}, {520, 22}, {546, 44},
};

// Keys are masked to nine bits, 32 ports of 16 channels; port 2, channel 9 is slot 2 x 16 + 9 =
// 41. The reference leads into the document, so writing to it changes the state that all rows on
// the channel share.
ChannelState& StateOf(MidiDocBase& doc, uint16_t key) { return doc.channels[static_cast<size_t>(key & kKeyMask)]; }

// Short messages go out on the key's port (bits 24-30).
void SendChannel(uint16_t key, uint32_t status, int data1, int data2 = 0) {
  // Both data bytes are cut to seven bits so that neither spills into its neighbour. Key 0x12
  // (port 1, channel 2) with status 0xB0, controller 7 and value 100 gives 0x016407B2.
  const uint32_t port = uint32_t((key >> 4) & 0x7F) << 24;
  MidiEngineCommandSink()(port | uint32_t(data2 & 0x7F) << 16 | uint32_t(data1 & 0x7F) << 8 | status | (key & 15), 0);
}

void SendFlags(MidiDocBase& doc, uint16_t key) {
  // The key sits from bit 12 up and the flags in the low byte: key 0x12 with the mute bit 0x80
  // gives 0x81012080.
  MidiEngineCommandSink()(0x81000000u | uint32_t(key & 0x7FF) << 12 | StateOf(doc, key).flags, 0);
}

bool IsDrumKey(const MidiDocBase& doc, uint16_t key) { return doc.GetChannelNameSet(key & kKeyMask) >= 6; }

// The voice's part colour when the score gives one, else a colour of the voice slot.
uint32_t VoiceColour(MidiDocBase& doc, const CMidiTrack* track, int voice, int staff) {
  if (doc.IsLinked()) {
    const int32_t c = GetPartColor(doc, staff);
    if (c >= 0) return static_cast<uint32_t>(c);
  }
  return track ? track->GetVoiceColor(voice) : 0xC0C0C0u;
}

// Runs `step` with the linked score's modified flag kept when it was clear.
template <typename Step>
void KeepingLinkedFlag(MidiDocBase& doc, Step step) {
  // The flag is read before the step, because the step may set it. A flag that was already set
  // stays set, and a document with no score keeps whatever the step did.
  const bool linked = doc.IsLinked();
  const bool before = doc.IsModified();
  step();
  if (linked && !before) doc.SetModifiedFlag(false);
}

// The part and staff of the linked score that a track renders. Tracks are numbered by the staff's
// identifier, the score's voice records and names by its place in the part.
void ScoreStaffOfTrack(MidiDocBase& doc, int track, int* part, int* staff) {
  // Gives the staff's identifier; it stays in place when there is no linked score, the part cannot
  // be entered or the staff is not found.
  doc.StaffVoiceOfTrack(track, part, staff);
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header || CursorEnterPart(header, kWriteBackRow, *part) <= 0) return;
  const int index = CursorFindStaffById(header, kWriteBackRow, *staff);
  if (index >= 0) *staff = index;
}

// The voice (0-3) of the score staff that plays the port and channel of `key`; 255 when none.
// A linked song's channel map slot is its channel, not the score's voice.
int ScoreVoiceOf(MidiDocBase& doc, int part, int staff, uint16_t key) {
  ScoreHeader* header = doc.scoreLink.header;
  if (!doc.IsLinked() || !header || CursorEnterPart(header, kWriteBackRow, part) <= 0) return 255;
  // Keys are compared as port x 16 + channel, the form the rows use. The lowest voice wins when
  // two share a channel, and a voice without a port is passed over.
  for (int voice = 0; voice < 4; ++voice) {
    int port = -1, channel = -1;
    if (VoiceGetChannel(header, kWriteBackRow, staff, voice, &port, &channel) && port >= 0 &&
        (port << 4 | channel) == (key & kKeyMask))
      return voice;
  }
  return 255;
}

CConsoleTrackPane* OpenPane() {
  CPlaybackConsoleDlg* console = ThePlaybackConsole();
  return console ? console->pane() : nullptr;
}

}  // namespace

// ---- a row ----

CConsoleTrackRow::CConsoleTrackRow(CConsoleTrackPane& pane, int track, int voice)
    : pane_(pane), track_(track), voice_(voice) {}

// The controls are children of the pane, but a row can go while the pane stays, so the row deletes
// them itself. Their connections, whose handlers hold this row, end with them.
CConsoleTrackRow::~CConsoleTrackRow() {
  for (QWidget* w : controls_) delete w;
}

// Builds the controls, gives them ids and places, wires them, and at last fills in values. A track
// that is gone leaves the key at 0. With takeFromSong the song's own settings at tick 0 are copied
// into the channel state before the values are shown.
void CConsoleTrackRow::Create(int top, int firstId, bool takeFromSong) {
  MidiDocBase* doc = pane_.doc();
  CMidiTrack* track = doc ? doc->sequence.GetTrack(track_) : nullptr;
  key_ = track ? static_cast<uint16_t>(track->channel_map(voice_) & kKeyMask) : 0;
  QWidget* parent = &pane_;
  auto place = [top](int column) {
    return QRect(kColumnX[column][0], top + 2, kColumnX[column][1], CConsoleTrackPane::kRowHeight - 4);
  };
  controls_[kNumber] = new QLabel(parent);
  static_cast<QLabel*>(controls_[kNumber])->setAlignment(Qt::AlignCenter);
  auto* colour = new CMCColorLabel(parent);
  colour->Create(voice_, 0xC0C0C0u, place(kColor), parent, 0);
  colour->installEventFilter(&pane_);
  controls_[kColor] = colour;
  controls_[kNameCopy] = new QLabel(parent);
  // The copy occupies the same place as the edit field, so it stays hidden; both get the same text
  // in Refresh.
  controls_[kNameCopy]->hide();
  auto* name = new QLineEdit(parent);
  QObject::connect(name, &QLineEdit::editingFinished, &pane_, [this, name] {
    // Qt also reports the end of editing when the field merely loses focus. The modified mark,
    // which setText clears, keeps an untouched name from being written back.
    if (name->isModified()) pane_.OnNameEdited(*this, name->text());
    name->setModified(false);
  });
  controls_[kName] = name;
  auto* channel = new CMCComboBox(parent);
  channel->Create(false, place(kChannel), parent, 0);
  for (int c = 1; c <= 16; ++c) channel->AddString(QString::number(c));
  channel->SetTextAlign(6);
  controls_[kChannel] = channel;
  auto* port = new CMidiDeviceCombo(parent);
  port->Create(key_ >> 4, false, false, 1);
  controls_[kPort] = port;
  auto* lock = new QCheckBox(parent);
  lock->setVisible(doc && doc->IsLinked());
  controls_[kLock] = lock;
  auto* instrument = new CMCComboBox(parent);
  instrument->Create(false, place(kInstrument), parent, 0);
  controls_[kInstrument] = instrument;
  for (const int column : {int(kMute), int(kSolo)}) {
    auto* button = new QToolButton(parent);
    button->setText(column == kMute ? QStringLiteral("M") : QStringLiteral("S"));
    button->setCheckable(true);
    // Without focus a button cannot take the space bar, which the pane uses for play and pause.
    button->setFocusPolicy(Qt::NoFocus);
    controls_[static_cast<size_t>(column)] = button;
  }
  for (const int column : {int(kVolume), int(kPan)}) {
    auto* bar = new CMCScrollBar(parent);
    bar->Create(false, place(column), parent, 0);
    bar->SetScrollRange(0, 127, false);
    bar->SetBitmaps(20809, 20810, 0, 0, kColumnX[column][1], CConsoleTrackPane::kRowHeight - 4);
    controls_[static_cast<size_t>(column)] = bar;
  }
  for (const int column : {int(kVolumeText), int(kPanText)}) {
    auto* text = new QLabel(parent);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls_[static_cast<size_t>(column)] = text;
  }
  auto* transpose = new CMCComboBox(parent);
  transpose->Create(false, place(kTranspose), parent, 0);
  // Entry 0 is +24, so a value v lies at index 24 - v (-3 is at 27), which Refresh relies on. The
  // value is kept as item data for the way back.
  for (int v = 24; v >= -24; --v) transpose->SetItemData(transpose->AddString(QString::number(v)), v);
  transpose->SetTextAlign(6);
  controls_[kTranspose] = transpose;
  SetFirstId(firstId);
  MoveTo(top);

  // Wiring: every control reports to the pane by its id.
  QObject::connect(channel, &CMCComboBox::command, &pane_, [this](int id, int code) { pane_.OnRowCommand(id, code, 0); });
  QObject::connect(instrument, &CMCComboBox::command, &pane_, [this](int id, int code) { pane_.OnRowCommand(id, code, 0); });
  QObject::connect(transpose, &CMCComboBox::command, &pane_, [this](int id, int code) { pane_.OnRowCommand(id, code, 0); });
  // Qt's activated and clicked signals fire on the user's act, not when Refresh sets a value, so
  // refreshing these controls does not come back as a command.
  QObject::connect(port, qOverload<int>(&QComboBox::activated), &pane_,
                   [this] { pane_.OnRowCommand(firstId_ + kPort, kCbnSelChange, 0); });
  // The first id is read when the signal comes, so the id stays right after Relayout has moved the
  // row to another index.
  QObject::connect(lock, &QCheckBox::clicked, &pane_, [this] { pane_.OnRowCommand(firstId_ + kLock, kBnClicked, 0); });
  for (const int column : {int(kMute), int(kSolo)})
    QObject::connect(static_cast<QToolButton*>(controls_[static_cast<size_t>(column)]), &QToolButton::clicked, &pane_,
                     [this, column] { pane_.OnRowCommand(firstId_ + column, kBnClicked, 0); });
  for (const int column : {int(kVolume), int(kPan)})
    QObject::connect(static_cast<CMCScrollBar*>(controls_[static_cast<size_t>(column)]), &CMCScrollBar::scrolled, &pane_,
                     [this, column](int code, int position, int) {
                       // The bar's lower end is at the left: a click left of the thumb lowers the value.
                       if (code == kSbLineUp) code = kSbLineDown;
                       else if (code == kSbLineDown) code = kSbLineUp;
                       pane_.OnRowCommand(firstId_ + column, code, position);
                     });

  // Values: with take from song, what the song sets at tick 0 unless set by hand.
  if (doc) {
    // Flag bits 0x1, 0x2 and 0x4 mark program, volume and pan as set by hand; such a value
    // outranks the song's. Where the song has no event at tick 0 the state stays as it is.
    ChannelState& s = StateOf(*doc, key_);
    if (takeFromSong && !(s.flags & 0x1))
      if (const CProgramChangeEvent* pc = doc->sequence.FindProgramChange(key_, 0)) s.program = pc->data1();
    if (takeFromSong && !(s.flags & 0x2))
      if (const CControlChangeEvent* cc = doc->sequence.FindControlChange(7, key_, 0)) s.volume = cc->data2();
    if (takeFromSong && !(s.flags & 0x4))
      if (const CControlChangeEvent* cc = doc->sequence.FindControlChange(10, key_, 0)) s.pan = cc->data2();
  }
  // Refresh selects the program by its index, so the list must be filled first.
  FillInstruments();
  Refresh(0, kColumnCount - 1);
}

void CConsoleTrackRow::SetFirstId(int firstId) {
  firstId_ = firstId;
  for (int c = 0; c < kColumnCount; ++c)
    if (QWidget* w = controls_[static_cast<size_t>(c)]) w->setObjectName(QString::number(firstId + c));
  for (const int c : {int(kChannel), int(kInstrument), int(kTranspose)})
    if (auto* combo = static_cast<CMCComboBox*>(controls_[static_cast<size_t>(c)])) combo->SetCtrlId(firstId + c);
}

void CConsoleTrackRow::MoveTo(int top) {
  for (int c = 0; c < kColumnCount; ++c)
    if (QWidget* w = controls_[static_cast<size_t>(c)])
      w->setGeometry(kColumnX[c][0], top + 2, kColumnX[c][1], CConsoleTrackPane::kRowHeight - 4);
}

void CConsoleTrackRow::FillInstruments() {
  MidiDocBase* doc = pane_.doc();
  auto* list = static_cast<CMCComboBox*>(controls_[kInstrument]);
  if (!doc || !list) return;
  const int set = static_cast<int>(doc->GetChannelNameSet(key_ & kKeyMask));
  const bool drums = set >= 6;
  const int keep = list->GetCurSel();
  list->ResetContent();
  for (int i = 0; i < 128; ++i) {
    QString text = drums ? DrumNameText(i, set) : ProgramNameText(i, set);
    // An unnamed entry is still added, as "- 37 -" for 37, because the list index is the program
    // number.
    if (text.trimmed().isEmpty()) text = QString::asprintf("- %d -", i);
    list->AddString(text);
  }
  if (keep >= 0) list->SetCurSel(keep);
}

// Shows the channel state in the columns first to last, both included and cut to the valid range.
// The key is read again from the track first, so a row whose voice has moved shows its new
// channel.
void CConsoleTrackRow::Refresh(int first, int last) {
  MidiDocBase* doc = pane_.doc();
  if (!doc) return;
  CMidiTrack* track = doc->sequence.GetTrack(track_);
  if (track) key_ = static_cast<uint16_t>(track->channel_map(voice_) & kKeyMask);
  const ChannelState& s = StateOf(*doc, key_);
  int part = 0, staff = 0;
  doc->StaffVoiceOfTrack(track_, &part, &staff);
  for (int c = std::max(first, 0); c <= std::min(last, kColumnCount - 1); ++c) {
    QWidget* w = controls_[static_cast<size_t>(c)];
    switch (c) {
      case kNumber: static_cast<QLabel*>(w)->setText(QString::number(track_)); break;
      case kColor: {
        auto* label = static_cast<CMCColorLabel*>(w);
        label->Create(doc->IsLinked() ? staff : voice_, VoiceColour(*doc, track, voice_, staff), w->geometry(), &pane_,
                      firstId_ + kColor);
        break;
      }
      case kNameCopy:
      case kName: {
        std::string name;
        // The voice's own instrument name comes first, the track's name text second; with neither,
        // or with no track, the field is emptied.
        if (track) track->GetProgramAt(voice_, &name);
        if (name.empty() && track) name = track->GetName(CMidiTrack::kNameText);
        const QString text = QString::fromLatin1(name.c_str());
        if (c == kName) static_cast<QLineEdit*>(w)->setText(text);
        else static_cast<QLabel*>(w)->setText(text);
        break;
      }
      case kChannel: static_cast<CMCComboBox*>(w)->SetCurSel(key_ & 15); break;
      case kPort: static_cast<CMidiDeviceCombo*>(w)->SelectDevice(key_ >> 4); break;
      case kLock: w->setVisible(doc->IsLinked()); break;
      // Bit 0x80 marks a value that is not set. The first program is shown then, volume 100 and
      // pan 64, without changing the state.
      case kInstrument: static_cast<CMCComboBox*>(w)->SetCurSel(s.program & 0x80 ? 0 : s.program); break;
      case kMute: static_cast<QToolButton*>(w)->setChecked(s.flags & 0x80); break;
      // Solo is one key for the whole document, not a flag of the channel, so rows on the same
      // channel light together.
      case kSolo: static_cast<QToolButton*>(w)->setChecked(doc->soloChannel == key_); break;
      case kVolume:
        // The row's copy is also where the next step of the scroll bar starts, see ApplyLevel.
        volume = s.volume & 0x80 ? 100 : s.volume;
        static_cast<CMCScrollBar*>(w)->SetScrollPos(volume);
        break;
      case kVolumeText: static_cast<QLabel*>(w)->setText(QString::number(s.volume & 0x80 ? 100 : s.volume)); break;
      case kPan:
        pan = s.pan & 0x80 ? 64 : s.pan;
        static_cast<CMCScrollBar*>(w)->SetScrollPos(pan);
        break;
      // Pan is stored 0 to 127 and shown around the middle: 0 reads -64, 64 reads 0, 127 reads 63.
      case kPanText: static_cast<QLabel*>(w)->setText(QString::number((s.pan & 0x80 ? 64 : s.pan) - 64)); break;
      case kTranspose: static_cast<CMCComboBox*>(w)->SetCurSel(24 - std::clamp(int(s.transposition), -24, 24)); break;
      default: break;
    }
  }
}

// ---- the pane ----

CConsoleTrackPane::CConsoleTrackPane(QWidget* console) : QWidget(console) {
  setObjectName(QStringLiteral("181"));
  setFocusPolicy(Qt::ClickFocus);
}

CConsoleTrackPane::~CConsoleTrackPane() { rows_.clear(); }

// The pane follows the current document and keeps no pointer to it, so callers must expect null
// when there is none.
MidiDocBase* CConsoleTrackPane::doc() const { return CurrentMidiDocBase(); }

// Makes the rows anew: one for each voice whose bit is set in a track's use mask, so mask 0x5
// gives voices 0 and 2. Track number 127 ends the walk.
void CConsoleTrackPane::Build() {
  rows_.clear();
  MidiDocBase* d = doc();
  if (d) {
    for (int n = d->sequence.GetFirstTrackIndex(); n != 127; n = d->sequence.GetNextTrackIndex(n)) {
      const CMidiTrack* track = d->sequence.GetTrack(n);
      if (!track) continue;
      for (int v = 0; v < 16; ++v)
        if (track->channel_use_mask() >> v & 1) rows_.push_back(std::make_unique<CConsoleTrackRow>(*this, n, v));
    }
  }
  // Sorting comes before Create because a row's index decides both its place and its ids: row 2
  // starts at kFirstId + 30. Sorted rows also keep a track's voices together, which paintEvent
  // needs for its bands.
  std::stable_sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a->sortKey() < b->sortKey(); });
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->Create(static_cast<int>(i) * kRowHeight, kFirstId + 15 * static_cast<int>(i), true);
    for (int c = 0; c < CConsoleTrackRow::kColumnCount; ++c)
      if (QWidget* w = rows_[i]->control(c); w && c != CConsoleTrackRow::kNameCopy &&
                                             (c != CConsoleTrackRow::kLock || (d && d->IsLinked())))
        w->show();
  }
  ResizeToRows();
}

CConsoleTrackRow* CConsoleTrackPane::RowAt(int index) const {
  return index >= 0 && index < RowCount() ? rows_[static_cast<size_t>(index)].get() : nullptr;
}

CConsoleTrackRow* CConsoleTrackPane::FindRow(int track, int voice) const {
  for (const auto& row : rows_)
    if (row->track() == track && row->voice() == voice) return row.get();
  return nullptr;
}

// Indices shift when a row comes or goes; with stale ids RowOfId would hand a command to the wrong
// row.
void CConsoleTrackPane::Relayout() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i]->SetFirstId(kFirstId + 15 * static_cast<int>(i));
    rows_[i]->MoveTo(static_cast<int>(i) * kRowHeight);
  }
  ResizeToRows();
}

void CConsoleTrackPane::ResizeToRows() {
  setMinimumHeight(ContentHeight());
  update();
}

// Returns false when the voice already has a row. Otherwise the row goes before the first larger
// key, track in the high half and voice in the low: track 3, voice 1 is 0x30001.
bool CConsoleTrackPane::AddRow(int track, int voice) {
  if (FindRow(track, voice)) return false;
  const uint32_t key = uint32_t(track) << 16 | uint32_t(voice);
  auto at = std::find_if(rows_.begin(), rows_.end(), [key](const auto& r) { return r->sortKey() > key; });
  const int index = static_cast<int>(at - rows_.begin());
  auto& row = *rows_.insert(at, std::make_unique<CConsoleTrackRow>(*this, track, voice));
  row->Create(index * kRowHeight, kFirstId + 15 * index, true);
  for (int c = 0; c < CConsoleTrackRow::kColumnCount; ++c)
    if (QWidget* w = row->control(c); w && c != CConsoleTrackRow::kNameCopy && (c != CConsoleTrackRow::kLock || doc()->IsLinked()))
      w->show();
  Relayout();
  return true;
}

void CConsoleTrackPane::RemoveRow(int track, int voice) {
  std::erase_if(rows_, [&](const auto& r) { return r->track() == track && r->voice() == voice; });
  Relayout();
}

// Voice 255 takes out the rows of the whole track. Erasing a row deletes its controls, so no
// pointer to it may be used afterwards.
void CConsoleTrackPane::RemoveTrackRows(int track, int voice) {
  std::erase_if(rows_, [&](const auto& r) { return r->track() == track && (voice == 255 || r->voice() == voice); });
  Relayout();
}

// Fifteen ids belong to a row: kFirstId + 34 is row 2, column 4. An id past the last row gives
// null though the column is set; an id below kFirstId leaves the column alone.
CConsoleTrackRow* CConsoleTrackPane::RowOfId(int id, int* column) const {
  const int offset = id - kFirstId;
  if (offset < 0) return nullptr;
  if (column) *column = offset % 15;
  return RowAt(offset / 15);
}

void CConsoleTrackPane::OnRowCommand(int id, int code, int position) {
  int column = 0;
  CConsoleTrackRow* row = RowOfId(id, &column);
  MidiDocBase* d = doc();
  // A row of a track that is gone is left alone.
  if (!row || !d || !d->sequence.GetTrack(row->track())) return;
  SetCurrentMidDoc(d);
  auto* w = row->control(column);
  switch (column) {
    case CConsoleTrackRow::kChannel:
      if (code == kCbnSelChange)
        OnChannelOrPort(*row, static_cast<CMCComboBox*>(w)->GetCurSel(), row->key() >> 4, false);
      break;
    case CConsoleTrackRow::kPort:
      OnChannelOrPort(*row, row->key() & 15, static_cast<CMidiDeviceCombo*>(w)->GetSelectedDevice(), true);
      break;
    case CConsoleTrackRow::kLock: OnLockToggled(*row, static_cast<QCheckBox*>(w)->isChecked()); break;
    case CConsoleTrackRow::kInstrument:
      if (code == kCbnSelChange) OnInstrumentChosen(*row, static_cast<CMCComboBox*>(w)->GetCurSel());
      break;
    case CConsoleTrackRow::kMute: OnMuteToggled(*row, static_cast<QToolButton*>(w)->isChecked()); break;
    case CConsoleTrackRow::kSolo: OnSoloToggled(*row, static_cast<QToolButton*>(w)->isChecked()); break;
    case CConsoleTrackRow::kVolume: OnVolumeScroll(*row, code, position); break;
    case CConsoleTrackRow::kPan: OnPanScroll(*row, code, position); break;
    case CConsoleTrackRow::kTranspose:
      if (code == kCbnSelChange) {
        auto* combo = static_cast<CMCComboBox*>(w);
        OnTransposeChosen(*row, combo->GetItemData(combo->GetCurSel()).toInt());
      }
      break;
    default: break;
  }
}

void CConsoleTrackPane::OnColorClicked(CConsoleTrackRow& row) {
  MidiDocBase* d = doc();
  if (!d) return;
  // A colour can be changed only for a linked score in colour mode 2; otherwise a message is shown
  // and nothing is written.
  if (!d->IsLinked() || d->colorMode != 2) {
    ShowMidiViewMessage(LoadResString(kColorModeMessage), QString());
    return;
  }
  auto* label = static_cast<CMCColorLabel*>(row.control(CConsoleTrackRow::kColor));
  const QColor now = label->swatch();
  // Red goes into the low byte: 255, 128, 0 packs to 0x0080FF. The dialog changes the value in
  // place, and a false result ends the matter before anything is written.
  uint32_t colour = uint32_t(now.red()) | uint32_t(now.green()) << 8 | uint32_t(now.blue()) << 16;
  if (!ConsoleColorDialog()(this, &colour)) return;
  KeepingLinkedFlag(*d, [&] {
    int part = 0, staff = 0;
    ScoreStaffOfTrack(*d, row.track(), &part, &staff);
    TrackSettingsRecord r;
    r.partColorIndex = part, r.part = part, r.staff = staff, r.voice = ScoreVoiceOf(*d, part, staff, row.key());
    r.color = static_cast<int32_t>(colour);
    ApplyTrackSettingsToScore(*d, r);
    row.Refresh(CConsoleTrackRow::kColor, CConsoleTrackRow::kColor);
    d->NotifyViews(nullptr, kUpdateTrackChanged, nullptr);
  });
}

void CConsoleTrackPane::OnNameEdited(CConsoleTrackRow& row, const QString& text) {
  MidiDocBase* d = doc();
  if (!d) return;
  KeepingLinkedFlag(*d, [&] {
    // At most 25 characters are kept. The string must live until the score has taken it, as the
    // record holds only a pointer.
    const std::string name = text.left(25).toLatin1().toStdString();
    int part = 0, staff = 0;
    ScoreStaffOfTrack(*d, row.track(), &part, &staff);
    if (d->IsLinked()) {
      TrackSettingsRecord r;
      r.partColorIndex = part, r.part = part, r.staff = staff, r.voice = ScoreVoiceOf(*d, part, staff, row.key());
      r.names = name.c_str();
      ApplyTrackSettingsToScore(*d, r);
    }
    // The name goes to each voice of the track that has a row, together with that voice's own
    // program.
    for (const auto& other : rows_) {
      if (other->track() != row.track()) continue;
      if (CMidiTrack* t = d->sequence.GetTrack(other->track()))
        t->SetInstrumentName(other->voice(), name, StateOf(*d, other->key()).program & 0x7F, true);
      other->Refresh(CConsoleTrackRow::kNameCopy, CConsoleTrackRow::kName);
    }
  });
}

// Moves a voice to another port and channel. The sound is carried over first, then the song's map,
// the score, the rows and the engine follow; the old key is still needed after the map has
// changed.
void CConsoleTrackPane::OnChannelOrPort(CConsoleTrackRow& row, int channel, int port, bool portChanged) {
  MidiDocBase* d = doc();
  CMidiTrack* track = d ? d->sequence.GetTrack(row.track()) : nullptr;
  if (!track || channel < 0 || channel > 15 || port < 0) return;
  const uint16_t old = row.key();
  const uint16_t key = static_cast<uint16_t>((port << 4 | channel) & kKeyMask);
  if (key == old) return;
  KeepingLinkedFlag(*d, [&] {
    const bool drumsBefore = IsDrumKey(*d, old);
    // This must be asked before the map changes below; afterwards the voice itself would be
    // counted and the sound would not be carried over.
    if (d->CountTracksUsingChannel(key) == 0) {
      // A channel nobody plays takes the voice's sound along.
      const ChannelState& from = StateOf(*d, old);
      ChannelState& to = StateOf(*d, key);
      to.program = from.program, to.volume = from.volume, to.pan = from.pan;
      if (portChanged) to.transposition = from.transposition;
      if (to.program < 128) SendChannel(key, 0xC0, to.program);
      SendChannel(key, 0xB0, 7, to.volume);
      SendChannel(key, 0xB0, 10, to.pan);
      // The transposition goes in the low byte in two's complement: -2 is sent as 0xFE. With the
      // port unchanged, the target channel keeps its own.
      if (portChanged) MidiEngineCommandSink()(0x82000000u | uint32_t(key) << 12 | (uint32_t(to.transposition) & 0xFF), 0);
      to.flags = from.flags;
      SendFlags(*d, key);
    }
    // Bits above the key are kept: 0x1203 with key 0x15 becomes 0x1215.
    track->set_channel_map(row.voice(), static_cast<uint16_t>((track->channel_map(row.voice()) & ~kKeyMask) | key));
    if (d->IsLinked()) {
      int part = 0, staff = 0;
      ScoreStaffOfTrack(*d, row.track(), &part, &staff);
      TrackSettingsRecord r;
      // The score still has the voice on its old channel, so it is found by the old key.
      r.partColorIndex = part, r.part = part, r.staff = staff, r.voice = ScoreVoiceOf(*d, part, staff, old);
      r.port = key >> 4, r.channel = key & 15;
      if (r.voice != 255) ApplyTrackSettingsToScore(*d, r);
    }
    // Refresh reads the key anew from the map, so from here on row.key() is the new one; the old
    // is kept apart for the steps that follow.
    for (const auto& other : rows_)
      if (other->track() == row.track() && other->voice() == row.voice()) other->Refresh(2, 14);
    MidiEngineCommandSink()(0x9C000000u | uint32_t(old) << 12 | key, 0);
    // Instrument names and drum names are different lists, so the list is refilled when the move
    // crosses between them; column 7 is the instrument.
    if (IsDrumKey(*d, key) != drumsBefore) row.FillInstruments(), row.Refresh(7, 7);
    d->recorder().SelectTargetTrack();
    // The solo named a channel that this voice has left; it is lifted altogether, so mute and solo
    // are redrawn in all rows.
    if (d->soloChannel == old) {
      d->soloChannel = MidiDocumentCore::kNoChannel;
      d->UnmuteAllChannels();
      RefreshByChannel(kAllKeys, CConsoleTrackRow::kMute, CConsoleTrackRow::kSolo);
    }
  });
}

void CConsoleTrackPane::OnLockToggled(CConsoleTrackRow& row, bool locked) {
  MidiDocBase* d = doc();
  if (!d || !d->IsLinked()) return;
  KeepingLinkedFlag(*d, [&] {
    int part = 0, staff = 0;
    ScoreStaffOfTrack(*d, row.track(), &part, &staff);
    TrackSettingsRecord r;
    r.partColorIndex = part, r.part = part, r.staff = staff, r.voice = ScoreVoiceOf(*d, part, staff, row.key());
    r.active = locked ? 1 : 0;
    // 255 means that no score voice was found on this channel, so there is nothing to write to.
    if (r.voice != 255) ApplyTrackSettingsToScore(*d, r);
  });
}

// Copies one column's value from the channel state to the linked score. The state has to be
// changed first, since the value is not passed in; the other settings in the record keep their
// defaults.
void CConsoleTrackPane::SetVoiceState(CConsoleTrackRow& row, int column) {
  MidiDocBase* d = doc();
  if (!d || !d->IsLinked()) return;
  int part = 0, staff = 0;
  ScoreStaffOfTrack(*d, row.track(), &part, &staff);
  const ChannelState& s = StateOf(*d, row.key());
  TrackSettingsRecord r;
  r.partColorIndex = part, r.part = part, r.staff = staff, r.voice = ScoreVoiceOf(*d, part, staff, row.key());
  if (r.voice == 255) return;
  switch (column) {
    case CConsoleTrackRow::kInstrument: r.program = s.program; break;
    case CConsoleTrackRow::kMute: r.mute = s.flags & 0x80 ? 1 : 0; break;
    case CConsoleTrackRow::kSolo: r.solo = d->soloChannel == row.key() ? 1 : 0; break;
    case CConsoleTrackRow::kVolume: r.volume = s.volume; break;
    case CConsoleTrackRow::kPan: r.pan = s.pan; break;
    case CConsoleTrackRow::kTranspose: r.optionValue = s.transposition; break;
    default: return;
  }
  ApplyTrackSettingsToScore(*d, r);
}

void CConsoleTrackPane::WriteStatesToScore(bool mute) {
  if (mute) {
    for (const auto& row : rows_) SetVoiceState(*row, CConsoleTrackRow::kMute);
    return;
  }
  // The score keeps one solo pair, which any voice written as not solo clears: the solo voices
  // are written last.
  MidiDocBase* d = doc();
  if (!d) return;
  // With keys 0, 1 and 2 and solo on 1, the first pass writes 0 and 2, the second 1.
  for (const bool solo : {false, true})
    for (const auto& row : rows_)
      if ((d->soloChannel == row->key()) == solo) SetVoiceState(*row, CConsoleTrackRow::kSolo);
}

void CConsoleTrackPane::OnInstrumentChosen(CConsoleTrackRow& row, int program) {
  MidiDocBase* d = doc();
  if (!d || program < 0 || program > 127) return;
  KeepingLinkedFlag(*d, [&] {
    ChannelState& s = StateOf(*d, row.key());
    s.program = static_cast<uint8_t>(program);
    // A linked song gets the program change at tick 0 and the score is told. A song of its own is
    // not edited while it plays: the value stays in the channel state, marked as set by hand.
    // Otherwise the event is simply inserted.
    if (d->IsLinked()) {
      s.flags |= 0x1;
      d->sequence.InsertProgramChangeAll(row.key(), 0, program);
      SetVoiceState(row, CConsoleTrackRow::kInstrument);
    } else if (d->IsPlaying()) {
      s.flags |= 0x1;
      d->SetModifiedFlag(true);
    } else {
      d->sequence.InsertProgramChangeAll(row.key(), 0, program);
    }
    // Rows of other voices on the same channel share the state and must show the new program too.
    RefreshByChannel(row.key(), CConsoleTrackRow::kInstrument, CConsoleTrackRow::kInstrument);
    SendChannel(row.key(), 0xC0, program);
    SendFlags(*d, row.key());
  });
}

void CConsoleTrackPane::OnMuteToggled(CConsoleTrackRow& row, bool muted) {
  MidiDocBase* d = doc();
  if (!d) return;
  KeepingLinkedFlag(*d, [&] {
    ChannelState& s = StateOf(*d, row.key());
    // Bit 0x80 is the mute; the other flags, among them those for values set by hand, are kept.
    s.flags = static_cast<uint8_t>(muted ? s.flags | 0x80 : s.flags & ~0x80);
    SetVoiceState(row, CConsoleTrackRow::kMute);
    // The solo channel is worked out again from the new mute, so both columns are redrawn in all
    // rows and the solo is written to the score after that.
    d->UpdateSoloChannel();
    SendFlags(*d, row.key());
    RefreshByChannel(kAllKeys, CConsoleTrackRow::kMute, CConsoleTrackRow::kSolo);
    WriteStatesToScore(false);
  });
}

void CConsoleTrackPane::OnSoloToggled(CConsoleTrackRow& row, bool solo) {
  MidiDocBase* d = doc();
  if (!d) return;
  KeepingLinkedFlag(*d, [&] {
    if (solo) {
      d->SoloChannel(row.key());
      StateOf(*d, row.key()).flags &= ~0x80;
    } else {
      d->soloChannel = MidiDocumentCore::kNoChannel;
      d->UnmuteAllChannels();
    }
    // Solo is written for this row, then the mutes of all rows, since lifting a solo unmutes
    // channels beyond this one.
    SetVoiceState(row, CConsoleTrackRow::kSolo);
    RefreshByChannel(kAllKeys, CConsoleTrackRow::kMute, CConsoleTrackRow::kSolo);
    WriteStatesToScore(true);
  });
}

namespace {

// Page up raises a row's value by ten, page down lowers it; top and bottom are the ends.
int RowScroll(int value, int code, int position) {
  switch (code) {
    case kSbLineUp: value += 1; break;
    case kSbLineDown: value -= 1; break;
    case kSbPageUp: value += 10; break;
    case kSbPageDown: value -= 10; break;
    case kSbThumbPosition:
    case kSbThumbTrack: value = position; break;
    case kSbTop: value = 0; break;
    case kSbBottom: value = 127; break;
    default: break;
  }
  // Steps near an end stop there: 125 and page up give 127.
  return std::clamp(value, 0, 127);
}

}  // namespace

void CConsoleTrackPane::OnVolumeScroll(CConsoleTrackRow& row, int code, int position, bool commit) {
  ApplyLevel(row, CConsoleTrackRow::kVolume, code, position, commit);
}

void CConsoleTrackPane::OnPanScroll(CConsoleTrackRow& row, int code, int position, bool commit) {
  ApplyLevel(row, CConsoleTrackRow::kPan, code, position, commit);
}

// Shared by volume and pan. The new value is worked out from the row's shown copy and stored in
// the channel state; song and score get it only when it is to last.
void CConsoleTrackPane::ApplyLevel(CConsoleTrackRow& row, int column, int code, int position, bool commit) {
  MidiDocBase* d = doc();
  if (!d || code == kSbEndScroll) return;
  // Volume: controller 7, flags bit 1; pan: controller 10, flags bit 2.
  const bool volume = column == CConsoleTrackRow::kVolume;
  const int controller = volume ? 7 : 10;
  const uint8_t byHand = volume ? 0x2 : 0x4;
  int& shown = volume ? row.volume : row.pan;
  const int value = RowScroll(shown, code, position);
  KeepingLinkedFlag(*d, [&] {
    ChannelState& s = StateOf(*d, row.key());
    shown = value;
    (volume ? s.volume : s.pan) = static_cast<uint8_t>(value);
    // While the thumb is dragged the sound follows, but song and score wait for the final
    // position. ReapplyRows passes commit as false to send levels without editing.
    if (commit && code != kSbThumbTrack) {
      if (d->IsLinked()) {
        s.flags |= byHand;
        d->sequence.InsertControlChangeAll(row.key(), 0, controller, value);
        SetVoiceState(row, column);
      } else if (d->IsPlaying()) {
        s.flags |= byHand;
        d->SetModifiedFlag(true);
      } else {
        d->sequence.InsertControlChangeAll(row.key(), 0, controller, value);
      }
    }
    // The text column follows its bar, so column + 1 brings the number up to date.
    RefreshByChannel(row.key(), column, column + 1);
    SendChannel(row.key(), 0xB0, controller, value);
    SendFlags(*d, row.key());
  });
}

void CConsoleTrackPane::OnTransposeChosen(CConsoleTrackRow& row, int value) {
  MidiDocBase* d = doc();
  if (!d) return;
  value = std::clamp(value, -24, 24);
  KeepingLinkedFlag(*d, [&] {
    StateOf(*d, row.key()).transposition = static_cast<int8_t>(value);
    SetVoiceState(row, CConsoleTrackRow::kTranspose);
    row.Refresh(CConsoleTrackRow::kTranspose, CConsoleTrackRow::kTranspose);
    // Key 3 with -12 gives 0x820030F4: the key from bit 12 up, the value as a signed byte.
    MidiEngineCommandSink()(0x82000000u | uint32_t(row.key()) << 12 | (uint32_t(value) & 0xFF), 0);
  });
}

// Sends the rows' levels, transposition and program to the engine again without editing the song.
// Volume and pan pass through ApplyLevel at their present value, which also turns an unset level
// in the channel state into the shown default, 100 or 64.
void CConsoleTrackPane::ReapplyRows() {
  MidiDocBase* d = doc();
  if (!d) return;
  for (const auto& row : rows_) {
    OnVolumeScroll(*row, kSbThumbPosition, row->volume, false);
    OnPanScroll(*row, kSbThumbPosition, row->pan, false);
    const ChannelState& s = StateOf(*d, row->key());
    MidiEngineCommandSink()(0x82000000u | uint32_t(row->key()) << 12 | (uint32_t(s.transposition) & 0xFF), 0);
    if (s.program < 128) SendChannel(row->key(), 0xC0, s.program);
  }
}

// The transpose list of the recorder's target track is disabled while on is set; with on false it
// is enabled again in every row.
void CConsoleTrackPane::EnableRecordRows(bool on) {
  MidiDocBase* d = doc();
  const int target = d ? d->recorder().target_track() : 127;
  for (const auto& row : rows_)
    if (QWidget* w = row->control(CConsoleTrackRow::kTranspose)) w->setEnabled(!(on && row->track() == target));
}

void CConsoleTrackPane::RefreshByChannel(uint16_t key, int first, int last) {
  for (const auto& row : rows_)
    if (key == kAllKeys || row->key() == (key & kKeyMask)) row->Refresh(first, last);
}

// Track 127 and voice 255 stand for all. Codes 9 and 10 refill the instrument list, 13 takes up a
// changed channel, 26 shows the names again; other codes do nothing.
void CConsoleTrackPane::UpdateRows(int code, int track, int voice) {
  MidiDocBase* d = doc();
  if (!d) return;
  for (const auto& row : rows_) {
    if ((track != 127 && row->track() != track) || (voice != 255 && row->voice() != voice)) continue;
    switch (code) {
      case 9:
      case 10:
        row->FillInstruments();
        row->Refresh(CConsoleTrackRow::kInstrument, CConsoleTrackRow::kInstrument);
        break;
      case 13: {
        const CMidiTrack* t = d->sequence.GetTrack(row->track());
        if (!t) break;
        const uint16_t key = static_cast<uint16_t>(t->channel_map(row->voice()) & kKeyMask);
        // This comparison has to come before set_key and Refresh, both of which replace the old
        // key that goes into the message.
        if (key != row->key()) MidiEngineCommandSink()(0x9C000000u | uint32_t(row->key()) << 12 | key, 0);
        row->set_key(key);
        row->Refresh(CConsoleTrackRow::kColor, CConsoleTrackRow::kPort);
        break;
      }
      case 26: row->Refresh(CConsoleTrackRow::kNameCopy, CConsoleTrackRow::kName); break;
      default: break;
    }
  }
}

void CConsoleTrackPane::SyncRowChannel(int track, int voice, int first, int last) {
  MidiDocBase* d = doc();
  const CMidiTrack* t = d ? d->sequence.GetTrack(track) : nullptr;
  if (!t) return;
  for (const auto& row : rows_) {
    if (row->track() != track || row->voice() != voice) continue;
    // Unlike code 13 of UpdateRows, this takes up the key with no message to the engine.
    row->set_key(static_cast<uint16_t>(t->channel_map(voice) & kKeyMask));
    row->Refresh(first, last);
  }
}

// Create installs this filter on the colour labels. A press on one is used up here; everything
// else goes on to the base class.
bool CConsoleTrackPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress)
    for (const auto& row : rows_)
      if (row->control(CConsoleTrackRow::kColor) == watched) {
        OnColorClicked(*row);
        return true;
      }
  return QWidget::eventFilter(watched, event);
}

void CConsoleTrackPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor face = palette().color(QPalette::Button);
  const auto shifted = [](const QColor& c, int d) {
    return QColor(std::clamp(c.red() + d, 0, 255), std::clamp(c.green() + d, 0, 255), std::clamp(c.blue() + d, 0, 255));
  };
  const QColor bands[2] = {shifted(face, 10), shifted(face, -5)};
  painter.fillRect(rect(), bands[0]);
  // One band per track; a band ends two thirds into the next track's first row.
  int band = 0, top = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const bool last = i + 1 == rows_.size();
    // Only the last row of a track gets past here, so a band is painted once per track; the test
    // for the last row keeps i + 1 in range.
    if (!last && rows_[i + 1]->track() == rows_[i]->track()) continue;
    const int bottom = last ? height() : static_cast<int>(i + 1) * kRowHeight + kRowHeight * 2 / 3;
    painter.fillRect(QRect(0, top, width(), bottom - top), bands[band]);
    band ^= 1;
    top = bottom;
  }
}

void CConsoleTrackPane::keyPressEvent(QKeyEvent* event) {
  if (ConsoleKeyFilter()(event)) return;
  if (event->key() == Qt::Key_Escape) {
    ShowPlaybackConsole(false, false, false, false);
    return;
  }
  // In a line edit a space is text and must not start the song.
  if (event->key() == Qt::Key_Space && !qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    if (MidiDocBase* d = doc()) d->PlayPause(false);
    return;
  }
  QWidget::keyPressEvent(event);
}

void CConsoleTrackPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  // The pane serves as a handle for the whole console window. Kept is the pointer's distance from
  // the frame's corner: a press at 510, 320 with the frame at 500, 300 gives 10, 20, and moving to
  // 600, 400 puts the frame at 590, 380.
  dragFrom_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void CConsoleTrackPane::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) window()->move(event->globalPosition().toPoint() - dragFrom_);
}

void CConsoleTrackPane::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

// ---- process-wide entry points ----

void UpdateConsoleTrackRows(int code, int value, int extra, int track, int voice) {
  (void)value, (void)extra;
  // With no console open there is no pane, and the call does nothing; the two functions below
  // behave alike.
  if (CConsoleTrackPane* pane = OpenPane()) pane->UpdateRows(code, track, voice);
}

void UpdateConsoleRowsByChannel(uint16_t key, int first, int last) {
  if (CConsoleTrackPane* pane = OpenPane()) pane->RefreshByChannel(key, first, last);
}

void SyncConsoleRowChannel(int track, int voice, int first, int last) {
  if (CConsoleTrackPane* pane = OpenPane()) pane->SyncRowChannel(track, voice, first, last);
}
