// The calls that pass between a score and its MIDI partner: each finds the partner through the
// registry, store first and header second, and does nothing (or answers 0) without one. Also the
// model's bridge and the MIDI model's score link over them.
#pragma once

class ScorePlaybackBridge;
class ScoreLinkService;
class ScorePlaybackRenderer;
struct ScoreHeader;
struct ScoreStore;

int HasScoreMidDoc(ScoreStore* store, ScoreHeader* header);
// 1 at once while the bridge is off; else the partner's synced flag (0 without one).
int IsScoreMidiSynced(ScoreStore* store, ScoreHeader* header);
void SetScoreMidiSynced(ScoreStore* store, ScoreHeader* header, int synced);
// Batch updates of the partner off (1) or on (0); the argument.
int EnableScoreMidiUpdates(ScoreStore* store, ScoreHeader* header, int on);
// The previous undo-recording flag; undo and redo lists are emptied when they hold records.
int SetScoreMidiUndoRecording(ScoreStore* store, ScoreHeader* header, int on);
// Only when store and header are both given.
void SetScoreMidiModified(ScoreStore* store, ScoreHeader* header, int modified);
int MarkScoreMidiRepeats(ScoreStore* store, ScoreHeader* header);
// Makes the partner when there is none, then deletes all its tracks and resets the engine.
int ClearScoreMidiTracks(ScoreStore* store, ScoreHeader* header);

// The model's bridge (measure events, rendering of edited measures, repeats; rendering switched
// with the bridge).
ScorePlaybackBridge& PairedPlaybackBridge();
// Velocities edited on the MIDI side written back into the score's note records.
ScoreLinkService& PairedScoreLink();
// The partner's measures rendered again after the score's undo and redo.
ScorePlaybackRenderer& PairedUndoRenderer();
