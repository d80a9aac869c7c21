// What Undo and Redo ask of the score after a switch of versions: beam groups that a barline broke
// joined again, and the selection cleared.
#pragma once

class ScoreEditAftercareService;

ScoreEditAftercareService& ProgramScoreEditAftercare();
