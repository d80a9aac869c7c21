// Beam tracing at the stem ends: the tracer that follows a beam's edge away from a stem and measures
// its count, thickness and slope, and the helpers of the stem set-up.
#pragma once

#include "recognition/symbols/loc_stem.h"

// Follows a beam from (x0, y0) in the direction of (xEnd, yEnd); 1 with `out` filled when traced.
int TraceBeam(const RecognitionPage& page, CLocalizerBase& params, int x0, int y0, int xEnd, int yEnd,
              CBeamLink& out);
// Merges the traces that went left and right from one stem end; returns the link's found flag.
int CombineTraces(CBeamLink& link, const CBeamLink& left, const CBeamLink& right);
// An empty band of at least two rows across the stem, scanned from yFrom towards yTo after some ink;
// 1 with its first and last row, else 0 with both -1.
int FindRowGap(const RecognitionPage& page, int mode, int yFrom, int yTo, int left, int right, int& first, int& last);
// Least-squares line through (x[i], v[i]); slope and offset 0 when the points stand in one column.
void FitLine(const int* x, const int* v, int n, double& slope, double& offset);

// Slope and offset of a averaged with b's, weighted by their horizontal lengths.
void AverageSlopes(CBeamLink& a, const CBeamLink& b);
// True when (x, y) is ink (false outside the page).
bool IsInk(const RecognitionPage& page, int x, int y);
