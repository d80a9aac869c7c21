// Keeps the event lists of a partner's tracks locked while a render runs: every event lookup is
// then a plain array access instead of a handle lock. Tracks made meanwhile are not pinned; one
// removed meanwhile is skipped at the end.
#pragma once

#include <utility>
#include <vector>

#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "playback/midi_doc_base.h"

class TrackListsPinned {
 public:
  explicit TrackListsPinned(MidiDocBase* doc) : doc_(doc) {
    if (!doc_) return;
    CMidiSequence& seq = doc_->sequence;
    for (int n = seq.GetFirstTrackIndex(); n != 127; n = seq.GetNextTrackIndex(n)) Pin(n);
    for (int part = 1; part < 32; ++part) Pin(256 - part);
  }
  ~TrackListsPinned() {
    for (const auto& [number, track] : pinned_)
      if (doc_->sequence.GetTrack(number) == track) track->events().Unlock();
  }
  TrackListsPinned(const TrackListsPinned&) = delete;
  TrackListsPinned& operator=(const TrackListsPinned&) = delete;

 private:
  void Pin(int number) {
    CMidiTrack* track = doc_->sequence.GetTrack(number);
    if (!track || !track->events().Lock()) return;
    pinned_.emplace_back(number, track);
  }
  MidiDocBase* doc_;
  std::vector<std::pair<int, CMidiTrack*>> pinned_;
};
