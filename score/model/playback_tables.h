// Score arithmetic the playback side relies on: playback staff numbers, and the velocity and tempo
// tables of dynamics and tempo words.
#pragma once

#include "score/model/score_store.h"

// The staff whose track the row's current staff plays through: its identifier when below 37,
// else its index. The row stands at staff depth.
int GetPlaybackStaffIndex(ScoreHeader* header, int row);
// Index of the first entry of the row's active staff table with the identifier; -1 when none.
int CursorFindStaffById(ScoreHeader* header, int row, int identifier);

// The tables live in the score-document settings record (loaded with the settings).
int GetDynamicVelocity(int kind);
int GetDefaultDynamicVelocity(int kind);
void SetDynamicVelocity(int kind, int velocity);
int GetTempoMarkTempo(int kind);
int GetDefaultTempoMarkTempo(int kind);
void SetTempoMarkTempo(int kind, int tempo);
// The value byte new spanning marks other than trills are given (a hairpin's target).
int GetSpanMarkDefaultValue();
// Playback value of an articulation kind of the settings (kStaccatoValue ... kAccentValue).
enum ArticulationValueKind { kStaccatoValue = 0, kTenutoValue = 1, kFermataValue = 2, kAccentValue = 3 };
int GetArticulationValue(int kind);
