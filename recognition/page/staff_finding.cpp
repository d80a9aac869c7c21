#include "recognition/page/staff_finding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/staff_tracking.h"

namespace {

struct LineCluster {
  int centre = 0;
  int count = 0;
};

// Looks for a long run at the row's end: probes outside the centre window, keeps the longest.
void ProbeEnd(const RecognitionPage& page, LongRun* entry, int16_t* record, int row, const int probes[3], int e) {
  int best = 0, bestEnd = 0;
  for (int k = 0; k < 3; ++k) {
    int end = 0;
    int len = BridgedRunAt(page, record, probes[k], end);
    if (len > best) best = len, bestEnd = end;
    if (best >= e) break;
  }
  if (best <= e) return;
  const int start = bestEnd - best;
  if (start < entry->leftX) entry->leftX = I16(start), entry->leftRow = I16(row);
  if (bestEnd > entry->rightX) entry->rightX = I16(bestEnd), entry->rightRow = I16(row);
}

// One end of an entry followed up and down the page; true when it moved.
bool ExtendRunEnd(const RecognitionPage& page, LongRun* entry, bool right) {
  const int S = page.sixthInch, u = page.unit;
  const int x0 = right ? entry->rightX : entry->leftX;
  const int y0 = right ? entry->rightRow : entry->leftRow;
  int bestX[2], bestY[2];
  for (int dir = 0; dir < 2; ++dir) {
    int x = x0, y = y0, row = y0, misses = 0;
    while (misses < u) {
      int16_t* record = GetRowRecord(page, row, page.rowRuns.words);
      if (!record) break;
      bool moved = false;
      const struct { int offset, minimum; } probes[3] = {{0, S / 2}, {S / 2, S / 2}, {S, S}};
      for (const auto& probe : probes) {
        int end = 0;
        const int px = right ? x + probe.offset : x - probe.offset;
        const int len = RunAt(page, record, px, end);
        if (len <= probe.minimum) continue;
        const int start = end - len;
        if (right ? end > x : start < x) {
          x = right ? end : start;
          y = row;
          moved = true;
          break;
        }
      }
      if (moved) continue;
      ++misses;
      row += dir == 0 ? -1 : 1;
    }
    bestX[dir] = x;
    bestY[dir] = y;
  }
  // The search that reached further wins, the downward one on a tie.
  const int pick = right ? (bestX[0] > bestX[1] ? 0 : 1) : (bestX[0] < bestX[1] ? 0 : 1);
  if (bestX[pick] == x0) return false;
  if (right) entry->rightX = I16(bestX[pick]), entry->rightRow = I16(bestY[pick]);
  else entry->leftX = I16(bestX[pick]), entry->leftRow = I16(bestY[pick]);
  return true;
}

void SetCount(LongRunList& list, int kept) { list.header.count = I16(kept > 0 ? kept + 1 : 0); }

}  // namespace

int ExamineLongRunRows(const RecognitionPage& page, int row, LongRunList& list, int b, int c) {
  const int H = page.geometry.height, S = page.sixthInch, u = page.unit;
  const int e = b;
  int16_t* record = GetRowRecord(page, row, page.rowRuns.words);
  int continued = 0;
  bool side = false;
  LongRun* entry = nullptr;
  for (int r = row; r < H && r < row + (S >> 3); ++r, record = NextRecord(record)) {
    int h = BlackInSpan(c, c + 2 * b, record);
    const int l = BlackInSpan(c + 2 * b, c + 3 * b, record);
    const int m = h + l + BlackInSpan(c - b, c, record);
    if (h > e) {
      if (side && m <= e) break;
    } else {
      if (m <= e) break;
      if (2 * h < m) side = true;
      if (!side) break;
      h = m / 2;
    }
    ++continued;
    const int shrink = (2 * e - h) / 2;
    const int from = c + shrink, to = c + 2 * b - shrink;
    if (!entry) {
      const int n = list.header.count + 1;
      if (n > kLongRunMaxEntries) {
        list.header.count = 0;
        return -1;
      }
      list.header.count = I16(n);
      entry = &list.Entry(n);
    } else if (to - from <= entry->centreEnd - entry->centreStart) {
      continue;
    }
    entry->leftX = entry->centreStart = I16(from);
    entry->rightX = entry->centreEnd = I16(to);
    entry->leftRow = entry->rightRow = entry->row = entry->row2 = I16(r);
  }
  if (!entry) return continued;
  // Follow the long run beyond the window on both sides.
  const int left[3] = {c - u, c - e / 4, c - e / 2};
  const int right[3] = {c + 2 * b + u, c + 2 * b + e / 4, c + 2 * b + e / 2};
  for (int j = row; j <= entry->row + u && j < H; ++j) {
    int16_t* rec = GetRowRecord(page, j, page.rowRuns.words);
    ProbeEnd(page, entry, rec, j, left, e);
    ProbeEnd(page, entry, rec, j, right, e);
  }
  if ((entry->leftRow - entry->row) * (entry->rightRow - entry->row2) >= u)
    entry->row = entry->row2 = I16((entry->leftRow + entry->rightRow) / 2);
  return continued;
}

int ScanLeftQuarter(const RecognitionPage& page, LongRunList& list, int16_t* rowRuns, int b, int c) {
  const int H = page.geometry.height, S = page.sixthInch, u = page.unit;
  const int middle = list.header.count;
  // A row within S of a run of the middle window belongs to that run's staff (a turned page
  // shows its lines here at other rows than in the middle, a run there may have been missed).
  const auto nearLongLine = [&](int row) {
    for (int i = 1; i <= middle; ++i)
      if (std::abs(list.Entry(i).row - row) <= S) return true;
    return false;
  };
  // Only below the middle window's lowest line: a last system stands there, while rows of short
  // runs above a staff (a row of chord grids, whose fret lines link into five even runs) are no staff.
  int lowest = 0;
  for (int i = 1; i <= middle; ++i) lowest = std::max(lowest, int(list.Entry(i).row) + S);
  for (int row = std::max(4 * u, lowest); row < H - u;) {
    if (RecordBlack(GetRowRecord(page, row, rowRuns)) < S || nearLongLine(row)) {
      ++row;
      continue;
    }
    const int n = ExamineLongRunRows(page, row, list, b, c);
    if (n < 0) return -1;
    row += n + 1;
  }
  // The new entries go in among the middle window's by row, the middle ones keeping their order.
  const int added = list.header.count - middle;
  LongRun fresh[kLongRunMaxEntries];
  std::copy(list.entries + middle, list.entries + middle + added, fresh);
  for (int i = middle - 1, j = added - 1, k = middle + added - 1; j >= 0; --k)
    list.entries[k] = i >= 0 && list.entries[i].row > fresh[j].row ? list.entries[i--] : fresh[j--];
  return added;
}

int ScanLongRuns(const RecognitionPage& page, LongRunList& list, int16_t* rowRuns) {
  const int W = page.geometry.width, H = page.geometry.height;
  const int S = page.sixthInch, u = page.unit;
  const int c = W / 2 - 2 * S, b = 2 * S;
  const int dark = W / 4 + W / 2;
  int row = 4 * u;
  while (row < S + 2 * u && row < H && RecordBlack(GetRowRecord(page, row, rowRuns)) > dark) ++row;
  const int zones[2] = {std::max(0, H - 2 * u - S), std::max(0, H - u)};
  for (int zone = 0; zone < 2; ++zone) {
    while (row < zones[zone]) {
      const int black = RecordBlack(GetRowRecord(page, row, rowRuns));
      if (black < S || (zone == 1 && black > dark)) {
        ++row;
        continue;
      }
      const int n = ExamineLongRunRows(page, row, list, b, c);
      if (n < 0) return -1;
      row += n + 1;
    }
  }
  // A short last system ends before the page's middle (page 13's three measures end at x 900 of
  // 2480, the middle window starts at 1140): the rows away from the runs found are examined in a
  // window around the left quarter as well. Departs from the design, which scans the middle
  // window alone. Measured on the tuned page set, played F1: 13 .892 -> .945 (its turned, noisy
  // and blurred copies as well), 37 .901 -> .989, 46 .802 -> .843, 31 .660 -> .697, their
  // degraded copies gain but for 31_200 (.340 -> .321: its found last system reads empty bars);
  // tuned verovio clean .872 -> .895, degraded .664 -> .690; no other page copy moves.
  if (ScanLeftQuarter(page, list, rowRuns, b, W / 4 - b) < 0) return -1;
  // A last system of one measure ends before that window (LilyPond's, 290 pixels long from the
  // left margin at 20 pt): the rows away from every run found so far are examined once more in a
  // window from the page's left eighth.
  if (ScanLeftQuarter(page, list, rowRuns, b, W / 8) < 0) return -1;
  if (list.header.count > 0 && list.Entry(1).rightX != 0) ++list.header.count;
  list.header.scanCount = list.header.count;
  return list.header.count;
}

int ScanRowBandForRun(const RecognitionPage& page, int first, int rows, int b, int c, LongRunList& list, int16_t*) {
  list.header = {};
  list.Entry(1) = {};
  int r = std::max(first, 0);
  while (r < first + rows && r < page.geometry.height) {
    const int n = ExamineLongRunRows(page, r, list, b, c);
    if (list.header.count > 0) return r - first;
    r += std::max(n, 0) + 1;
  }
  return std::max(rows, r - first);
}

int ExtendLongRunEnds(const RecognitionPage& page, LongRunList& list, int16_t*, int sides) {
  const int count = list.header.count;
  if (count < 2) return 0;
  bool moved = false;
  for (int i = 1; i < count; ++i) {
    LongRun* entry = &list.Entry(i);
    if (sides & 1) moved |= ExtendRunEnd(page, entry, true);
    if (sides & 2) moved |= ExtendRunEnd(page, entry, false);
  }
  if (moved) {
    long sum = 0;
    for (int i = 1; i < count; ++i) sum += list.Entry(i).Length();
    list.header.average = I16(sum / count);
  }
  return moved ? 1 : 0;
}

void DropShortLongRuns(LongRunList& list, int minimum) { DropShortLongRuns(list, minimum, minimum, 0, 0); }

void DropShortLongRuns(LongRunList& list, int minimum, int staffMinimum, int u, int S) {
  const int count = list.header.count;
  // Five consecutive entries longer than staffMinimum, evenly spaced (within u) and ending
  // together (within S), are the lines of one short staff and stay (departs from the design,
  // which drops them with the other short runs; the short last systems above need it).
  bool staff[kLongRunMaxEntries + 2] = {};
  for (int i = 1; staffMinimum < minimum && i + 4 < count; ++i) {
    const LongRun& first = list.Entry(i);
    const int gap = list.Entry(i + 1).row - first.row;
    bool lines = gap > u;
    for (int k = 0; k < 5 && lines; ++k) {
      const LongRun& e = list.Entry(i + k);
      lines = e.Length() > staffMinimum && std::abs(e.leftX - first.leftX) <= S &&
              std::abs(e.rightX - first.rightX) <= S &&
              (k == 0 || std::abs(e.row - list.Entry(i + k - 1).row - gap) <= u);
    }
    for (int k = 0; k < 5 && lines; ++k) staff[i + k] = true;
  }
  int kept = 0;
  for (int i = 1; i < count; ++i) {
    const LongRun& entry = list.Entry(i);
    if (entry.Length() > minimum || staff[i]) list.Entry(++kept) = entry;
  }
  if (count > 0) SetCount(list, kept);
}

int EstimateRunDistance(const RecognitionPage& page, LongRunList& list) {
  const int W = page.geometry.width, u = page.unit;
  const int count = list.header.count;
  LineCluster clusters[20];
  int n = 0;
  for (int i = 1; i + 1 < count && n < 20; ++i) {
    const LongRun& a = list.Entry(i);
    const LongRun& b = list.Entry(i + 1);
    if (a.Length() <= W / 4 || b.Length() <= W / 4) continue;
    const int f = (b.leftRow + b.rightRow - a.leftRow - a.rightRow) / 2;
    if (f <= u || f >= page.dpi / 8) continue;
    LineCluster* join = nullptr;
    for (int k = 0; k < n && !join; ++k)
      if (std::abs(clusters[k].centre - f) < (u + 1) / 2) join = &clusters[k];
    if (join) ++join->count, join->centre = (join->centre + f + 1) / 2;
    else clusters[n++] = {f, 1};
  }
  if (n == 0) return 0;
  std::stable_sort(clusters, clusters + n, [](const LineCluster& a, const LineCluster& b) { return a.centre < b.centre; });
  const LineCluster* best = &clusters[0];
  for (int k = 1; k < n; ++k)
    if (clusters[k].count > best->count) best = &clusters[k];
  return best->centre - (best->centre + 2) / 4;
}

void MergeLongRuns(const RecognitionPage& page, LongRunList& list) {
  const int dpi = page.dpi, u = page.unit;
  const int s = EstimateRunDistance(page, list);
  int a;
  if (s != 0) {
    list.header.mergeDistance = I16(s);
    a = s - u;
  } else {
    int k = dpi >> 6;
    if (dpi > 512) k &= ~7;
    else if (dpi >= 306) k &= ~3;
    else if (dpi >= 206) k = 0;
    else k = -2;
    a = (dpi >> 7) + (dpi >> 5) - k;
    list.header.mergeDistance = I16(a);
  }
  const int l = std::max(a - a / 4, 5);
  const int count = list.header.count;
  if (count < 2) return;
  auto score = [&](int d) { return d < l ? 0 : d < a ? 1 : 2; };
  int kept = 1;
  for (int i = 2; i < count; ++i) {
    LongRun& current = list.Entry(kept);
    const LongRun& next = list.Entry(i);
    const int sum = score(std::abs(next.leftRow - current.leftRow)) +
                    score(std::abs(next.rightRow - current.rightRow)) +
                    score(std::abs(next.row - current.row));
    if (sum < 5) {
      if (next.Length() > current.Length()) current = next;
    } else {
      list.Entry(++kept) = next;
    }
  }
  SetCount(list, kept);
}

void ClusterLineSpacing(const RecognitionPage& page, LongRunList& list) {
  const int u = page.unit, S = page.sixthInch, dpi = page.dpi;
  const int tolerance = std::max(u, 3);
  const int count = list.header.count;
  LineCluster clusters[10];
  int n = 0;
  for (int i = 1; i + 1 < count; ++i) {
    const LongRun& a = list.Entry(i);
    const LongRun& b = list.Entry(i + 1);
    const int d[3] = {b.leftRow - a.leftRow, b.rightRow - a.rightRow, b.row - a.row};
    const int average = (d[0] + d[1] + d[2] + 1) / 3;
    LineCluster* join = nullptr;
    for (int k = 0; k < n && !join; ++k) {
      const int c = clusters[k].centre;
      if (std::abs(d[0] - c) <= tolerance && std::abs(d[1] - c) <= tolerance && std::abs(d[2] - c) <= tolerance)
        join = &clusters[k];
    }
    if (join) {
      join->centre = (average + join->centre * join->count) / (join->count + 1);
      ++join->count;
      continue;
    }
    if (n == 10) {
      int least = 0;
      for (int k = 1; k < n; ++k)
        if (clusters[k].count < clusters[least].count) least = k;
      std::move(clusters + least + 1, clusters + n, clusters + least);
      --n;
    }
    clusters[n++] = {average, 1};
  }
  int first = -1, second = -1;
  for (int k = 0; k < n; ++k) {
    if (first < 0 || clusters[k].count > clusters[first].count) second = first, first = k;
    else if (second < 0 || clusters[k].count > clusters[second].count) second = k;
  }
  auto qualifies = [&](int k) { return k >= 0 && clusters[k].count > 4 && clusters[k].centre > u && clusters[k].centre < S; };
  list.header.spacing = I16(qualifies(first) ? clusters[first].centre : 0);
  if (qualifies(second)) list.header.spacing2 = I16(std::min<int>(list.header.spacing, clusters[second].centre));

  // A staff whose thin lines were lost (blurred, reduced) leaves gaps of three spacings between
  // the lines that stay, wider than the design's reach of dpi/16 + dpi/8: the reach covers three of
  // the commonest spacing (seen twice at least) so those lines are kept for the staff tracking.
  // Departs from the design; measured on the tuned blurred verovio copies (see staff_tracking.cpp).
  const int common = first >= 0 && clusters[first].count >= 2 && clusters[first].centre > u &&
                     clusters[first].centre < S ? clusters[first].centre : 0;
  const int t = std::max(dpi / 16 + std::max<int>(dpi / 8, list.header.spacing), 3 * common + tolerance);
  auto rowGap = [&](int i, int j) { return std::abs(list.Entry(j).row - list.Entry(i).row); };
  int i = 1;
  if (count > 2)
    while (i + 1 < count && rowGap(i, i + 1) > t) ++i;
  int kept = 0;
  int previous = -1;  // slot of the last kept entry
  for (; i < count; ++i) {
    const bool last = i + 1 >= count;
    const bool farFromPrevious = previous < 0 || rowGap(previous, i) > t;
    bool keep;
    if (last) keep = previous >= 0 && !farFromPrevious;
    else keep = !(farFromPrevious && rowGap(i, i + 1) > t);
    if (!keep) continue;
    list.Entry(++kept) = list.Entry(i);
    previous = kept;
  }
  SetCount(list, kept);
}

int FindStaves(RecognitionPage& page) {
  const int W = page.geometry.width;
  StaffWorkBlocks& work = page.work;
  if (!work.Allocate(page)) return 0;
  MemLock(page.rowRuns.handle);
  MemLock(page.columnRuns.handle);
  LongRunList& list = *work.list;
  int16_t* rows = page.rowRuns.words;
  int result = 0;
  if (ScanLongRuns(page, list, rows) > 0) {
    ExtendLongRunEnds(page, list, rows, 3);
    DropShortLongRuns(list, list.header.average >> 3);
    MergeLongRuns(page, list);
    ExtendLongRunEnds(page, list, rows, 3);
    ExtendLongRunEnds(page, list, rows, 3);
    const int a = list.header.average;
    // A short staff's five lines stay down to an eighth of the average (a one-measure last system
    // is 290 pixels of 2030 on LilyPond's pages; a / 5 dropped it).
    DropShortLongRuns(list, a < W / 2 ? a / 5 : a < 2 * W / 3 ? a / 3 : a / 2, a / 8, page.unit, page.sixthInch);
    ClusterLineSpacing(page, list);
    TrackStaves(page, list);
    if (page.staffList) page.staffList->current = 0;
    result = 1;
  }
  work.Free();
  MemUnlock(page.rowRuns.handle);
  MemUnlock(page.columnRuns.handle);
  return result;
}
