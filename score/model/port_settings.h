// The score's playback settings per output port (32 slots) and its master setting, kept in the
// score header.
#pragma once

#include <cstdint>

struct ScoreHeader;

constexpr int kScorePortSlots = 32;
constexpr int kDefaultPortSetting = 80;

// 80 for an absent header or a port outside 0-31.
int ScoreGetPortSetting(const ScoreHeader* header, int port);
// Ignored outside 0-31 or without a header.
void ScoreSetPortSetting(ScoreHeader* header, int port, int value);
// 0 without a header.
int ScoreGetMasterSetting(const ScoreHeader* header);
void ScoreSetMasterSetting(ScoreHeader* header, int value);
