// Whether Unify Signatures would change a score: the question the recognition road asks before it
// offers to unify.
#pragma once

class CScore;

// 1 when, in row 0's current part, the top staves of the systems carry more than one time
// signature between them, or a staff's key or time signatures differ from the ones it carries from
// the systems before (a system opening without the key in force, a time signature that is not the
// one in force); 0 otherwise.
int ScoreHasUnifiableSignatures(CScore& score);
