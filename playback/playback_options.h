// The four playback options of the Playback menu, kept in the playback bits of the score-document
// settings (bit 0 trills up, 1 lock to time signature, 2 grace notes before the beat, 6 swing).
// Setting one to a new value renders the score given again; the same value changes nothing.
#pragma once

struct ScoreHeader;
struct ScoreStore;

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
