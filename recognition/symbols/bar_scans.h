// The symbol driver's per-staff bar scans: the fretboard pass over the area above a system's first
// staff, and the bar scans of a staff whose strokes become its stem candidates.
#pragma once

#include <vector>

#include "recognition/symbols/bar_regions.h"
#include "recognition/symbols/fretboards.h"

struct ScoreHeader;
class CPageLocalizer;

// The driver's context for staff j of the page: its staff and the page's staves before and after.
StaffContext StaffContextOf(const RecognitionPage& page, int j);
// The barline row of staff j as the bar loop reads it; without barlines besides the opening one
// the row gets a working barline 2 units wide at the staff's end (kept in `spare`).
BarRow StemScanRow(const RecognitionPage& page, int j, BarlineEntry (&spare)[3]);

// Every bar of staff j into the page localizer's bar-region analyser (the regions' start-signs
// area as given), the block pass when j is 0, then the stave's stem candidates (its parameters
// must be set up). The number of bars scanned; `scanned`, when given, receives each bar's regions.
int ScanStaffBars(CPageLocalizer& loc, const RecognitionPage& page, int j, const TrBufTable& buffers,
                  BarRegions& regions, std::vector<BarRegions>* scanned = nullptr);

// The scan of the start of one bar: the column runs of the three regions reaching their
// thresholds into lists 1 to 3 (the centre y the band's middle), merged into list 0 and split in
// height there. 0 when the region above is empty, else 1.
int ScanBarStart(const StaffContext& context, const TrBufTable& buffers, const BarRegions& regions);
// The bar starts of staff j, one bar after the other (each region's right x at most two staff
// heights right of its left x): afterwards list 0 holds the last bar's strokes as column runs (x,
// width, run length, centre y), the form the key-change search after a barline reads. The number
// of bars scanned. With lastBar, the scan ends after that bar (a barline's index + 1 is the bar after
// it).
int ScanStaffBarStarts(const RecognitionPage& page, int j, const TrBufTable& buffers, const ShortRect& startSigns,
                       int lastBar = 0x7FFF);

// The fretboard pass of the system whose first staff is j and which has `staves` staves: the
// diagrams recognised are written into the score at cursor row `row` (entered on that staff; a null
// header writes nothing), appended to the page's grid list in buffer 6 (start it once per page with
// StartFretboardList) and kept out of the bar scans; the marks of the system's staves receive the
// list's end. The number of diagrams; `found`, when given, receives them.
int RecognizeSystemFretboards(CPageLocalizer& loc, ScoreHeader* header, int row, const RecognitionPage& page, int j,
                              int staves, const TrBufTable& buffers, std::vector<FretboardFound>* found = nullptr);
