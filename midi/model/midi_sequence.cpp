/*
 * Keeps a song's track slots and the list of selected events, and tears both down in a fixed
 * order. A slot may be empty, so the lookups skip null entries and answer 127 when they find
 * nothing. Selected events are linked both ways, by the list and by their own selection position,
 * so deselecting clears both before events are destroyed. Deleting a selection runs from a
 * snapshot of the list through view notice and deselection to removal within one undo group.
 */
#include "midi/model/midi_sequence.h"

#include <algorithm>
#include <unordered_set>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"

CMidiSequence::CMidiSequence() = default;

CMidiSequence::~CMidiSequence() {
  // Records own removed events; free them before the tracks go.
  undo_.RemoveAll();
  redo_.RemoveAll();
  selection_.RemoveAll();
  DeleteAllTracks();
}

int CMidiSequence::GetTrackCount() const {
  int n = 0;
  for (CMidiTrack* t : tracks_) n += t != nullptr;
  return n;
}

int CMidiSequence::GetNextTrackIndex(int number) const {
  for (int i = number + 1; i < static_cast<int>(tracks_.size()); ++i)
    if (tracks_[i]) return i;
  return kNoTrack;
}

int CMidiSequence::GetPrevTrackIndex(int number) const {
  // Clamping lets a caller pass the array size, or more, to start from the last slot.
  for (int i = std::min(number, static_cast<int>(tracks_.size())) - 1; i >= 0; --i)
    if (tracks_[i]) return i;
  return kNoTrack;
}

int CMidiSequence::GetNthTrackIndex(int n) const {
  // The countdown runs only on occupied slots: with slots {A, empty, B}, n = 1 passes A and
  // returns index 2.
  for (int i = 0; i < static_cast<int>(tracks_.size()); ++i)
    if (tracks_[i] && n-- == 0) return i;
  return kNoTrack;
}

int CMidiSequence::GetTrackOrdinal(int number) const {
  if (number < 0 || number >= static_cast<int>(tracks_.size()) || !tracks_[number]) return kNoTrack;
  int n = 0;
  for (int i = 0; i < number; ++i) n += tracks_[i] != nullptr;
  return n;
}

int32_t CMidiSequence::GetEndTime() const {
  int32_t end = 0;
  for (CMidiTrack* t : tracks_) {
    if (!t) continue;
    if (CMidiEvent* tail = t->GetTailEvent()) end = std::max(end, tail->GetTime());
  }
  return end;
}

void CMidiSequence::SetTrack(int number, CMidiTrack* track) {
  if (number < 0 || number >= 127) return;
  // Growing fills the skipped slots with null, which creates the gaps the lookups step over.
  if (number >= static_cast<int>(tracks_.size())) tracks_.resize(number + 1, nullptr);
  delete tracks_[number];
  tracks_[number] = track;
  if (track) track->set_number(static_cast<int8_t>(number));
}

CMidiTrack* CMidiSequence::AddTrack() {
  // Empty slots count towards the limit too, since the new number is the array size and 127 must
  // stay free to mean no track.
  if (tracks_.size() >= 127) return nullptr;
  auto* t = new CMidiTrack();
  const int n = static_cast<int>(tracks_.size());
  t->set_number(static_cast<int8_t>(n));
  t->set_display_number(n);
  tracks_.push_back(t);
  return t;
}

CMidiTrack* CMidiSequence::AddAuxTrack() {
  if (aux_.size() >= 127) return nullptr;
  auto* t = new CMidiTrack();
  // Index 0 becomes -1 and index 1 becomes -2; GetTrack complements the number again to find the
  // slot.
  t->set_number(static_cast<int8_t>(~static_cast<int>(aux_.size())));
  t->set_display_number(0);
  aux_.push_back(t);
  return t;
}

void CMidiSequence::DeleteAllTracks() {
  DeselectAll();
  for (CMidiTrack* t : aux_) delete t;
  aux_.clear();
  while (!tracks_.empty()) {
    CMidiTrack* t = tracks_.back();
    tracks_.pop_back();
    delete t;
  }
}

void CMidiSequence::DeselectAll() {
  while (auto* e = static_cast<CMidiEvent*>(selection_.RemoveTail())) e->set_selection_position(0);
}

int CMidiSequence::DeleteSelection(bool notify, void* sender) {
  std::vector<CMidiEvent*> chosen;
  for (ListPos p = selection_.GetHeadPosition(); p;) {
    auto* e = static_cast<CMidiEvent*>(selection_.GetNext(p, 1));
    if (e) chosen.push_back(e);
  }
  if (chosen.empty()) return 0;
  // A note goes with its partner: keep one half of each selected pair.
  std::unordered_set<CMidiEvent*> set(chosen.begin(), chosen.end());
  std::vector<CMidiEvent*> removals;
  for (CMidiEvent* e : chosen) {
    // With both halves selected only the note-off is skipped; a note-off selected alone stays in
    // the removals.
    if (e->IsNote() && e->GetPartner() && set.count(e->GetPartner()) && e->IsNoteOff()) continue;
    removals.push_back(e);
  }
  MidiDocumentCore* doc = CurrentMidDoc();
  if (doc && notify) {
    CMidiUpdateHint hint;
    int track = -1;
    for (CMidiEvent* e : removals) {
      hint.objects.push_back(e);
      if (e->IsNote() && e->GetPartner()) hint.objects.push_back(e->GetPartner());
      // Tracks 3, 3, 5 give 3, 3, 127, and once mixed the value stays 127.
      track = (track == -1 || track == e->track()) ? e->track() : kNoTrack;
    }
    hint.track = track < 0 ? kNoTrack : track;
    doc->NotifyViews(sender, kUpdateEventsRemoved, &hint);
  }
  DeselectAll();
  BeginMidiUndoGroup(nullptr, 0);
  // Events may be freed here, so afterwards only the number of removals is used.
  for (CMidiEvent* e : removals) e->RemoveFromTrack(nullptr, false, sender);
  EndMidiUndoGroup(nullptr, 0);
  if (doc) doc->SetModifiedFlag(true);
  return static_cast<int>(removals.size());
}
