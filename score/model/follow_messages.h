// The score-following messages: playback posts one to the score view that follows it for each
// played event of the score.
#pragma once

#include <cstdint>

namespace follow {
enum Message : uint32_t {
  kPlayNoteOn = 0x601,
  kPlayNoteOff = 0x602,
  kPlaySpanStart = 0x603,
  kPlaySpanEnd = 0x604,
  kPlayClearMarks = 0x605,
  kPlayLyric = 0x607,
};
}  // namespace follow
