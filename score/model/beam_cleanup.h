// Clean-ups of the beam records of a staff stream, shared by playback rendering and the score
// editor: beams cut at barlines, beams a barline broke joined again, and the chord columns of
// stems marked for a new layout laid out.
#pragma once

struct ScoreHeader;

// Cuts every beam that reaches over a barline of the row's staff: the stems before the barline
// keep the beam, the first continuation after it becomes a new beam of the rest. 1.
int TrimBeamsAtBarlines(ScoreHeader* header, int row);
// With cross-measure beams kept (score view option 0x80): a beam that starts right after a stem
// whose beam a barline broke (group mark in the stem's byte 31) becomes a continuation of that
// stem's beam again. 1 when a record changed, else 0.
int NormalizeBeamGroups(ScoreHeader* header, int row);
// Lays out again the chord column before every stem of the row's staff whose byte 31 is above 15,
// and clears that mark. 1, or 0 at a record of an unknown kind.
int UpdateChordsOfMarkedStems(ScoreHeader* header, int row);
