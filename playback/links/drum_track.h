// The automatic drum track: a score document's drum pattern rendered into a new "Drums" track of
// its MIDI partner, over the measures of the song.
#pragma once

class CDrumPattern;
class MidiDocBase;
struct ScoreHeader;
struct ScoreStore;

// Renders the pattern's styles (loading the hits they lack) into a new track of the document:
// channel 10, pan 64, named "Drums"; a style repeats every `length` measures from its range start,
// drops the beats the measure has not and never sounds past the measure's end. 0 (no track) when
// no style has hits.
int RenderDrumPattern(MidiDocBase& doc, CDrumPattern& pattern);

// The same for the score document of the header and its MIDI partner; 1 when a track was made.
int RenderAutomaticDrumTrack(ScoreStore* store, ScoreHeader* header);
