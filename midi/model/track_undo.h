// Undo object of creating and deleting a whole track.
#pragma once

#include <cstdint>

#include "midi/model/midi_object.h"

// Reverting it deletes the track when it exists now, or makes it again (empty) when not; then the
// flag flips, so the same object serves undo and redo. GetSize keeps the 32-bit record size.
class CTrackUndo : public CMidiBase {
 public:
  CTrackUndo(bool exists, int track) : exists_(exists), track_(static_cast<int8_t>(track)) {}

  int GetSize() const override { return 10; }
  MIDI_OBJECT_COPY(CTrackUndo)
  int UndoObject(CMidiUndoRecord& record) override;

  bool exists() const { return exists_; }
  int track() const { return track_; }

 private:
  bool exists_;
  int8_t track_;
};
