#include "recognition/page/staff_tracking.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognition/page/recognition_messages.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_systems.h"

namespace {

constexpr int kLastLineSlot = 14;

int CandidateSlope(const int16_t* c) {
  if (c[kLrRightX] == c[kLrLeftX]) return 0;
  return PointSlope(c[kLrLeftX], c[kLrLeftRow], c[kLrRightX], c[kLrRightRow]);
}

// Vertical offset between two candidates' centre segments caused by the mean slope, rounded half
// away from zero (no offset gives 0: shifting a negative value would floor it to -1).
int SlopeCorrection(const int16_t* from, const int16_t* to, int meanSlope) {
  const long x = static_cast<long>(to[kLrCentreStart] + to[kLrCentreEnd] - from[kLrCentreStart] - from[kLrCentreEnd]) * meanSlope;
  return static_cast<int>(x >= 0 ? (x + 1024) >> 11 : -((-x + 1024) >> 11));
}

// A line's centre row while the staff is built (its second initial point).
int LineRow(int16_t* track, int slot) { return TrackSlot(track, slot)[kLineInitial + 3]; }

struct Cluster {
  int sum = 0, count = 0;
  int centre() const { return (sum + count / 2) / count; }
};

}  // namespace

int PointSlope(int x0, int y0, int x1, int y1) {
  if (x1 == x0) return 0;
  return static_cast<int>((static_cast<int64_t>(y1 - y0) * 65536 / (x1 - x0)) >> 6);
}

void MakeLine(const RecognitionPage& page, int16_t* line, const int16_t* c, int index, int slope) {
  const int S = page.sixthInch;
  std::memset(line, 0, kTrackSlotWords * 2);
  line[kLineFirst] = kLineInitial;
  line[kLineEnd] = kLineInitialEnd;
  line[kLineCandidate] = I16(index);
  line[kLineSlope] = I16(slope);
  int left = c[kLrLeftX], right = c[kLrRightX];
  if (c[kLrCentreStart] - left < S / 2) left -= S;
  if (right - c[kLrCentreEnd] < S / 2) right += S;
  const int16_t points[8] = {I16(left), c[kLrLeftRow], c[kLrCentreStart], c[kLrRow],
                             c[kLrCentreEnd], c[kLrRow], I16(right), c[kLrRightRow]};
  std::memcpy(line + kLineInitial, points, sizeof points);
}

int LineYAt(int x, const int16_t* line) {
  const int first = line[kLineFirst], end = line[kLineEnd];
  if (x <= line[first]) return line[first + 1];
  if (x >= line[end - 2]) return line[end - 1];
  int k = first;
  while (k + 2 < end - 2 && line[k + 2] <= x) k += 2;
  if (k == kLineInitial + 2) return line[k + 1];  // between the two centre points of a new line
  const int dx = line[k + 2] - line[k];
  if (dx == 0) return line[k + 1];
  return line[k + 1] + (line[k + 3] - line[k + 1]) * (x - line[k]) / dx;
}

int BuildStaffFromSeeds(const RecognitionPage& page, int i, int16_t* track, int16_t* list, int* lastUsed) {
  const int u = page.unit, S = page.sixthInch, dpi = page.dpi;
  const int W = page.geometry.width, H = page.geometry.height;
  const int count = list[kLrCount];
  auto cand = [&](int k) { return LongRunSlot(list, k); };
  if (i + 1 >= count) return 0;

  const int a = list[kLrSpacing2] ? list[kLrSpacing2] : list[kLrMergeDistance];
  const int upper = std::max(dpi / 64 + 2 * a, list[kLrSpacing] + (dpi >= 192 ? dpi >> 6 : 3));
  int lo = a, hi = upper;
  {
    Cluster clusters[20];
    int n = 0;
    for (int j = i; j + 1 < count; ++j) {
      const int d = cand(j + 1)[kLrLeftRow] - cand(j)[kLrLeftRow];
      if (d >= 2 * upper) break;
      Cluster* join = nullptr;
      for (int k = 0; k < n && !join; ++k)
        if (std::abs(clusters[k].centre() - d) < u) join = &clusters[k];
      if (join) {
        join->sum += d;
        if (++join->count >= 5) break;
      } else if (n < 20) {
        clusters[n++] = {d, 1};
      }
    }
    int best = -1;
    for (int k = 0; k < n; ++k)
      if (best < 0 || clusters[k].count > clusters[best].count) best = k;
    if (best >= 0 && clusters[best].count > 3) {
      lo = std::max(a, clusters[best].centre() - u);
      hi = std::min(upper, clusters[best].centre() + u);
    }
  }

  const int16_t* c0 = cand(i);
  const int16_t* c1 = cand(i + 1);
  const int s0 = CandidateSlope(c0), s1 = CandidateSlope(c1);
  if (std::abs(s0) >= 64 || std::abs(s1) >= 64) return 0;
  const bool apart = std::abs(c0[kLrLeftX] - c1[kLrLeftX]) > 4 * S || std::abs(c0[kLrRightX] - c1[kLrRightX]) > 4 * S;
  if (std::abs(s0 - s1) > (apart ? 8 : 4)) return 0;
  const int meanSlope = (s0 + s1) / 2;
  const int first = c1[kLrRow] - c0[kLrRow] - SlopeCorrection(c0, c1, meanSlope);
  if (first < lo || first > hi + (u + 2) / 4) return 0;

  std::memset(track, 0, kTrackWords * 2);
  MakeLine(page, TrackSlot(track, 4), c0, i, s0);
  MakeLine(page, TrackSlot(track, 5), c1, i + 1, s1);
  int firstSlot = 4, next = 6, used = 2, q = i + 1;
  int M = first;
  int16_t found[2 * kLongRunWords];
  auto addCandidate = [&](int j, int slope) {
    MakeLine(page, TrackSlot(track, next++), cand(j), j, slope);
    ++used;
    q = j;
  };
  auto addFound = [&](int slot) {
    const int16_t* e = LongRunSlot(found, 1);
    MakeLine(page, TrackSlot(track, slot), e, 0, CandidateSlope(e));
  };
  for (int j = i + 2; j < count && next < kLastLineSlot; ++j) {
    const int16_t* cj = cand(j);
    const int sj = CandidateSlope(cj);
    const int d = cj[kLrRow] - cand(q)[kLrRow];
    if (d > 2 * M + lo / 4 || std::abs(sj) >= 64) break;
    const int c = SlopeCorrection(cand(q), cj, meanSlope);
    if (std::abs(sj - meanSlope) <= 15 && std::abs(d - c - M) <= lo / 4 + 1) {
      addCandidate(j, sj);
      M = (d - c + M) / 2;
    } else if (std::abs(d - 2 * M - c) <= lo / 4 + 2) {
      const int rows =
          ScanRowBandForRun(page, cand(q)[kLrRow] + M - lo / 4, lo / 2 + 1, S, W / 2, found, page.rowRuns.words);
      if (found[kLrCount] > 0 && rows <= lo / 2 + 1) {
        addFound(next++);
        M = (d - c + M) / 3;
        if (next < kLastLineSlot) addCandidate(j, sj);
      } else if (d - c - M <= lo / 2 + 1) {
        M = (d - c + M) / 2;
        addCandidate(j, sj);
      }
    } else if (std::abs(d - M) <= lo / 2 + 1) {
      M = (d - c + M) / 2;
      addCandidate(j, sj);
    }
  }
  // Lines the candidates missed above and below.
  for (int slot = firstSlot - 1; slot >= 1 && slot >= firstSlot - 3; --slot) {
    const int row = LineRow(track, slot + 1);
    if (row - M < u) break;
    ScanRowBandForRun(page, row - lo / 4 - M, lo / 2 + 2, S, W / 2, found, page.rowRuns.words);
    if (found[kLrCount] <= 0) break;
    addFound(slot);
    firstSlot = slot;
  }
  while (next <= 10) {
    const int start = LineRow(track, next - 1) + M - lo / 4;
    if (start + lo / 2 + 2 > H) break;
    ScanRowBandForRun(page, start, lo / 2 + 2, S, W / 2, found, page.rowRuns.words);
    if (found[kLrCount] <= 0) break;
    addFound(next++);
  }
  if (next - firstSlot == 2) {
    std::memset(track, 0, kTrackSlotWords * 2);
    return 0;
  }
  track[kTrFirst] = I16(firstSlot);
  track[kTrEnd] = I16(next);
  track[kTrSpacing] = I16(M);
  if (lastUsed) *lastUsed = q;
  return used >= 3 ? used : 0;
}

void EndStatistics(const RecognitionPage& page, int16_t* track, int side) {
  const int u = page.unit;
  const int tolerance = (u + 1) / 2 + 1;
  struct { int x = 0, n = 0, line = 0; } outer, second;
  auto further = [&](int a, int b) { return side == 0 ? a < b : a > b; };
  for (int slot = track[kTrFirst]; slot < track[kTrEnd]; ++slot) {
    const int16_t* line = TrackSlot(track, slot);
    const int x = side == 0 ? line[line[kLineFirst]] : line[line[kLineEnd] - 2];
    if (outer.n == 0) outer = {x, 1, slot};
    else if (std::abs(x - outer.x) <= tolerance) ++outer.n;
    else if (second.n && std::abs(x - second.x) <= tolerance) ++second.n;
    else if (further(x, outer.x)) second = outer, outer = {x, 1, slot};
    else if (second.n == 0 || further(x, second.x)) second = {x, 1, slot};
  }
  int16_t* h = track + (side == 0 ? kTrLeftOuter : kTrRightOuter);
  h[0] = I16(outer.x), h[1] = I16(outer.n), h[2] = I16(outer.line);
  h[4] = I16(second.x), h[5] = I16(second.n), h[6] = I16(second.line);
}

void TrimLineSlots(const RecognitionPage& page, int16_t* track, bool extraLines) {
  const int u = page.unit, W = page.geometry.width, H = page.geometry.height;
  const int v = track[kTrSpacing];
  auto extent = [&](int slot) {
    const int16_t* line = TrackSlot(track, slot);
    return line[line[kLineEnd] - 2] - line[line[kLineFirst]];
  };
  while (track[kTrEnd] - track[kTrFirst] > 5) {
    const int top = extent(track[kTrFirst]), bottom = extent(track[kTrEnd] - 1);
    if (top == bottom && track[kTrEnd] - track[kTrFirst] > 7) {
      ++track[kTrFirst];
      --track[kTrEnd];
    } else if (top < bottom) {
      ++track[kTrFirst];
    } else {
      --track[kTrEnd];
    }
  }
  if (!extraLines) return;
  // A copy of an outer line moved by one spacing away from the staff.
  auto addCopy = [&](int from, int to, int dy) {
    const int16_t* src = TrackSlot(track, from);
    int16_t* line = TrackSlot(track, to);
    std::memset(line, 0, kTrackSlotWords * 2);
    std::memcpy(line, src, 4 * 2);
    std::memcpy(line + kLineInitial, src + kLineInitial, 8 * 2);
    line[kLineFirst] = kLineInitial;
    line[kLineEnd] = kLineInitialEnd;
    int16_t* p = line + kLineInitial;
    for (int k = 1; k < 8; k += 2) p[k] = I16(p[k] + dy);
    bool uneven = false;
    for (int a = 1; a < 8; a += 2)
      for (int b = a + 2; b < 8; b += 2) uneven |= std::abs(p[a] - p[b]) > u;
    if (uneven) {
      p[0] = I16(p[2] - u), p[1] = p[3];
      p[6] = I16(p[4] + u), p[7] = p[5];
    } else {
      p[0] = I16(W / 2 - 2 * v), p[2] = I16(W / 2 - v), p[4] = I16(W / 2 + v), p[6] = I16(W / 2 + 2 * v);
    }
  };
  auto secondY = [&](int slot) {
    const int16_t* line = TrackSlot(track, slot);
    return line[line[kLineFirst] + 3];
  };
  int lines = track[kTrEnd] - track[kTrFirst];
  while (lines < 7) {
    bool added = false;
    const bool slotAbove = track[kTrFirst] > 1;
    if (!slotAbove) {
      ++lines;
    } else if (secondY(track[kTrFirst]) > v + u) {
      addCopy(track[kTrFirst], track[kTrFirst] - 1, -v);
      --track[kTrFirst];
      ++lines;
      added = true;
    }
    if (track[kTrEnd] < 12 && H - secondY(track[kTrEnd] - 1) > v + u) {
      addCopy(track[kTrEnd] - 1, track[kTrEnd], v);
      ++track[kTrEnd];
      ++lines;
      added = true;
    }
    if (!added && slotAbove) break;
    if (!added && !slotAbove && track[kTrEnd] >= 12) break;
  }
}

int StaffListAdd(const RecognitionPage& page, StaffList& list, int16_t* track) {
  const int u = page.unit, W = page.geometry.width;
  if (list.current < 0 || list.current >= kMaxStaves) return 0;
  StaffRecord& staff = list.staves[list.current];
  staff = StaffRecord{};
  const int v = track[kTrSpacing];
  const int first = track[kTrFirst], end = track[kTrEnd];
  if (end - first < 1) return 0;
  const int left = track[kTrLeftOuter + 1] <= track[kTrLeftNext + 1] ? track[kTrLeftNext] : track[kTrLeftOuter];
  const int right = track[kTrRightOuter + 1] <= track[kTrRightNext + 1] ? track[kTrRightNext] : track[kTrRightOuter];
  int e = 0;
  for (int slot = first; slot < end; ++slot) {
    const int16_t* line = TrackSlot(track, slot);
    e = std::max(e, line[kLineEnd] - line[kLineFirst]);
  }
  const int f = e > 15 ? 4 : e >= 4 ? e >> 2 : 1;
  const int n = 2 * f + 1;
  int xs[kMaxSamples];
  const int step = (right - left) >> f;
  xs[0] = left;
  xs[n - 1] = right;
  for (int k = 1; k < f; ++k) {
    xs[k] = left + (step << (k - 1));
    xs[n - 1 - k] = right - (step << (k - 1));
  }
  xs[f] = (xs[f - 1] + xs[f + 1]) / 2;
  staff.spacing = v;
  staff.leftX = left;
  staff.rightX = right;
  staff.sampleCount = n;
  for (int k = 0; k < n; ++k) {
    int32_t* sample = staff.sample(k);
    sample[0] = xs[k];
    for (int j = 0; j < 5; ++j) {
      const int slot = first + j;
      sample[1 + j] = slot < end ? LineYAt(xs[k], TrackSlot(track, slot)) : sample[j] + v;
    }
  }
  bool reject = right - left < W / 8;
  const int close = std::min((v + 1) / 2, 2 * u);
  for (int k = 0; k <= f && !reject; ++k)
    for (int j = 1; j < 5; ++j)
      if (staff.sample(k)[j + 1] - staff.sample(k)[j] < close) reject = true;
  int dark = 0;
  std::vector<int16_t> profile;
  for (int k = 1; k < n - 1 && !reject; ++k) {
    const int32_t* s = staff.sample(k);
    const int h = s[5] - s[1];
    if (h >= 2000) {
      reject = true;
      break;
    }
    ShortRect r;
    r.left = I16(std::max(staff.sample(k - 1)[0], s[0] - h));
    r.right = I16(std::min(staff.sample(k + 1)[0], s[0] + h));
    r.top = I16(s[1]);
    r.bottom = I16(s[5]);
    profile.assign(std::max(h, 1), 0);
    int mn, mx, mean;
    RowProfile(page, r, mn, mx, mean, profile.data(), page.rowRuns.words);
    long sum = 0;
    if (r.bottom > r.top)
      for (int y = 0; y < r.bottom - r.top; ++y) sum += profile[y];
    const long area = static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    if (area > 0 && sum * 10 > area * 9) ++dark;
  }
  if (!reject && dark >= 1 && dark >= n - 4) reject = true;
  if (reject) {
    staff = StaffRecord{};
    return 0;
  }
  ++list.count;
  ++list.current;
  return 1;
}

int TrackStaves(RecognitionPage& page, int16_t* list) {
  const int S = page.sixthInch;
  StaffList* staves = page.staffList;
  StaffWorkBlocks& work = page.work;
  if (!staves || !work.tracks) return 0;
  std::memset(work.tracks, 0, kTrackRecords * kTrackWords * 2);
  *staves = StaffList{};
  const int count = list[kLrCount];
  int previousRow = 0;
  int16_t track[kTrackWords];
  for (int i = 1; i < count - 2; ++i) {
    if (LongRunSlot(list, i)[kLrRow] - previousRow < S - S / 4) continue;
    std::memset(track, 0, sizeof track);
    int last = i;
    const int used = BuildStaffFromSeeds(page, i, track, list, &last);
    if (!used) continue;
    EndStatistics(page, track, 0);
    EndStatistics(page, track, 1);
    TrimLineSlots(page, track, true);
    ExtendLines(page, track, 0);
    EndStatistics(page, track, 0);
    ExtendLines(page, track, 1);
    EndStatistics(page, track, 1);
    TrimLineSlots(page, track, false);
    const int a = ReachStaveEnds(page, track, 0, 0);
    ExtendLines(page, track, 0);
    EndStatistics(page, track, 0);
    const int b = ReachStaveEnds(page, track, 0, 1);
    ExtendLines(page, track, 1);
    EndStatistics(page, track, 1);
    TrimLineSlots(page, track, false);
    EndStatistics(page, track, 0);
    EndStatistics(page, track, 1);
    if (a == 0) {
      for (int k = 0; k < 5; ++k) {
        const int16_t before = track[kTrLeftOuter];
        ExtendLines(page, track, 0);
        const int reached = ReachStaveEnds(page, track, 0, 0);
        EndStatistics(page, track, 0);
        if (reached || track[kTrLeftOuter] == before) break;
      }
    }
    for (int k = 0; k < 5; ++k) {
      const int16_t before = track[kTrLeftOuter];
      const int reached = ReachStaveEnds(page, track, 1, 0);
      EndStatistics(page, track, 0);
      if (reached || track[kTrLeftOuter] == before) break;
    }
    if (b == 0) {
      for (int k = 0; k < 5; ++k) {
        ExtendLines(page, track, 1);
        const int reached = ReachStaveEnds(page, track, 0, 1);
        EndStatistics(page, track, 1);
        if (reached) break;
      }
    }
    for (int k = 0; k < 5; ++k) {
      const int reached = ReachStaveEnds(page, track, 1, 1);
      EndStatistics(page, track, 1);
      if (reached) break;
    }
    if (staves->count == kMaxStaves) {
      ShowRecognitionMessage(page, "This version recognize up to 36 staves on page.", "WARNING", MessageIcon::Warning);
      break;
    }
    std::memcpy(work.tracks + (staves->count + 1) * kTrackWords, track, sizeof track);
    TrimLineSlots(page, track, false);
    if (StaffListAdd(page, *staves, track)) {
      i += used - 1;
      previousRow = LongRunSlot(list, last)[kLrRow];
    }
  }
  RefineStaves(page, *staves);
  const int systems = GetSystems(page);
  CleanSamples(*staves);
  staves->skew = EstimateStaffSkew(page, *staves);
  work.tracks[0] = work.tracks[1] = I16(staves->count + 1);
  return systems ? staves->count : 0;
}
