// Playing a score from the command line.
#pragma once

class CEMFScore;

// Plays the score through the default output, or with `wav` renders it into that file; 0 on
// success.
int PlayScore(CEMFScore& score, const char* wav);
