// Scores for the page rendering test and the page painting benchmark, built through the model's
// cursor and record operations on an empty store.
#pragma once

#include <vector>

class CEMFScore;

// A piano song of two systems in G major, 4/4: clefs, key and time signatures, beamed and
// flagged notes, rests, a tie across a barline, a slur, a hairpin, dynamics, a repeat with first
// and second endings, a triplet, and lyrics with a hyphen and an extender. False when the store
// refused a block.
bool BuildFixtureScore(CEMFScore& score);

// `pages` A4 pages (at most 64) of `systems` piano systems (at most 8), every measure full of
// beamed sixteenths, chords, slurs and lyrics.
bool BuildDenseScore(CEMFScore& score, int systems, int pages = 1);

// One system of a treble and a bass staff with the symbols of the span, chord symbol, tempo, text
// and arpeggio cursors: a pedal line with a change point, an ottava, a crescendo line, two guitar
// chords (one with a diagram), a metronome mark, a styled text, and a single-staff and a
// cross-staff arpeggio. False when a record could not be made.
bool BuildSymbolsScore(CEMFScore& score);

// One piano system whose records are written with rough extents and then laid out by the score
// engine (signs, barlines across the system, every chord with its stems, beams and accidentals,
// endings, the tie): two voices on the treble staff with beams up and down, a key change, first
// and second endings and a tie across a barline. False when the store refused a block or a layout
// step failed.
bool BuildRelaidScore(CEMFScore& score);

// Five systems of stem kinds for the stem detectors' fixture pages: beamed groups of 1 to 4 beams
// (flat and sloped, stems up and down), 1 to 3 flags up and down, sharps, flats, naturals and
// double sharps before single heads and chords, each articulation above and below, bowings and
// dotted notes. False when the store refused a block.
bool BuildStemKindsScore(CEMFScore& score);

// Two piano systems of heads on stems, after the engraved chord fixture: quarters, halves and
// eighths up and down, dotted notes, chords of two to four notes with seconds (heads on both
// sides of the stem), accidentals in chords, ledger-line notes above and below, two voices
// sharing a head, a stem line carrying two voices, and a beam across the staves. False when the
// store refused a block.
bool BuildStemChordsScore(CEMFScore& score);

// A score of one staff written from a table of measures, for comparing playback with another
// renderer: clef (1 treble, 2 bass), key (sharps > 0, flats < 0), time signature, tempo, and per
// measure the note groups of one or two voices.
struct CaseChord {
  std::vector<int> steps;        // staff positions; empty: a rest
  std::vector<int> accidentals;  // the note records' accidental codes, one per step
  int code = 4, dots = 0;        // duration code and dots
  bool tieOut = false, tieIn = false;
  int tripletIndex = -1;         // 0..2 in a group of three in the time of two
};
struct CaseScore {
  int clef = 1, key = 0, numerator = 4, denominator = 4, tempo = 120;
  // measures[m][v]: the groups of voice v in measure m.
  std::vector<std::vector<std::vector<CaseChord>>> measures;
};
// False when the store refused a block.
bool BuildCaseScore(CEMFScore& score, const CaseScore& spec);

// A score of one part written from a table: staves with their clefs and per measure the groups of
// each voice, the measures laid out system by system (each system's staves as wide as given), the
// part's page format holding the heading in its top margin as the layout does. A measure whose
// span is above 1 is a measure rest of that many numbers. The measure numbers are counted at the end.
struct TableStaff {
  const char* name = "";
  int clef = 1;
  std::vector<std::vector<std::vector<CaseChord>>> measures;  // [measure][voice]
};
struct TableScore {
  const char* title = "";
  const char* partName = "";
  int key = 0, numerator = 4, denominator = 4, tempo = 120;
  std::vector<TableStaff> staves;
  std::vector<int> systemMeasures;  // measures per system
  std::vector<int> systemWidths;    // staff width per system; empty: the page's
  std::vector<int> spans;           // measure numbers per measure; empty: 1 each
  int arpeggioMeasure = -1;         // an arpeggio over the first two staves at this measure's first chord
};
// False when the store refused a block.
bool BuildTableScore(CEMFScore& score, const TableScore& spec);
