// The new-score road of File/Import: the score document's new score made from a NIFF file.
#pragma once

class ScoreRoadsService;

// The program's roads service; the roads other than the NIFF import keep the null answers.
ScoreRoadsService& NiffImportRoads();
