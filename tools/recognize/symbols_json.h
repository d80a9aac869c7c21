// The symbols of a recognised page as the score holds them, as JSON.
#pragma once

struct ScoreHeader;

// Per system and staff of the page cursor row `row` stands on: clefs, keys, times, barlines,
// chords with their notes, rests, ties, slurs, dynamics, hairpins, tuplets, endings, arpeggios and
// chord diagrams, with page coordinates.
void PrintSymbolsJson(ScoreHeader* header, int row);
