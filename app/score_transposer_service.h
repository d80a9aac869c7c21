// The program's transposition behind the score document's seam: the tie pairing before it and the
// score transposer of the engine over the range the Transpose command built.
#pragma once

class ScoreTransposerService;

ScoreTransposerService& ProgramScoreTransposer();
