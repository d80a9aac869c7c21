/*
 * Reads and changes single bits of the playback word in the global document settings, through one
 * getter and one setter that the public functions call with their bit. A change is stored before
 * the render starts, so that render can already read it. PlaybackOptionsOf copies the whole word,
 * so later changes do not reach a copy already taken.
 */
#include "playback/playback_options.h"

#include <cstdint>

#include "settings/settings_records.h"
#include "playback/measure_rendering.h"

namespace {

constexpr uint16_t kOptionTrillsUp = PlaybackOptions::kTrillsUp, kOptionLock = PlaybackOptions::kLockToTimeSignature,
                   kOptionGraceBefore = PlaybackOptions::kGraceBeforeBeat, kOptionSwing = PlaybackOptions::kSwing;

int GetOption(uint16_t bit) { return (theScoreDocumentSettings.playbackOptions & bit) ? 1 : 0; }

int SetOption(uint16_t bit, int value, ScoreStore* store, ScoreHeader* header) {
  // Any nonzero value counts as 1: passing 5 for a bit already set returns 0 without rendering.
  if (GetOption(bit) == (value ? 1 : 0)) return 0;
  uint16_t& options = theScoreDocumentSettings.playbackOptions;
  // The other bits survive: clearing 0x2 in 0x42 leaves 0x40.
  options = static_cast<uint16_t>(value ? options | bit : options & ~bit);
  return store && header ? RefreshScoreMidi(store, header) : 0;
}

}  // namespace

PlaybackOptions PlaybackOptionsOf(const ScoreDocumentSettings& settings) { return {settings.playbackOptions}; }

int GetLockToTimeSignature() { return GetOption(kOptionLock); }
int GetGraceNotePlayback() { return GetOption(kOptionGraceBefore); }
int GetSwingPlayback() { return GetOption(kOptionSwing); }
int GetTrillDirection() { return GetOption(kOptionTrillsUp); }

int SetLockToTimeSignature(int value, ScoreStore* store, ScoreHeader* header) {
  return SetOption(kOptionLock, value, store, header);
}
int SetGraceNotePlayback(int value, ScoreStore* store, ScoreHeader* header) {
  return SetOption(kOptionGraceBefore, value, store, header);
}
int SetSwingPlayback(int value, ScoreStore* store, ScoreHeader* header) {
  return SetOption(kOptionSwing, value, store, header);
}
int SetTrillDirection(int value, ScoreStore* store, ScoreHeader* header) {
  return SetOption(kOptionTrillsUp, value, store, header);
}
