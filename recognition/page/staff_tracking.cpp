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

int CandidateSlope(const LongRun& c) {
  if (c.rightX == c.leftX) return 0;
  return PointSlope(c.leftX, c.leftRow, c.rightX, c.rightRow);
}

// Vertical offset between two candidates' centre segments caused by the mean slope, rounded half
// away from zero (no offset gives 0: shifting a negative value would floor it to -1).
int SlopeCorrection(const LongRun& from, const LongRun& to, int meanSlope) {
  const long x = static_cast<long>(to.centreStart + to.centreEnd - from.centreStart - from.centreEnd) * meanSlope;
  return static_cast<int>(x >= 0 ? (x + 1024) >> 11 : -((-x + 1024) >> 11));
}

// A line's centre row while the staff is built (its second initial point).
int LineRow(const TrackRecord& track, int slot) { return track.Line(slot).points[kLineInitial + 1].y; }

// A lost line `dy` below the line `above`.
void MakeLostLine(TrackLine& line, const TrackLine& above, int dy) {
  line = TrackLine{};
  line.first = kLineInitial;
  line.end = kLineInitialEnd;
  line.candidate = kLostLine;
  line.slope = above.slope;
  for (int k = kLineInitial; k < kLineInitialEnd; ++k)
    line.points[k] = {above.points[k].x, I16(above.points[k].y + dy)};
}

// Lines lost above two neighbouring lines `a` and `b`, `M` apart, told by the barlines that
// cross both: a barline runs from a staff's top line to its bottom line, so its ink spans four
// spacings and its top tells how many lines lie above the pair. Columns of ink through both lines
// whose ends lie on line rows (within `tol`) vote for their count (0 to 3); a run of neighbouring
// columns votes once. -1 unless two strokes at least agree and outnumber all other counts.
int LinesAboveFromBarlines(const RecognitionPage& page, const TrackLine& a, const TrackLine& b, int M, int tol) {
  if (M <= 0) return -1;
  int votes[4] = {};
  int previous = -1;  // the count the column before voted for
  const int x0 = std::max<int>({0, a.Front().x, b.Front().x});
  const int x1 = std::min<int>({page.geometry.width, a.Back().x, b.Back().x});
  for (int x = x0; x < x1; ++x) {
    const int ya = LineYAt(x, a), yb = LineYAt(x, b);
    int y = (ya + yb) / 2, end = 0, count = -1;
    if (NextColumnRun(page, y, end, x) == 0 && y <= ya && end > yb) {
      const int above = ya - y, below = end - 1 - yb;
      const int ka = (above + M / 2) / M, kb = (below + M / 2) / M;
      if (ka + kb == 3 && std::abs(above - ka * M) <= tol && std::abs(below - kb * M) <= tol) count = ka;
    }
    if (count >= 0 && count != previous) ++votes[count];
    previous = count;
  }
  const int best = static_cast<int>(std::max_element(votes, votes + 4) - votes);
  int others = 0;
  for (int k = 0; k < 4; ++k)
    if (k != best) others = std::max(others, votes[k]);
  return votes[best] >= 2 && votes[best] > others ? best : -1;
}

struct Cluster {
  int sum = 0, count = 0;
  int centre() const { return (sum + count / 2) / count; }
};

}  // namespace

int PointSlope(int x0, int y0, int x1, int y1) {
  if (x1 == x0) return 0;
  return static_cast<int>((static_cast<int64_t>(y1 - y0) * 65536 / (x1 - x0)) >> 6);
}

void MakeLine(const RecognitionPage& page, TrackLine& line, const LongRun& c, int index, int slope) {
  const int S = page.sixthInch;
  line = TrackLine{};
  line.first = kLineInitial;
  line.end = kLineInitialEnd;
  line.candidate = I16(index);
  line.slope = I16(slope);
  int left = c.leftX, right = c.rightX;
  if (c.centreStart - left < S / 2) left -= S;
  if (right - c.centreEnd < S / 2) right += S;
  StaffPoint* p = line.points + kLineInitial;
  p[0] = {I16(left), c.leftRow};
  p[1] = {c.centreStart, c.row};
  p[2] = {c.centreEnd, c.row};
  p[3] = {I16(right), c.rightRow};
}

int LineYAt(int x, const TrackLine& line) {
  const StaffPoint* p = line.points;
  if (x <= line.Front().x) return line.Front().y;
  if (x >= line.Back().x) return line.Back().y;
  int k = line.first;
  while (k + 1 < line.end - 1 && p[k + 1].x <= x) ++k;
  if (k == kLineInitial + 1) return p[k].y;  // between the two centre points of a new line
  const int dx = p[k + 1].x - p[k].x;
  if (dx == 0) return p[k].y;
  return p[k].y + (p[k + 1].y - p[k].y) * (x - p[k].x) / dx;
}

int BuildStaffFromSeeds(const RecognitionPage& page, int i, TrackRecord& track, LongRunList& list, int* lastUsed) {
  const int u = page.unit, S = page.sixthInch, dpi = page.dpi;
  const int W = page.geometry.width, H = page.geometry.height;
  const int count = list.header.count;
  auto cand = [&](int k) -> const LongRun& { return list.Entry(k); };
  if (i + 1 >= count) return 0;

  const int a = list.header.spacing2 ? list.header.spacing2 : list.header.mergeDistance;
  const int upper = std::max(dpi / 64 + 2 * a, list.header.spacing + (dpi >= 192 ? dpi >> 6 : 3));
  int lo = a, hi = upper;
  {
    Cluster clusters[20];
    int n = 0;
    for (int j = i; j + 1 < count; ++j) {
      const int d = cand(j + 1).leftRow - cand(j).leftRow;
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

  const LongRun& c0 = cand(i);
  const LongRun& c1 = cand(i + 1);
  const int s0 = CandidateSlope(c0), s1 = CandidateSlope(c1);
  if (std::abs(s0) >= 64 || std::abs(s1) >= 64) return 0;
  const bool apart = std::abs(c0.leftX - c1.leftX) > 4 * S || std::abs(c0.rightX - c1.rightX) > 4 * S;
  if (std::abs(s0 - s1) > (apart ? 8 : 4)) return 0;
  const int meanSlope = (s0 + s1) / 2;
  const int first = c1.row - c0.row - SlopeCorrection(c0, c1, meanSlope);
  // Seeds two or three of the page's line spacings apart with nothing between them: the lines
  // between were lost (a blurred 300-dpi page keeps its 2-px staff lines and loses its 1-px ones,
  // often two of a staff's five). The staff stands only if it comes out whole, five lines.
  // Departs from the design, which took no staff with a gap. Measured played F1 on the tuned
  // copies: blurred verovio 13 .000 -> .770, 15 .000 -> .387, 29 .027 -> .869, 31 .000 -> .713,
  // 34 .000 -> .881, 37 .000 -> .847, 43 .021 -> .837, 46 .000 -> .553, 49 .000 -> .890; 31_200
  // .272 -> .340, 15_rot .557 -> .742; 43_200 .556 -> .521 (its last staff is found now and plays
  // a measure late); no other copy moved.
  int lost = 0, M = first;
  if (first < lo || first > hi + (u + 2) / 4) {
    // The spacing of the staff's next pair of lines, else the page's.
    int v = list.header.spacing;
    if (i + 2 < count) {
      const LongRun& c2 = cand(i + 2);
      const int d = c2.row - c1.row - SlopeCorrection(c1, c2, meanSlope);
      if (d >= lo && d <= hi + (u + 2) / 4) v = d;
    }
    if (v <= u) return 0;
    lost = (first + v / 2) / v - 1;
    if (lost < 1 || lost > 2 || std::abs(first - (lost + 1) * v) > lo / 4 + 1) return 0;
    M = first / (lost + 1);
    if (M < lo || M > hi + (u + 2) / 4) return 0;
  }

  track = TrackRecord{};
  MakeLine(page, track.Line(4), c0, i, s0);
  for (int k = 1; k <= lost; ++k) MakeLostLine(track.Line(4 + k), track.Line(4), k * first / (lost + 1));
  MakeLine(page, track.Line(5 + lost), c1, i + 1, s1);
  int firstSlot = 4, next = 6 + lost, used = 2, q = i + 1;
  LongRunList found;
  auto addCandidate = [&](int j, int slope) {
    MakeLine(page, track.Line(next++), cand(j), j, slope);
    ++used;
    q = j;
  };
  auto addFound = [&](int slot) {
    const LongRun& e = found.Entry(1);
    MakeLine(page, track.Line(slot), e, 0, CandidateSlope(e));
  };
  for (int j = i + 2; j < count && next < kLastLineSlot; ++j) {
    const LongRun& cj = cand(j);
    const int sj = CandidateSlope(cj);
    const int d = cj.row - cand(q).row;
    const int reach = next - firstSlot + 3 <= 5 ? 3 : 2;  // spacings to the next line, two of them lost
    if (d > reach * M + lo / 4 || std::abs(sj) >= 64) break;
    const int c = SlopeCorrection(cand(q), cj, meanSlope);
    if (std::abs(sj - meanSlope) <= 15 && std::abs(d - c - M) <= lo / 4 + 1) {
      addCandidate(j, sj);
      M = (d - c + M) / 2;
    } else if (std::abs(d - 2 * M - c) <= lo / 4 + 2) {
      const int rows =
          ScanRowBandForRun(page, cand(q).row + M - lo / 4, lo / 2 + 1, S, W / 2, found, page.rowRuns.words);
      if (found.header.count > 0 && rows <= lo / 2 + 1) {
        addFound(next++);
        M = (d - c + M) / 3;
        if (next < kLastLineSlot) addCandidate(j, sj);
      } else if (d - c - M <= lo / 2 + 1) {
        M = (d - c + M) / 2;
        addCandidate(j, sj);
      } else if (next - firstSlot + 2 <= 5) {
        MakeLostLine(track.Line(next), track.Line(next - 1), (d - c) / 2);
        ++next, ++lost;
        M = (d - c + M) / 3;
        addCandidate(j, sj);
      }
    } else if (std::abs(d - 3 * M - c) <= lo / 4 + 2 && next - firstSlot + 3 <= 5) {
      for (int k = 1; k <= 2; ++k) MakeLostLine(track.Line(next + k - 1), track.Line(next - 1), k * (d - c) / 3);
      next += 2, lost += 2;
      M = (d - c + M) / 4;
      addCandidate(j, sj);
    } else if (std::abs(d - M) <= lo / 2 + 1) {
      M = (d - c + M) / 2;
      addCandidate(j, sj);
    }
  }
  // A staff with lost lines stands only as five lines from its candidates, with none beyond.
  const bool whole = lost == 0;
  if (!whole && next - firstSlot != 5) return 0;
  // Lines the candidates missed above and below.
  for (int slot = firstSlot - 1; whole && slot >= 1 && slot >= firstSlot - 3; --slot) {
    const int row = LineRow(track, slot + 1);
    if (row - M < u) break;
    ScanRowBandForRun(page, row - lo / 4 - M, lo / 2 + 2, S, W / 2, found, page.rowRuns.words);
    if (found.header.count <= 0) break;
    addFound(slot);
    firstSlot = slot;
  }
  while (whole && next <= 10) {
    const int start = LineRow(track, next - 1) + M - lo / 4;
    if (start + lo / 2 + 2 > H) break;
    ScanRowBandForRun(page, start, lo / 2 + 2, S, W / 2, found, page.rowRuns.words);
    if (found.header.count <= 0) break;
    addFound(next++);
  }
  // Not in the design, which took no staff of two lines: where only two neighbouring lines kept
  // their ink (a blur washes away a small staff's 1-pixel lines, page 27's blurred copy keeps two
  // of five on every staff), the barlines place the staff and its three other lines are laid as
  // lost lines. A pair without such barlines stays no staff. Measured played F1: 27_blur .038 ->
  // .927 (its other staves followed the first one found); no other tuned page copy moved.
  //
  // A pair shorter than half the page stands only when the three lines laid as lost find no line of
  // ink along their rows (each under half the pair's length): a last staff of a few measures whose
  // thin lines a blur washed away (page 37's blurred copy keeps lines 3 and 4 of its last staff,
  // 1077 pixels of 2480), not a turned page's short staff, whose other lines are only broken into
  // pieces (page 37's turned copy: its last staff is found after the page is turned back, and taken
  // as such a pair it played .932 instead of 1.000). With the clef cut at five lines' ink (its bass
  // clef read as C before), page 37's blurred copy plays .914 -> .943.
  const auto laidLineHasInk = [&](int dy) {
    const TrackLine& a = track.Line(4);
    const int x0 = std::max<int>(0, a.Front().x), x1 = std::min<int>(W, a.Back().x);
    const int piece = std::max(4 * M, 1);
    int ink = 0;
    for (int x = x0; x < x1; x += piece) {
      const int y = LineYAt(x + piece / 2, a) + dy, e = std::min(x + piece, x1);
      int most = 0;
      for (int row = std::max(0, y - 1); row <= std::min(H - 1, y + 1); ++row)
        if (int16_t* record = GetRowRecord(page, row, page.rowRuns.words)) most = std::max(most, BlackInSpan(x, e, record));
      ink += most;
    }
    return 2 * ink >= x1 - x0;
  };
  bool pair = false;
  if (next - firstSlot == 2 && lost == 0) {
    const int above = LinesAboveFromBarlines(page, track.Line(4), track.Line(5), M, lo / 4 + 2);
    bool stands = above >= 0;
    if (stands && 2 * std::min(c0.Length(), c1.Length()) < W)
      for (int k = -above; k <= 4 - above && stands; ++k)
        if (k != 0 && k != 1) stands = !laidLineHasInk(k * M);
    if (stands) {
      for (int k = 1; k <= above; ++k) MakeLostLine(track.Line(4 - k), track.Line(4), -k * M);
      for (int k = 1; k <= 3 - above; ++k) MakeLostLine(track.Line(5 + k), track.Line(5), k * M);
      firstSlot = 4 - above;
      next = 9 - above;
      pair = true;
    }
  }
  if (next - firstSlot == 2) {
    track.header = TrackHeader{};
    return 0;
  }
  track.header.first = I16(firstSlot);
  track.header.end = I16(next);
  track.header.spacing = I16(M);
  if (lastUsed) *lastUsed = q;
  return used >= 3 || pair ? used : 0;
}

void EndStatistics(const RecognitionPage& page, TrackRecord& track, int side) {
  const int u = page.unit;
  const int tolerance = (u + 1) / 2 + 1;
  struct { int x = 0, n = 0, line = 0; } outer, second;
  auto further = [&](int a, int b) { return side == 0 ? a < b : a > b; };
  for (int slot = track.header.first; slot < track.header.end; ++slot) {
    const TrackLine& line = track.Line(slot);
    if (IsLostLine(line)) continue;
    const int x = side == 0 ? line.Front().x : line.Back().x;
    if (outer.n == 0) outer = {x, 1, slot};
    else if (std::abs(x - outer.x) <= tolerance) ++outer.n;
    else if (second.n && std::abs(x - second.x) <= tolerance) ++second.n;
    else if (further(x, outer.x)) second = outer, outer = {x, 1, slot};
    else if (second.n == 0 || further(x, second.x)) second = {x, 1, slot};
  }
  EndCluster& o = track.header.Outer(side);
  o.x = I16(outer.x), o.lines = I16(outer.n), o.line = I16(outer.line);
  EndCluster& n = track.header.Next(side);
  n.x = I16(second.x), n.lines = I16(second.n), n.line = I16(second.line);
}

void TrimLineSlots(const RecognitionPage& page, TrackRecord& track, bool extraLines) {
  const int u = page.unit, W = page.geometry.width, H = page.geometry.height;
  TrackHeader& h = track.header;
  const int v = h.spacing;
  auto extent = [&](int slot) {
    const TrackLine& line = track.Line(slot);
    return line.Back().x - line.Front().x;
  };
  // Not in the design: where the staff's four lines with ink have an outer line's copy on either
  // side that found no ink (each still a copy of its neighbour, as long as it was laid), the
  // barlines tell which line was lost: they run from a staff's top line to its bottom line, so
  // the columns whose ink runs unbroken from the far line of the four to the copy's row are
  // counted on either side, and the copy on the side they reach further stays. On equal lengths
  // the top copy stayed: page 27's 200 dpi staves, which lost their bottom lines, were taken a
  // line too high (tenor clefs read as alto clefs).
  const auto unfollowedCopy = [&](int slot, int source) {
    const TrackLine& line = track.Line(slot);
    return !IsLostLine(line) && line.candidate == track.Line(source).candidate && extent(slot) <= 4 * v + 2 * u &&
           4 * extent(slot) < extent(source);
  };
  const auto reached = [&](int slot, int inner, int opposite) {
    const TrackLine& a = track.Line(inner);
    const TrackLine& b = track.Line(opposite);
    const int centre = (a.Front().x + a.Back().x) / 2;
    const int dy = LineYAt(centre, track.Line(slot)) - LineYAt(centre, a);
    // Not in the design's count of columns: a run of neighbouring columns counts once, so that a
    // clef's wide body reaching the copy's row does not outweigh the thin barlines on the other
    // side (page 27's 200 dpi tenor clef: 13 columns above against 12 of six barlines below).
    int strokes = 0;
    bool inStroke = false;
    for (int x = std::max(0, int(a.Front().x)); x < std::min<int>(W, a.Back().x); ++x) {
      const int y = LineYAt(x, a) + dy, yb = LineYAt(x, b);
      // From the far line to a row short of the copy's.
      const int y0 = std::max(0, y < yb ? y + 2 : yb), y1 = std::min(H, y < yb ? yb + 1 : y - 1);
      bool through = false;
      if (y1 - y0 >= 2 * v)
        if (int16_t* record = GetColumnRecord(page, x, page.columnRuns.words))
          through = BlackInSpan(y0, y1, record) == y1 - y0;
      if (through && !inStroke) ++strokes;
      inStroke = through;
    }
    return strokes;
  };
  while (h.end - h.first > 5) {
    const int top = extent(h.first), bottom = extent(h.end - 1);
    if (h.end - h.first == 6 && unfollowedCopy(h.first, h.first + 1) && unfollowedCopy(h.end - 1, h.end - 2) &&
        reached(h.end - 1, h.end - 2, h.first + 1) > reached(h.first, h.first + 1, h.end - 2)) {
      ++h.first;
    } else if (top == bottom && h.end - h.first > 7) {
      ++h.first;
      --h.end;
    } else if (top < bottom) {
      ++h.first;
    } else {
      --h.end;
    }
  }
  // A copy of an outer line moved by one spacing away from the staff.
  auto addCopy = [&](int from, int to, int dy) {
    const TrackLine& src = track.Line(from);
    TrackLine& line = track.Line(to);
    line = TrackLine{};
    line.candidate = src.candidate;
    line.slope = src.slope;
    std::copy(src.points + kLineInitial, src.points + kLineInitialEnd, line.points + kLineInitial);
    line.first = kLineInitial;
    line.end = kLineInitialEnd;
    StaffPoint* p = line.points + kLineInitial;
    for (int k = 0; k < 4; ++k) p[k].y = I16(p[k].y + dy);
    bool uneven = false;
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) uneven |= std::abs(p[a].y - p[b].y) > u;
    if (uneven) {
      p[0] = {I16(p[1].x - u), p[1].y};
      p[3] = {I16(p[2].x + u), p[2].y};
    } else {
      p[0].x = I16(W / 2 - 2 * v), p[1].x = I16(W / 2 - v), p[2].x = I16(W / 2 + v), p[3].x = I16(W / 2 + 2 * v);
    }
  };
  if (!extraLines) {
    // Not in the design: an outer line that finds ink along less than half of its neighbour's
    // length, read in pieces of 4 spacings at the neighbour's rows moved to it (a row either
    // way), has no line of its own: the staff's line there was lost (a 1-pixel line that a page
    // scanned at 200 dpi or a blur washed away) and an outer line's copy or a row of beams stood
    // in for it. It is then one as the lost lines inside a staff are, so that the staff's ends
    // come from the lines with ink. Taken as a line, it held page 27's 200 dpi staves (one outer
    // line lost) to its own short stretch in the middle of the page (the left ends at 711 and
    // 533 for 40); they now reach 48. With the choice of the lost side by the barlines (above),
    // page 27's 200 dpi copy plays 0.000 -> 0.235 (one staff is still a line off), its blurred
    // copy 0.000 -> 0.015; no other page copy moves.
    if (h.end - h.first != 5) return;
    const auto markCopy = [&](int slot, int source) {
      TrackLine& line = track.Line(slot);
      const TrackLine& from = track.Line(source);
      if (IsLostLine(line) || IsLostLine(from)) return;
      const int centre = (line.Front().x + line.Back().x) / 2;
      const int dy = LineYAt(centre, line) - LineYAt(centre, from);
      const int piece = std::max(4 * v, 1);
      int ink = 0;
      for (int x = from.Front().x; x < from.Back().x; x += piece) {
        const int y = LineYAt(x + piece / 2, from) + dy, x1 = std::min<int>(x + piece, from.Back().x);
        int most = 0;
        for (int row = std::max(0, y - 1); row <= std::min(H - 1, y + 1); ++row)
          if (int16_t* record = GetRowRecord(page, row, page.rowRuns.words))
            most = std::max(most, BlackInSpan(x, x1, record));
        ink += most;
      }
      if (2 * ink < extent(source)) line.candidate = kLostLine;
    };
    markCopy(h.first, h.first + 1);
    markCopy(h.end - 1, h.end - 2);
    // Not in the design: a top line without ink of its own over four lines with ink may be a row
    // of ink above a staff that lost its bottom line (a 200 dpi scan loses one of the 1-pixel
    // lines): a copy of the bottom line is laid a spacing below it, and where more strokes
    // (barlines) run from the top line with ink down to it than from the bottom line up to the
    // weak line, the staff moves down a line, its new bottom line lost. Page 27's 200 dpi copy
    // had its second staff a line high this way (ink at the row above made a short line there,
    // so there was no copy to weigh against the other): played 0.212 -> 0.908, the blurred copy
    // 0.015 -> 0.038; no other page copy the page set tunes on moves.
    if (IsLostLine(track.Line(h.first)) && !IsLostLine(track.Line(h.end - 1)) && h.end < kTrackSlots - 1) {
      const TrackLine kept = track.Line(h.end);
      addCopy(h.end - 1, h.end, v);
      if (reached(h.end, h.end - 1, h.first + 1) > reached(h.first, h.first + 1, h.end - 1)) {
        track.Line(h.end).candidate = kLostLine;
        ++h.first;
        ++h.end;
      } else {
        track.Line(h.end) = kept;
      }
    }
    return;
  }
  auto secondY = [&](int slot) {
    const TrackLine& line = track.Line(slot);
    return line.points[line.first + 1].y;
  };
  int lines = h.end - h.first;
  while (lines < 7) {
    bool added = false;
    const bool slotAbove = h.first > 1;
    if (!slotAbove) {
      ++lines;
    } else if (secondY(h.first) > v + u) {
      addCopy(h.first, h.first - 1, -v);
      --h.first;
      ++lines;
      added = true;
    }
    if (h.end < 12 && H - secondY(h.end - 1) > v + u) {
      addCopy(h.end - 1, h.end, v);
      ++h.end;
      ++lines;
      added = true;
    }
    if (!added && slotAbove) break;
    if (!added && !slotAbove && h.end >= 12) break;
  }
}

int StaffListAdd(const RecognitionPage& page, StaffList& list, TrackRecord& track) {
  const int u = page.unit, W = page.geometry.width;
  if (list.current < 0 || list.current >= kMaxStaves) return 0;
  StaffRecord& staff = list.staves[list.current];
  staff = StaffRecord{};
  const TrackHeader& h = track.header;
  const int v = h.spacing;
  const int first = h.first, end = h.end;
  if (end - first < 1) return 0;
  const int left = h.leftOuter.lines <= h.leftNext.lines ? h.leftNext.x : h.leftOuter.x;
  const int right = h.rightOuter.lines <= h.rightNext.lines ? h.rightNext.x : h.rightOuter.x;
  int e = 0;  // the most words of points a line holds
  for (int slot = first; slot < end; ++slot) e = std::max(e, 2 * track.Line(slot).Count());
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
      sample[1 + j] = slot < end ? LineYAt(xs[k], track.Line(slot)) : sample[j] + v;
    }
    // A lost line lies evenly between the followed lines around it.
    for (int j = 0; j < 5 && first + j < end; ++j) {
      if (!IsLostLine(track.Line(first + j))) continue;
      int a = j, b = j;
      while (a > 0 && IsLostLine(track.Line(first + a))) --a;
      while (first + b + 1 < end && b < 4 && IsLostLine(track.Line(first + b))) ++b;
      if (a < j && b > j && !IsLostLine(track.Line(first + b)))
        sample[1 + j] = sample[1 + a] + (sample[1 + b] - sample[1 + a]) * (j - a) / (b - a);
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

int TrackStaves(RecognitionPage& page, LongRunList& list) {
  const int S = page.sixthInch;
  StaffList* staves = page.staffList;
  StaffWorkBlocks& work = page.work;
  if (!staves || !work.tracks) return 0;
  std::fill(work.tracks, work.tracks + kTrackRecords, TrackRecord{});
  *staves = StaffList{};
  const int count = list.header.count;
  int previousRow = 0;
  TrackRecord track;
  // The last pair of entries seeds too: a staff of two lines (see BuildStaffFromSeeds) may end the
  // list.
  for (int i = 1; i < count - 1; ++i) {
    if (list.Entry(i).row - previousRow < S - S / 4) continue;
    track = TrackRecord{};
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
        const int16_t before = track.header.leftOuter.x;
        ExtendLines(page, track, 0);
        const int reached = ReachStaveEnds(page, track, 0, 0);
        EndStatistics(page, track, 0);
        if (reached || track.header.leftOuter.x == before) break;
      }
    }
    for (int k = 0; k < 5; ++k) {
      const int16_t before = track.header.leftOuter.x;
      const int reached = ReachStaveEnds(page, track, 1, 0);
      EndStatistics(page, track, 0);
      if (reached || track.header.leftOuter.x == before) break;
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
    work.tracks[staves->count + 1] = track;
    TrimLineSlots(page, track, false);
    if (StaffListAdd(page, *staves, track)) {
      i += used - 1;
      previousRow = list.Entry(last).row;
    }
  }
  RefineStaves(page, *staves);
  const int systems = GetSystems(page);
  CleanSamples(*staves);
  staves->skew = EstimateStaffSkew(page, *staves);
  work.tracks[0].header.first = work.tracks[0].header.end = I16(staves->count + 1);
  return systems ? staves->count : 0;
}
