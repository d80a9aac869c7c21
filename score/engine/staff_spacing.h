// The free space around a staff of a page: from the staff (or system) above to the one below.
#pragma once

#include "platform/win_types.h"

class CScoreEngine;

// With the row on a staff: its rectangle, and the spacing rectangle from 0 to the page width,
// from the bottom of the staff above (the previous system's bottom for a first staff, 0 on the
// page's first system) to the top of the staff below (the next system's top for a last staff,
// the page height - 1 on its last system). 0 when the row is not on a staff, else 1; the row
// stays where it was.
int GetStaffSpacing(CScoreEngine& score, int row, RECT* staff, RECT* spacing);
