/*
 * Edits one event in a dialog by hosting the column editors that the event itself creates. The
 * constructor lays out a hidden frame for each column from 1 up; OnInitDialog then asks the event
 * for its editors, which can find their places through CellRect, and loads them. OK stores the
 * editors into the event as one undo group and destroys them, while Cancel leaves them to the
 * destructor. The event and owner must be set before the dialog is shown.
 */
#include "midi_views/midi_event_dlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "midi/model/midi_object.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_edit_services.h"

namespace {

// Whether the track still holds the event (a note whose duration became 0 leaves its track).
bool TrackHolds(const CMidiTrack* track, const CMidiEvent* event) {
  // A linear search that compares addresses and does not look into the sought event, so it can
  // also be asked about an event that has already left the track.
  if (!track) return false;
  const CGlobalList& events = track->events();
  for (ListPos p = events.GetHeadPosition(); p; p = events.NextIndex(p))
    if (track->GetEventAt(p) == event) return true;
  return false;
}

}  // namespace

CMidiEventDlg::CMidiEventDlg(QWidget* parent) : CMidiDialog(parent, QString()) {
  // Columns 1 and 2 side by side, 3 and 4 below them, 5 to 9 as five narrow fields.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  // Column 0 gets neither label nor frame, so its slots in both arrays stay null and must be
  // checked before use.
  for (int i = 1; i < kColumns; ++i) {
    labels_[i] = WithId(new QLabel(QStringLiteral("  "), this), kLabelIds[i]);
    frames_[i] = WithId(new QFrame(this), kFrameIds[i]);
    frames_[i]->setMinimumHeight(24);
    QSizePolicy policy = frames_[i]->sizePolicy();
    // The frames stay hidden and serve as placeholders. Without this policy the layout would give
    // hidden widgets no room, and CellRect would return useless rectangles.
    policy.setRetainSizeWhenHidden(true);
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    frames_[i]->setSizePolicy(policy);
    frames_[i]->hide();
    // Each field takes a label row and a frame row on a grid of ten units. Column 4 lands in row 2
    // at unit 5 with a span of 5; column 7 lands in row 4 at unit 4 with a span of 2.
    const int row = i <= 2 ? 0 : i <= 4 ? 2 : 4;
    const int span = i <= 4 ? 5 : 2;
    const int column = i <= 4 ? ((i + 1) % 2) * 5 : (i - 5) * 2;
    grid->addWidget(labels_[i], row, column, 1, span);
    grid->addWidget(frames_[i], row + 1, column, 1, span);
  }
  for (int c = 0; c < 10; ++c) grid->setColumnMinimumWidth(c, 30);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(MakeOkCancel());
}

CMidiEventDlg::~CMidiEventDlg() { DestroyEditors(); }

QWidget* CMidiEventDlg::Frame(int column) const {
  return column > 0 && column < kColumns ? frames_[static_cast<size_t>(column)] : nullptr;
}

QRect CMidiEventDlg::CellRect(const CMidiEvent&, int column) {
  QWidget* frame = Frame(column);
  // The geometry is relative to the dialog, which is also what ListWidget() returns, so an editor
  // can use it directly.
  return frame ? frame->geometry() : QRect();
}

void CMidiEventDlg::OnInitDialog() {
  if (!event) return;
  setWindowTitle(QString::fromStdString(event->GetColumnText(0)));
  adjustSize();
  layout()->activate();  // the frames have their places before the editors take them
  // The loop below includes this index; the cap at 9 keeps it inside the editor and label arrays.
  const int last = std::min(event->GetColumnCount(), kColumns - 1);
  for (int i = 0; i <= last; ++i) {
    MidiColumnEditor* editor = event->CreateColumnEditor(i, static_cast<MidiEditorList*>(this), owner);
    if (!editor) continue;
    editors_[static_cast<size_t>(i)] = editor;
    if (auto* widget = dynamic_cast<QWidget*>(editor)) widget->setFont(font());
    event->LoadColumnEditor(i, *editor);
    if (labels_[static_cast<size_t>(i)]) labels_[static_cast<size_t>(i)]->setText(QString::fromStdString(event->GetColumnTitle(i)));
  }
  // The first editor that is a widget gets the focus, so typing can start at once.
  for (MidiColumnEditor* editor : editors_)
    if (auto* widget = dynamic_cast<QWidget*>(editor)) {
      widget->setFocus();
      break;
    }
}

void CMidiEventDlg::accept() {
  if (event) {
    // The time and the duration last: a note moved or shortened to nothing may leave its track.
    CMidiTrack* holder = event->GetTrack();
    BeginMidiUndoGroup(nullptr, 0);
    for (const int i : {0, 1, 4, 5, 6, 7, 8, 9, 3, 2}) {
      MidiColumnEditor* editor = editors_[static_cast<size_t>(i)];
      if (!editor) continue;
      // Tested before every store: once the event is gone from its track, the remaining editors
      // are skipped. An event that had no track to begin with is stored without this test.
      if (holder && !TrackHolds(holder, event)) break;
      event->StoreColumnEditor(i, *editor);
    }
    EndMidiUndoGroup(nullptr, 0);
  }
  DestroyEditors();
  CMidiDialog::accept();
}

void CMidiEventDlg::DestroyEditors() {
  // Iterates by reference so that each slot is cleared. The destructor calls this again after an
  // OK and then finds nothing left to destroy.
  for (MidiColumnEditor*& editor : editors_) {
    if (!editor) continue;
    TheColumnEditorFactory().Destroy(editor);  // the event may have left its track
    editor = nullptr;
  }
}
