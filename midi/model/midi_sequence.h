// A song: its tracks, the selection list, the undo and redo lists and the channel use over all
// tracks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "midi/model/global_list.h"
#include "midi/model/midi_undo_list.h"

class CMidiTrack;
class CMidiEvent;

class CMidiSequence {
 public:
  CMidiSequence();
  ~CMidiSequence();
  CMidiSequence(const CMidiSequence&) = delete;
  CMidiSequence& operator=(const CMidiSequence&) = delete;

  // 0-126 index the track array, numbers with bit 7 set the auxiliary array by their complement;
  // 127 and numbers beyond the arrays give null.
  CMidiTrack* GetTrack(int number) const;
  int GetTrackCount() const { return static_cast<int>(tracks_.size()); }
  // Appends a new empty track (at most 127); null when the array is full.
  CMidiTrack* AddTrack();
  // Appends a track to the auxiliary array; its number is the complement of its index.
  CMidiTrack* AddAuxTrack();
  void DeleteAllTracks();

  // Deselects every event without notification.
  void DeselectAll();
  // Removes the selected events from their tracks (a note with its partner) inside one undo group;
  // views get update 22 with the removed events before any of them is freed.
  int DeleteSelectedEvents(void* sender);

  CGlobalList& selection() { return selection_; }
  CMidiUndoList& undo() { return undo_; }
  CMidiUndoList& redo() { return redo_; }

  // Channel use over all tracks.
  std::array<int32_t, 16> useCount{};
  std::array<uint8_t, 16> markedCount{};
  uint32_t useMask = 0;

 private:
  std::vector<CMidiTrack*> tracks_;
  std::vector<CMidiTrack*> aux_;
  CGlobalList selection_;
  CMidiUndoList undo_;
  CMidiUndoList redo_;
};
