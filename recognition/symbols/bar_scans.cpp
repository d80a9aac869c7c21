/*
 * Walks the bars of one staff and turns what stands in them into stroke lists, stem candidates or
 * fretboard records. Each pass builds a StaffContext and empties working buffers 0 to 3; the two
 * bar loops also take a BarRow and ask GetBarRegions for the regions of one bar after another
 * until it refuses. The value at index 0 of a working list is its end index, so appending moves
 * it. LocalizerStages connects the bar loop with the localizer's single bar-region analyser, which
 * holds one stave at a time, so a stave's candidates must be fetched before the next stave is
 * scanned.
 */
#include "recognition/symbols/bar_scans.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"

// For a stave index outside the list only the page is set, so callers test `current` before going
// on. The neighbours stay null at the first and last stave. The pointers lead into the page's own
// list and hold only as long as that list does.
StaffContext StaffContextOf(const RecognitionPage& page, int j) {
  StaffContext c;
  c.page = &page;
  if (!page.staffList || j < 0 || j >= page.staffList->count) return c;
  const StaffList& list = *page.staffList;
  c.current = &list.staves[j];
  c.previous = j > 0 ? &list.staves[j - 1] : nullptr;
  c.next = j + 1 < list.count ? &list.staves[j + 1] : nullptr;
  return c;
}

// The row may point into `spare`, so the caller's array has to outlive the row. A missing list or
// a bad index gives the default row.
BarRow StemScanRow(const RecognitionPage& page, int j, BarlineEntry (&spare)[3]) {
  BarRow row;
  if (!page.staffList || j < 0 || j >= page.staffList->count || !page.barlines.bars) return row;
  const StaffRecord& staff = page.staffList->staves[j];
  const int u = page.unit, xStart = staff.leftX, xEnd = staff.rightX;
  const BarlineEntry* entries = page.barlines.bars->row(j);
  const int count = BarlineArray::Count(entries);
  if (count < 2) {
    spare[0] = BarlineEntry{};
    spare[1] = count >= 2 ? entries[1] : BarlineEntry{I16(xStart), 0, I16(xStart), 0, 0};
    spare[2] = spare[1];
    // The working barline covers the last two units of the staff: with a right edge of 1000 and a
    // unit of 8 it runs from 984 to 1000. Entry 1 has no width and sits at the left edge, so the
    // loop starts at bar 2, the one between the two.
    spare[2].left = I16(xEnd - 2 * u);
    spare[2].right = I16(xEnd);
    return BarRow{spare, 3, 2};
  }
  // A barline within one spacing of the staff's left edge opens the staff, and no bar lies before
  // it. With the edge at 100 and a spacing of 20, a barline at 112 starts the loop at bar 2, one
  // at 130 at bar 1.
  const bool opens = std::abs(entries[1].left - xStart) <= staff.spacing;
  return BarRow{entries, count, opens ? 2 : 1};
}

int ScanStaffBars(CPageLocalizer& loc, const RecognitionPage& page, int j, const TrBufTable& buffers,
                  BarRegions& regions, std::vector<BarRegions>* scanned) {
  const StaffContext context = StaffContextOf(page, j);
  if (!context.current || buffers.length < kStrokeListValues) return 0;
  for (int b = 0; b < 4; ++b) EmptyStrokeList(buffers.buffers[b]);
  BarlineEntry spare[3];
  const BarRow row = StemScanRow(page, j, spare);
  if (row.count > 1) {
    // The start of the music: the entry that opens the staff.
    regions.startSigns.left = row.entries[1].left;
    regions.startSigns.right = row.entries[1].right;
  }
  LinePoints points;
  int bars = 0;
  for (int b = row.first; b <= row.count; ++b) {
    if (!GetBarRegions(b, context, points, regions, row)) break;
    LocScanBar(loc, &context, &buffers, &regions, j);
    if (scanned) scanned->push_back(regions);
    ++bars;
  }
  // List 0 is left out here, so what the bar scans put there is still in place when the stem
  // candidates are looked for.
  for (int b = 1; b < 4; ++b) EmptyStrokeList(buffers.buffers[b]);
  if (j == 0) {
    // The block pass begins at bar 1 even when the scan above began at bar 2.
    for (int b = 1; b <= row.count; ++b) {
      if (!GetBarRegions(b, context, points, regions, row)) break;
      CollectBlocksBelow(1, regions, context, buffers);
    }
    EmptyStrokeList(buffers.buffers[2]);
  }
  LocFindStemCandidates(loc, page, j, buffers);
  return bars;
}

int LocalizerStages::ScanBar(CPageLocalizer& loc, const StaffContext* context, const TrBufTable* buffers,
                             const BarRegions* regions, int stave, const CSymbolList& areas) {
  CBarRegionAnalyser& analyser = loc.barRegionAnalyser;
  // Stave and areas are set before the arguments are checked, so even a refused call moves the
  // analyser to this stave, and StemCandidates then answers for no other.
  analyser.SetStave(stave);
  analyser.SetKnownAreas(&areas, &loc);
  if (!context || !buffers || !regions) return 0;
  return analyser.Run(*context, *buffers, *regions);
}

const int16_t* LocalizerStages::StemCandidates(CPageLocalizer& loc, int stave, int* words) {
  CBarRegionAnalyser& analyser = loc.barRegionAnalyser;
  *words = 0;
  // Results of another stave are refused rather than returned under the wrong number; `words` is
  // already 0 by then.
  if (analyser.Stave() != stave || analyser.FoundCount() == 0) return nullptr;
  analyser.RemoveContained();
  return analyser.Candidates(words);
}

int RecognizeSystemFretboards(CPageLocalizer& loc, ScoreHeader* header, int row, const RecognitionPage& page, int j,
                              int staves, const TrBufTable& buffers, std::vector<FretboardFound>* found) {
  const StaffContext context = StaffContextOf(page, j);
  if (!context.current || buffers.length < kStrokeListValues) return 0;
  int16_t* grids = buffers.buffers[6];
  // An end index outside the list's range means the list is not started, so it is started here;
  // otherwise the diagrams of earlier systems stay and new ones follow them.
  if (grids[0] < kFretboardListStart || grids[0] > kStrokeListValues) StartFretboardList(buffers);
  for (int b = 0; b < 4; ++b) EmptyStrokeList(buffers.buffers[b]);
  const int x = (*context.current).leftX + page.unit;
  LinePoints points;
  points.left[0] = points.right[0] = x;
  BarRegions regions;
  GetStaffRegions(context, points, regions);
  std::vector<FretboardFound> local;
  std::vector<FretboardFound>& out = found ? *found : local;
  // A caller's vector may already hold diagrams of other systems, so only the growth is counted.
  const size_t before = out.size();
  FindFretboards(loc, header, row, context, buffers, regions, &out);
  // Each stave has its mark at index 4 + k, below the list itself: a system of two staves from j =
  // 2 sets marks 6 and 7. The last condition keeps the marks from running into the list.
  for (int k = j; k < j + staves && k < page.staffList->count && 4 + k < kFretboardListStart; ++k) grids[4 + k] = grids[0];
  return static_cast<int>(out.size() - before);
}

int ScanBarStart(const StaffContext& context, const TrBufTable& buffers, const BarRegions& regions) {
  if (regions.above.right <= regions.above.left || regions.above.bottom <= regions.above.top) return 0;
  if (!context.page || !context.current || !buffers.buffers[4]) return 1;
  const RecognitionPage& page = *context.page;
  const StaffRecord& staff = *context.current;
  const int s = staff.spacing, K = staff.barThreshold;
  const ShortRect* bands[3] = {&regions.above, &regions.band, &regions.below};
  int16_t* profile = buffers.buffers[4];
  for (int k = 0; k < 3; ++k) {
    const ShortRect& band = *bands[k];
    const ShortRect r = ClampedToPage(page, band.left, band.top, band.right, band.bottom);
    // The profile takes one value per column, so a region wider than the buffer is skipped, as is
    // one with nothing left on the page.
    if (r.right <= r.left || r.bottom <= r.top || r.right - r.left > buffers.length) continue;
    int mn = 0, mx = 0, mean = 0;
    ColumnProfile(page, r, mn, mx, mean, profile, page.columnRuns.words);
    // Buffer 6 is emptied before the bar scans, so no fretboard rectangle is taken out here.
    const int threshold = k == 1 ? s / 2 + K + s : mean + s / 2 + s;
    int16_t* list = buffers.buffers[1 + k];
    const int before = list[0];
    FindColumnRuns(threshold, ShortRect{r.left, r.top, r.right, r.bottom}, profile, list);
    // Only the entries added by this call get the centre y. It comes from the unclamped band, so a
    // region cut at the page edge keeps its nominal middle.
    for (int at = before; at + 3 < list[0]; at += 4) list[at + 3] = I16((band.top + band.bottom) / 2);
  }
  MergeStrokeLists(buffers.buffers[0], buffers.buffers[1], buffers.buffers[2], buffers.buffers[3], page.unit);
  SplitStrokesVertically(context, buffers, regions);
  return 1;
}

int ScanStaffBarStarts(const RecognitionPage& page, int j, const TrBufTable& buffers, const ShortRect& startSigns,
                       int lastBar) {
  const StaffContext context = StaffContextOf(page, j);
  if (!context.current || buffers.length < kStrokeListValues) return 0;
  for (int b = 0; b < 4; ++b) EmptyStrokeList(buffers.buffers[b]);
  const StaffRecord& staff = *context.current;
  const int32_t* first = staff.sample(0);
  const int h = first[5] - first[1];
  BarlineEntry spare[3];
  const BarRow row = StemScanRow(page, j, spare);
  BarRegions regions;
  regions.startSigns = startSigns;
  LinePoints points;
  int bars = 0;
  for (int b = row.first; b <= std::min(row.count, lastBar); ++b) {
    if (!GetBarRegions(b, context, points, regions, row)) break;
    // All three regions are cut at the same x, counted from the left of the region above: with
    // left 200 and h 80 none reaches beyond 360. Regions that are already narrower keep their
    // right edge.
    for (ShortRect* r : {&regions.above, &regions.band, &regions.below})
      r->right = I16(std::min<int>(regions.above.left + 2 * h, r->right));
    ScanBarStart(context, buffers, regions);
    ++bars;
  }
  return bars;
}
