// Making and deleting whole tracks of a song, with notice and undo, and the song of a new document.
#include <algorithm>
#include <new>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/track_output_port.h"
#include "midi/model/track_undo.h"

namespace {

// Creates and deletes song tracks while keeping the slot array, display numbers, channel counters,
// header count and undo records in agreement. EnsureTrack and DeleteTrack mirror each other: both
// deselect first, group their undo records and shift the display numbers of later tracks by one,
// while slot numbers stay fixed. InitNewSong builds its two tracks through EnsureTrack and then
// empties the undo lists.
void NotifyTrack(MidiDocumentCore& doc, int code, CMidiTrack& t) {
  CMidiUpdateHint hint;
  hint.track = t.number();
  hint.objects.push_back(&t);
  doc.NotifyViews(nullptr, code, &hint);
}

// Moves the display numbers of the tracks after `n` by `step`; with notify, views and consoles
// hear of each of them.
void RenumberAfter(CMidiSequence& s, int n, int step, MidiDocumentCore* doc, bool notify) {
  for (int i = s.GetNextTrackIndex(n); i != kNoTrack; i = s.GetNextTrackIndex(i)) {
    CMidiTrack* t = s.GetTrack(i);
    t->set_display_number(t->display_number() + step);
    if (!notify || !doc) continue;
    NotifyTrack(*doc, kUpdateTrackChanged, *t);
    doc->RefreshConsoleRows(kConsoleTrackName, i, 255);
  }
}

// Takes a track's channel uses out of the song's counters, for a track that goes with its events.
void ReleaseChannelUse(CMidiSequence& s, const CMidiTrack& t) {
  for (int c = 0; c < 16; ++c) {
    const int32_t uses = t.use_count(c);
    // What remains after the counted notes is the marked share: 10 uses with 7 counted leave 3.
    const int32_t marked = uses - t.CountChannelNotes(c, false);
    s.useCount[c] = std::max(0, s.useCount[c] - uses);
    s.markedCount[c] = static_cast<uint8_t>(std::max(0, s.markedCount[c] - marked));
    // The mask bit goes only when no use of the channel is left in the song.
    if (s.useCount[c] == 0) s.useMask &= ~(1u << c);
  }
}

}  // namespace

int CMidiSequence::EnsureTrack(bool withEnd, int n, bool notify, bool withUndo) {
  // An existing track is returned as it is, without notice or undo.
  if (n != kNoTrack && GetTrack(n)) return n;
  const int number = n == kNoTrack ? TrackArraySize() : n;
  // kNoTrack doubles as the failure result, so it cannot be the number of a track.
  if (number < 0 || number >= kNoTrack) return kNoTrack;
  MidiDocumentCore* doc = CurrentMidDoc();
  const bool undo = withUndo && doc && doc->undoRecording;
  MidiUndoPause pause(doc, !undo);
  DeselectAll();
  auto* t = new (std::nothrow) CMidiTrack();
  if (!t) return kNoTrack;
  if (undo) BeginMidiUndoGroup(nullptr, 0);
  SetTrack(number, t);
  // The ordinal is asked for after SetTrack, when the new track already has its slot.
  t->set_display_number(GetTrackOrdinal(number));
  if (number == 0 && track0IsTempo) t->set_flags(t->flags() | CMidiTrack::kTempoTrack);
  if (undo) CTrackUndo(true, number).RecordUndoObject(nullptr);
  if (withEnd) {
    t->SetKeySignature(0, false, 0);
    CMetaEvent end(kMetaEndOfTrack, 0, nullptr);
    CMidiEvent* e = t->GetEventAt(end.InsertCopyIntoTrack(t, false, 0));
    if (e && undo) e->RecordUndoInsert(nullptr);
    // A negative length becomes 0 once the track has an end event; a length already set is kept.
    if (doc && doc->songLength < 0) doc->songLength = 0;
  }
  AssignTrackOutputPort(*t, 255);
  ++header_.trackCount;
  if (notify && doc) NotifyTrack(*doc, kUpdateTrackAdded, *t);
  RenumberAfter(*this, number, 1, doc, notify);
  if (undo) EndMidiUndoGroup(nullptr, 0);
  return number;
}

int CMidiSequence::DeleteTrack(int n, bool notify, bool withUndo) {
  if (n < -128 || n > 255) return kNoTrack;
  if (n & 0x80) {
    // Both signed and unsigned forms of the byte lead to the same auxiliary slot: -1 and 255 give
    // 1, -128 and 128 give 128.
    const int slot = (~n & 0xFF) + 1;
    return RemoveAuxTrack(slot) == slot ? n : kNoTrack;
  }
  CMidiTrack* t = GetTrack(n);
  if (!t) return kNoTrack;
  MidiDocumentCore* doc = CurrentMidDoc();
  const bool undo = withUndo && doc && doc->undoRecording;
  MidiUndoPause pause(doc, !undo);
  if (undo) BeginMidiUndoGroup(nullptr, 0);
  DeselectAll();
  if (notify && doc) {
    // Sent while the track still exists, because the hint carries a pointer to it.
    NotifyTrack(*doc, kUpdateTrackRemoving, *t);
    doc->NotifyConsoles(kConsoleTrackRemoved, static_cast<uint32_t>(n));
  }
  if (undo) {
    // Tail first, so that undo puts the events back head first, each after its predecessor.
    while (const ListPos p = t->events().GetTailPosition()) {
      CMidiEvent* e = t->GetEventAt(p);
      if (!e || e->list_position() != p) break;  // the track's destruction frees the rest
      e->RemoveFromTrack(t, false, nullptr);
    }
  }
  // Must run before the track is deleted, since it reads the track's own counters.
  ReleaseChannelUse(*this, *t);
  t->DetachTrackers();
  // The slot is cleared first, so a lookup cannot return the deleted track. A gap in the middle
  // stays; only empty slots at the tail are dropped.
  tracks_[n] = nullptr;
  delete t;
  if (header_.trackCount) --header_.trackCount;
  while (!tracks_.empty() && !tracks_.back()) tracks_.pop_back();
  RenumberAfter(*this, n, -1, doc, notify);
  if (undo) {
    // Recorded after the removal of the events, so that undo, running backwards, restores the
    // track before its events.
    CTrackUndo(false, n).RecordUndoObject(nullptr);
    EndMidiUndoGroup(nullptr, 0);
  }
  if (doc) doc->SetModifiedFlag(true);
  return n;
}

int CMidiSequence::InitNewSong() {
  if (MidiDocumentCore* doc = CurrentMidDoc()) doc->songLength = 10000;
  if (EnsureTrack(true, 0, false, true) == kNoTrack || EnsureTrack(true, 1, false, true) == kNoTrack) return 0;
  ResetMidiReadState();
  track0IsTempo = true;
  CMidiTrack* t0 = GetTrack(0);
  // Set here because EnsureTrack tests track0IsTempo, which becomes true only after track 0 was
  // made.
  t0->set_flags(t0->flags() | CMidiTrack::kTempoTrack);
  SetSmpteOffset(0, 0, 0, 0, 0);
  SetTempo(0, 0);
  SetTimeSignature(4, 2, 0, 8, 0);
  // Comes last, since the calls to EnsureTrack ask for undo and may have left records; a new song
  // starts with nothing to undo.
  undo_.RemoveAll();
  redo_.RemoveAll();
  return 1;
}
