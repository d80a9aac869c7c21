// The voice of every slur of a recognised score: the voice of the stems nearest to the straight
// line between its two ends.
#pragma once

struct ScoreHeader;

// Every slur of every staff of the score (null: nothing is done) gets, in its start and
// end record, the voice whose stems between its ends lie nearest its line on average (a tie keeps
// the lower voice); -1 when no stem lies between them, the ends share an x, or the slur has no end
// on its staff. Row `row`'s position is kept.
void AssignSlurVoices(ScoreHeader* header, int row);
