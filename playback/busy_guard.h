// Raises a MIDI document's busy count (changes come from the score side) for the life of the guard.
#pragma once

#include "midi/model/midi_document_core.h"

class ScoreBusyGuard {
 public:
  explicit ScoreBusyGuard(MidiDocumentCore& doc) : doc_(doc) { ++doc_.scoreLink.busyCount; }
  ~ScoreBusyGuard() {
    if (doc_.scoreLink.busyCount > 0) --doc_.scoreLink.busyCount;
  }
  ScoreBusyGuard(const ScoreBusyGuard&) = delete;
  ScoreBusyGuard& operator=(const ScoreBusyGuard&) = delete;

 private:
  MidiDocumentCore& doc_;
};
