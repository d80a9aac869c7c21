// Score following in the score view: the messages the main frame posts for the playing score's
// events, and the playback split state the playback commands share with it.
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

// 0 none, 1 playback runs from a window that was not split, 2 the image pane was removed for
// playback and comes back at its end.
int& PlaybackSplitState();
