// The layout options word of the Options menu, read by chord layout and lyric placement.
#pragma once

#include <cstdint>

constexpr uint16_t kOverlapNotes = 0x8, kAlignJoinedVoices = 0x10, kAlignLyricsLeft = 0x20,
                   kOverlapAccidentals = 0x100;

uint16_t GetScoreLayoutOptions();
// Returns the previous word.
uint16_t SetScoreLayoutOptions(uint16_t options);

// The order in which a chord's accidentals are set into columns: 3 zig-zag, 4 diagonal (the
// default; other values keep the order too).
constexpr int kStackingZigZag = 3, kStackingDiagonal = 4;
int GetAccidentalStackingRule();
// Returns the previous rule.
int SetAccidentalStackingRule(int rule);
