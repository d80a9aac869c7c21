// The score windows' questions to playback: whether the score's MIDI partner plays, which window
// follows it, and the stop and console of activation. Over playback's pair registry and the
// current MIDI document's player and recorder.
#pragma once

class ScoreViewLinks;

ScoreViewLinks& PlaybackScoreViewLinks();
