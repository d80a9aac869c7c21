// The guitar chord dialog on a chord symbol: a symbol edited in place, a new one inserted.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class CGuitarChordCursor;

// The dialog on the cursor's record; OK writes the chord (past its position fields), the display
// flags and the scale back. The record, or nullptr without one.
uint8_t* EditGuitarChordWithDialog(CGuitarChordCursor& chord);
// The dialog on the cursor's chord (its private record or the one it stands on), then on OK a new
// symbol at the page rectangle with the dialog's flags and scale; its offset or -1.
int InsertGuitarChordWithDialog(CGuitarChordCursor& chord, const RECT& pageRect);
