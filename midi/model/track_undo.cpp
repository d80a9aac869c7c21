#include "midi/model/track_undo.h"

#include "midi/model/midi_document_core.h"

int CTrackUndo::UndoObject(CMidiUndoRecord&) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return 0;
  // The events come and go through the group's own records; this only makes or drops the track.
  if (exists_) doc->sequence.DeleteTrack(track_, true, false);
  else doc->sequence.EnsureTrack(false, track_, true, false);
  exists_ = !exists_;
  return 1;
}
