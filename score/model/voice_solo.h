// Solo and mute of the voices' (output, channel) pairs, channels copied between staves, and the
// voices a system uses and whether the voices of a staff share their settings. Part arguments
// are locked part blocks; a pair is real when its output is below 32 and its channel below 16.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// With a solo pair set, 1 when (output, channel) is it, else 0; without one, `fallback`.
int VoiceMatchesSolo(const ScoreHeader* header, int output, int channel, int fallback);
// Stores the solo pair; 0 for an output not below 32 or a channel not below 16.
int ScoreSetSoloPair(ScoreHeader* header, int output, int channel);
// Solo on or off for a voice (0-3) of a staff of the row's part, or the whole staff (voice 255):
// a voice's pair becomes the solo pair, a staff mutes every other staff. 0 on invalid arguments or
// a voice without a pair.
int VoiceSetSolo(ScoreHeader* header, int row, int staff, int voice, int on);
// Unmutes every voice of the part on the solo pair.
void PartUnmuteSoloPair(const ScoreHeader* header, uint8_t* part);
// Mutes every voice of every staff but the kept one (-1 none), except voices on the solo pair.
void PartMuteOthers(const ScoreHeader* header, uint8_t* part, int keptStaff);
// The four voices of staff `to` take the pairs of those of staff `from`; 0 when `from` is not a
// staff of the part.
int PartCopyVoiceChannels(int from, int to, uint8_t* part);

// flags[staff identifier * 4 + voice] set for every voice with stems in a system of a part (entered
// on the row); 0 on an index out of range or an identifier above 35.
int SystemCollectUsedVoices(ScoreHeader* header, int row, int part, int page, int system, uint32_t* flags);
// 1 when two voices of a staff play with equal program, transposition, silence, solo, volume and
// pan (or one of them cannot be read).
int VoicesShareSettings(ScoreHeader* header, int row, int staff, int a, int b);
// singleVoice gets the only voice of the staff with an output or channel, 255 for several or none;
// 1 when a later such voice does not share the first one's settings.
int StaffVoicesDiffer(ScoreHeader* header, int row, int staff, int* singleVoice);
