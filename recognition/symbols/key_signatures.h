// Key signatures after a clef or a barline, read accidental by accidental from the clef's key
// table, and the naturals that cancel a previous key after a barline.
#pragma once

#include <cstdint>

#include "recognition/page/staff_list.h"
#include "recognition/symbols/bar_regions.h"

// Key result: the low byte counts the accidentals, 0x100 marks sharps, 0x200 flats.
constexpr int kKeyResultSharps = 0x100, kKeyResultFlats = 0x200;
// The accidental kind held in entry 0's top before a search.
constexpr int kKeyKindSharp = 16, kKeyKindFlat = 1;
constexpr int kKeyEntries = 8;

// The clef's table of 7 staff position codes (128 the bottom line, 136 the top line) in writing
// order, 0-terminated; null for clefs without a key (0, 6, 9 and above).
const uint8_t* KeyTable(int clef, bool flats);

// Page row of a staff position code, from the five line heights in lines[1..5].
int KeyCodeRow(const int32_t* lines, int code);

// The key signature right of area[0] (the clef's rectangle; the staff start when no clef): on
// success the 8 entries receive the accidentals' rectangles. staffStart 1 after the clef, 0 after a
// barline. Returns the key result, 0 when none.
int FindKeySignature(int staffStart, int clef, ShortRect* area, const StaffContext& context,
                     const TrBufTable& buffers);
// One table from entries[0] (start x in left and right, the kind in top): the count found, 0 to 7.
// barFlag 1 when the search follows a barline.
int SearchKeyAccidentals(const RecognitionPage& page, ShortRect* entries, const uint8_t* table, int16_t* buffer,
                         const StaffRecord& staff, int barFlag);
// One sharp or flat near the position code within the entry's x range; non-zero when found, the
// entry then holding its rectangle.
int DetectSharp(const RecognitionPage& page, ShortRect& entry, int code, int16_t* buffer, const StaffRecord& staff);
int DetectFlat(const RecognitionPage& page, ShortRect& entry, int code, int16_t* buffer, const StaffRecord& staff);
// The number of the previous key's accidentals that naturals right of the area cancel (0 when
// none). The strokes come from the bar scans' list in buffer 0 (x, width, run length, centre row),
// taken as rectangles in buffer 7.
int FindKeyCancellation(int clef, int previousKey, ShortRect& area, const StaffContext& context,
                        const TrBufTable& buffers);
// The bar scans' column-run entries as stroke rectangles (left x, right x + width, top centre -
// length / 2), sorted by left edge; the number of rectangles.
int StrokeRectsFromRuns(const int16_t* runs, int16_t* rects);

// Non-zero when a key signature's first candidate is another sign: a note head, a dot or a mark too
// short for an accidental's stroke or too solid for its open shape.
int ClassifyKeyCandidate(const RecognitionPage& page, const ShortRect& r, int16_t* buffer, const StaffRecord& staff);
