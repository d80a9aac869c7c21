// The curve of a tie or slur from its end points, and the side its curve bends to.
#pragma once

class CScoreEngine;

// Shapes the tie or slur at `start` (or at `end` when start <= 0) of row 0's staff between the
// score points (x1, y1) and (x2, ...), above or below the notes: the four curve points and their
// bounding rectangle. With both offsets positive the start record is copied over the end record,
// which becomes its continuation ("tie-" or "slu-"). The offset shaped, or -1 when start <= 0 and
// end < 0 (or the record there is no tie or slur).
int ShapeTie(CScoreEngine& engine, int start, int end, int x1, int y1, int x2, int y2, bool below);

// 0 when the curve of the tie or slur at an offset of the row's staff bends up, 1 when it bends
// down; -1 for any other record.
int GetTieCurveSide(CScoreEngine& engine, int row, int offset);
