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

// Undo object of a transpose-and-shift of a range: reverting it runs the inverse operation over the
// range where the events now lie (without undo), then takes the inverse's values, so that the same
// object serves undo and redo.
class CShiftEventsUndo : public CMidiBase {
 public:
  CShiftEventsUndo(int semitones, int32_t ticks, int firstTrack, int lastTrack, int32_t channelMask,
                   int32_t referenceTime, int32_t start, int32_t end)
      : semitones_(semitones), ticks_(ticks), firstTrack_(static_cast<uint16_t>(firstTrack)),
        lastTrack_(static_cast<uint16_t>(lastTrack)), channelMask_(channelMask), referenceTime_(referenceTime),
        start_(start), end_(end) {}

  int GetSize() const override { return 32; }
  MIDI_OBJECT_COPY(CShiftEventsUndo)
  int UndoObject(CMidiUndoRecord& record) override;

  int semitones() const { return semitones_; }
  int32_t ticks() const { return ticks_; }
  int32_t start() const { return start_; }
  int32_t end() const { return end_; }

 private:
  int32_t semitones_;
  int32_t ticks_;
  uint16_t firstTrack_;
  uint16_t lastTrack_;
  int32_t channelMask_;
  int32_t referenceTime_;
  int32_t start_;
  int32_t end_;
};
