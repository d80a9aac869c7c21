// The four playback options of the Playback menu, kept in the playback bits of the score-document
// settings (bit 0 trills up, 1 lock to time signature, 2 grace notes before the beat, 6 swing).
// Setting one to a new value renders the score given again; the same value changes nothing.
#pragma once

#include <cstdint>

struct ScoreDocumentSettings;
struct ScoreHeader;
struct ScoreStore;

// What the renderer takes from the settings, built at the edge (the program's road, a tool, a
// test) and kept by the playback session: the renderer reads these, never the settings.
struct PlaybackOptions {
  static constexpr uint16_t kTrillsUp = 0x1, kLockToTimeSignature = 0x2, kGraceBeforeBeat = 0x4, kSwing = 0x40;
  uint16_t bits = 0;  // the settings' playback bits

  bool TrillsUp() const { return (bits & kTrillsUp) != 0; }
  bool LockToTimeSignature() const { return (bits & kLockToTimeSignature) != 0; }
  bool GraceBeforeBeat() const { return (bits & kGraceBeforeBeat) != 0; }
  bool Swing() const { return (bits & kSwing) != 0; }
};

PlaybackOptions PlaybackOptionsOf(const ScoreDocumentSettings& settings);

int GetLockToTimeSignature();
int GetGraceNotePlayback();  // 1 before the beat, 0 on the beat
int GetSwingPlayback();
int GetTrillDirection();     // 1 up, 0 down
// Each returns the result of the score's new render when the value changed and a score is given
// (1 rendered), else 0.
int SetLockToTimeSignature(int value, ScoreStore* store = nullptr, ScoreHeader* header = nullptr);
int SetGraceNotePlayback(int value, ScoreStore* store = nullptr, ScoreHeader* header = nullptr);
int SetSwingPlayback(int value, ScoreStore* store = nullptr, ScoreHeader* header = nullptr);
int SetTrillDirection(int value, ScoreStore* store = nullptr, ScoreHeader* header = nullptr);
