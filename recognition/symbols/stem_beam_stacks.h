// Beam bands beside a stem end, for the stacks of beams at the stem's ends.
#pragma once

struct RecognitionPage;

// Probes bands parallel to the slope from y0 towards y1 (a quarter of |y1 - y0| high) over the
// columns xFrom .. xTo; 1 with y0 and y1 replaced by the top and bottom of the band found.
int FindBeamBand(const RecognitionPage& page, int& y0, int& y1, int xFrom, int xTo, double slope);
// The black run from (x, y) along the slope towards xTo.
int BeamRunLength(const RecognitionPage& page, int x, int y, int xTo, double slope);
