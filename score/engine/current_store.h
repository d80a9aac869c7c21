// The store of the score document the program works on: the documents make theirs current as they
// run a command; the shell's progress, the MIDI partner commands and the engine's entry points given
// no header ask for it. The score model never reads it: a header knows its own store (HeaderStore).
#pragma once

struct ScoreStore;

// Makes the store current; returns it.
ScoreStore* SetCurrentScoreStore(ScoreStore* store);
ScoreStore* GetCurrentScoreStore();
