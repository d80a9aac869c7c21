// The solid blob detector (dots, the dot of a fermata) and the searches for the row or column where
// a black run reaches furthest to one side.
#pragma once

#include <cstdint>
#include <span>

#include "recognition/page/recognition_page.h"

// Looks for a compact, roughly convex blob of size m..M inside `rect`, whose inner right edge lies
// left of rect.x1 - b when b > 0. Returns the x of its rightmost column (never 0 for a find) with
// `found` = (inner left, top, inner right, bottom + 1), else 0. `profile` holds one count per row
// of the rectangle; `edges` two values per traced row: a taller blob is rejected.
int FindSolidBlob(const RecognitionPage& page, const ShortRect& rect, std::span<int16_t> profile,
                  std::span<int16_t> edges, int m, int M, int b, ShortRect& found);

int RowOfWidestLeftReach(const RecognitionPage& page, int x, int firstRow, int lastRow, int lastOnTie, int maxRun);
int RowOfWidestRightReach(const RecognitionPage& page, int x, int firstRow, int lastRow, int lastOnTie, int maxRun);
// mode < 0: the first strictly larger reach wins; > 0: the last reach at least the best; 0: from the
// middle outward, the first strictly larger.
int ColumnOfWidestDownReach(const RecognitionPage& page, int firstColumn, int lastColumn, int y, int mode, int maxRun);
int ColumnOfWidestUpReach(const RecognitionPage& page, int firstColumn, int lastColumn, int y, int mode, int maxRun);

// The black run of row y holding x: true with [start, end) when x lies on ink.
bool RowRunAt(const RecognitionPage& page, int x, int y, int& start, int& end);
// The black run of column x holding y.
bool ColumnRunAt(const RecognitionPage& page, int x, int y, int& start, int& end);
// The rectangle clipped to the page; false when nothing remains.
bool ClipToPage(const RecognitionPage& page, ShortRect& r);
