// The score objects an engine edits, found by their header. The engine's objects enter the list
// while they live; a CScore made for a moment over a header stays out, so a lookup never finds a
// passing view. Libraries below the engine (playback) find a score's object here.
#pragma once

class CScore;
struct ScoreHeader;

void AddLiveScore(CScore* score);
void RemoveLiveScore(CScore* score);
// The first live score of the header; null when none lives (or for a null header).
CScore* FindLiveScore(ScoreHeader* header);
