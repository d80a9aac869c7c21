#include "midi_views/midi_view_services.h"

#include <QApplication>
#include <QMessageBox>

#include "midi/model/midi_sequence.h"
#include "midi_views/mid_doc.h"
#include "midi_views/widgets/new_view_dlg.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "playback/links/midi_play_range_dlg.h"

namespace {

// The row of a track number: its place among the existing tracks, the track count for a number no
// track has (a new track), -1 for none.
int TrackRowOf(const CMidiSequence& song, int track) {
  if (track < 0 || track > 126) return -1;
  const int ordinal = song.GetTrackOrdinal(track);
  return ordinal >= 0 && ordinal < 127 ? ordinal : song.GetTrackCount();
}

// The track number of a row; the new-track row gives the next number no track has.
int TrackOfRow(const CMidiSequence& song, int row) {
  const int count = song.GetTrackCount();
  if (row >= 0 && row < count) return song.GetNthTrackIndex(row);
  return song.GetTrack(count) ? song.TrackArraySize() : count;
}

}  // namespace

bool RunNewViewDialog(NewViewChoice& choice) {
  if (!choice.doc) return false;
  CMidiSequence& song = choice.doc->sequence;
  CNewViewDlg dialog(*choice.doc, QApplication::activeWindow());
  dialog.viewType = choice.kind;
  dialog.trackRow = TrackRowOf(song, choice.track);
  dialog.newTrackOption = choice.newTrackOption;
  if (RunModal(dialog) != QDialog::Accepted) return false;
  choice.kind = dialog.viewType;
  choice.track = TrackOfRow(song, dialog.trackRow);
  return true;
}

bool RunPlayRangeDialog(PlayRangeChoice& choice) {
  CMidiPlayRangeDlg dialog(choice.firstMeasure, choice.lastMeasure, choice.from, choice.to, QApplication::activeWindow());
  dialog.loop = choice.loop ? 1 : 0;
  if (RunModal(dialog) != QDialog::Accepted) return false;
  choice.from = dialog.from;
  choice.to = dialog.to;
  choice.wholePiece = dialog.playAll != 0;
  choice.loop = dialog.loop != 0;
  return true;
}

void ShowMidiViewMessage(const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? LoadResString(57344).section('\n', 0, 0) : caption, text,
                  QMessageBox::Ok);
  RunModal(box);
}
