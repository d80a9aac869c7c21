// The program's dialogs of score windows (Go To, Associate Image Files, the print scope and the
// print driver) and of image windows (Rotate, Thresholding).
#pragma once

class ScoreViewDialogsService;
class ImageDialogsService;

ScoreViewDialogsService& ProgramScoreViewDialogs();
ImageDialogsService& ProgramImageDialogs();
// The threshold question of a grey image read for recognition: the Thresholding dialog.
int AskThresholdWithDialog(int proposed);
