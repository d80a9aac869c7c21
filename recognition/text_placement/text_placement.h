// The placement of a recognised page's words into the score once its music is there: band by band
// under the staves, syllables become lyrics, tempo and repeat words their symbols, and other words,
// joined into lines, text records with a matching or new text style. At the end the lyric style
// follows the fonts of the lyrics placed.
#pragma once

#include "recognition/symbols/symbol_driver.h"

class RecognitionContext;
struct RecognitionPage;
struct ScoreHeader;

// Places the words of the session's text recognizer on the page that the cursor row stands on
// (lyrics under a system's last staff only with the options' flag; words over a leftover stroke of
// the session's localizer stay). 0 when the recognizer has read no page; 1 otherwise (nothing is
// done for a recognizer without a language or without words). The row is left on the last staff
// entered.
int PlaceRecognizedText(ScoreHeader* header, int row, const RecognitionPage& page, RecognitionContext& session);

// The program's placement for the symbol driver.
RecognizedTextPlacement& TheRecognizedTextPlacement();
