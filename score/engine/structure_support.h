// What the score document's structural commands ask of the engine beyond the cursor operations:
// the selected measure range and the space of a removed system given to its neighbour.
#pragma once

#include <cstdint>

class CScoreEngine;
struct ScoreHeader;

// The first and last measure numbers of the selected records on row 0's page (a record's measure
// is one more than the number of the last barline before it, or the system's first measure); 0
// when nothing on the page is selected.
int GetSelectedMeasureRange(CScoreEngine& score, int* first, int* last);
// The height of row 0's system given to the system above it (to the gap below its last staff) or,
// for a page's first system, to the page's top margin; 1 when given.
int ReleaseSystemSpace(CScoreEngine& score);

class DrawContext;

// The width of the part-name column at the left of the row's system (full names on the first
// system of the first page, short names elsewhere) measured on `dc` (null: an image context of
// the score's resolution); 0 when the part hides its heading.
int GetNameColumnWidth(CScoreEngine& score, int row, DrawContext* dc);
// The first system of row 0's part's first page takes the name column's width as its left indent;
// its staves move and their records are rescaled to the width left. Row 0 ends on its first staff.
// 1.
int ApplyFirstSystemNameIndent(CScoreEngine& score, DrawContext* dc = nullptr);
// Every later system of the part takes the width measured at the first page's second system; row
// 0 returns to its page, system and staff. 1.
int ApplySystemNameIndents(CScoreEngine& score, DrawContext* dc = nullptr);
