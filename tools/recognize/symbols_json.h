// The symbols of a recognised page as the score holds them, as JSON.
#pragma once

class CTextStyleList;
struct ScoreHeader;

// Per system and staff of the page cursor row `row` stands on: clefs, keys, times, barlines,
// chords with their notes, rests, ties, slurs, dynamics, hairpins, tuplets, endings, arpeggios and
// chord diagrams, with page coordinates; the verse lines of the chord columns, tempo words, repeat
// signs and texts with their styles (named and described from `styles` when given).
void PrintSymbolsJson(ScoreHeader* header, int row, const CTextStyleList* styles = nullptr);
