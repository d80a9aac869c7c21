// Entry points of the score model onto the engine: each takes a score header (null: the current
// store's current one), finds the engine working on it and forwards; without an engine the value
// named at each is returned.
#pragma once

#include <cstdint>

struct ScoreHeader;

// Removes the glissando of a stem of the row's staff; nothing without an engine.
void ScoreRemoveStemGlissando(ScoreHeader* header, int row, int stemOffset);
// The smallest distance a glissando partner keeps on the row's staff; 0 without an engine.
int ScoreGetGlissandoPartnerMinimum(ScoreHeader* header, int row);
// The packed address (part, page, system, staff) of the row's staff; -1 without an engine.
int32_t ScoreGetStaffAddress(ScoreHeader* header, int row);
// The staff of the next system that continues the staff at an address (by position or by
// identifier); -1 without an engine.
int ScoreFindStaffInNextSystem(ScoreHeader* header, uint32_t address, uint32_t* out, bool byIdentifier, int row);
// The hairpin whose start and end stand at two offsets of row 0's staff placed above (top -5,
// bottom -3 line spaces) or below (7, 9) the staff. 1 done, 0 without an engine or hairpin.
int HairpinSetSide(ScoreHeader* header, bool above, int startOffset, int endOffset);
