// Which voices of a part's staves hold stems (by staff identifier), their removal over a scope,
// and the part block's staff links and voice programs that the System Manager edits.
#pragma once

#include <cstdint>
#include <functional>

#include "score/model/score_store.h"

class CScore;

using VoiceUseTable = uint8_t[36][4];

// flags[id][v] = 1 when voice v of a staff showing part staff id has a stem in that system (the
// table is cleared first); 0 for a position that does not exist. The row is put back.
int SystemVoiceUse(ScoreHeader* header, int row, int part, int page, int system, VoiceUseTable flags);
// The same over every system of the part.
int PartVoiceUse(ScoreHeader* header, int row, int part, VoiceUseTable flags);
// Visits every system of the scope around row 0 (128 its system, 4 it and the later systems of its
// part, 32 or 16 every system of its part), row 0 standing on each; row 0 is put back.
void ForEachSystemOfScope(ScoreHeader* header, int scope, const std::function<void()>& fn);
// Stems of the flagged voices (flags[staff identifier][voice]) removed from every staff of the
// scope around row 0, with their notes. The bytes removed.
int ScoreRemoveVoices(ScoreHeader* header, int scope, const uint32_t (*flags)[4], ScoreStore* store);
// The number of stems of the flagged voices over the scope (nothing removed).
int ScoreCountVoiceStems(ScoreHeader* header, int scope, const uint32_t (*flags)[4]);

// The voice plays on MIDI channel 9.
int VoiceIsDrum(int staff, int voice, uint8_t* part);
// Links a staff of a part block to an instrument template (its own names cleared).
int StaffLinkTemplate(uint8_t* part, int staff, int instrument, uint8_t* instruments);
// The program-unset flag and program of the four voices of one staff given to another.
int CopyStaffVoices(int from, int to, uint8_t* part);
// The voice's (255: all four voices') program taken from its template again.
int VoiceResetPrograms(int staff, int voice, uint8_t* part);
