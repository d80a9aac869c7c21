// Playing a score from the command line.
#pragma once

class CEMFScore;

// Plays the score through the default output until it ends; 0 on success.
int PlayScore(CEMFScore& score);
