#include "recognition/symbols/time_signature_search.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/key_signatures.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/time_signature_digits.h"
#include "score/model/block_cursor.h"

namespace {

constexpr int kTsCounters = 20;
constexpr int kTsNoX = 0x8000;

void TsLines(const StaffRecord& staff, int x, int32_t* lines) {
  lines[0] = x;
  GetStaffLinesAt(lines, staff);
}

struct TsStats {
  int n = 0, min = 0, max = 0, mean = 0;
};

// A profile of [x0, x1) x [y0, y1) clipped to the page.
TsStats TsProfile(const RecognitionPage& page, bool rows, int x0, int y0, int x1, int y1, int16_t* buffer) {
  TsStats s;
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min<int>(x1, page.geometry.width);
  y1 = std::min<int>(y1, page.geometry.height);
  if (x1 <= x0 || y1 <= y0) return s;
  const ShortRect r{I16(x0), I16(y0), I16(x1), I16(y1)};
  if (rows) RowProfile(page, r, s.min, s.max, s.mean, buffer, page.rowRuns.words);
  else ColumnProfile(page, r, s.min, s.max, s.mean, buffer, page.columnRuns.words);
  s.n = rows ? y1 - y0 : x1 - x0;
  return s;
}

// From index `from`, the run of columns above a threshold that starts at min(p[from] + 1,
// M - M / 4) and rises to c - c / 4 wherever a count c allows; the end (exclusive). With a base
// count (the staff lines' level) the threshold stays at min(base + 1, M - M / 4) instead.
int TsRisingRun(const int16_t* p, int n, int from, int M, int base = -1) {
  if (from >= n) return from;
  int v = std::min((base < 0 ? p[from] : base) + 1, M - M / 4);
  int i = from;
  while (i < n && (p[i] > v || i == from)) {
    if (base < 0) v = std::max(v, p[i] - p[i] / 4);
    ++i;
  }
  return i;
}

// Every space between the lines holds ink in the columns: row profiles of bands centred on each
// space, widened by one unit.
bool TsSpacesInked(const RecognitionPage& page, int x0, int x1, const int32_t* lines, int16_t* buffer) {
  const int u = page.unit, w = x1 - x0;
  for (int k = 1; k <= 4; ++k) {
    const int centre = (lines[k] + lines[k + 1]) / 2, half = std::max(1, (lines[k + 1] - lines[k]) / 4);
    const TsStats s = TsProfile(page, true, x0 - u, centre - half, x1 + u, centre + half + 1, buffer);
    if (s.n == 0 || 4 * s.max < w) return false;
  }
  return true;
}

// Stacked digits fill every space across their width: at least half of the columns hold ink in a
// band centred on each space. A column of accidentals (two naturals one above the other) leaves
// whole spaces with only its thin stems.
bool TsSpacesFilled(const RecognitionPage& page, int x0, int x1, const int32_t* lines, int16_t* buffer) {
  for (int k = 1; k <= 4; ++k) {
    const int centre = (lines[k] + lines[k + 1]) / 2, half = std::max(1, (lines[k + 1] - lines[k]) / 4);
    const TsStats s = TsProfile(page, false, x0, centre - half, x1, centre + half + 1, buffer);
    const int inked = int(std::count_if(buffer, buffer + s.n, [](int16_t v) { return v > 0; }));
    if (s.n == 0 || 2 * inked < s.n) return false;
  }
  return true;
}

}  // namespace

bool TimeSignatureVote(const int* values, int staves, TimeVote& vote) {
  vote = TimeVote{};
  uint8_t up[kTsCounters] = {}, low[kTsCounters] = {}, sign[kTsCounters] = {};
  for (int i = 0; i < staves; ++i) {
    const int v = values[i] & 0xFFFF, high = v >> 8, lowByte = v & 0xFF;
    if (high) {
      if (high < kTsCounters) ++up[high];
      if (lowByte < kTsCounters) ++low[lowByte];
    } else if (lowByte < kTsCounters) {
      ++sign[lowByte];
    }
  }
  const auto winner = [](const uint8_t* counts, bool threeFirst) {
    int best = 1;
    for (int i = 1; i < kTsCounters; ++i)
      if (counts[i] >= counts[best]) best = i;
    if (threeFirst && (best == 8 || best == 9) && counts[3] == counts[best]) best = 3;
    return best;
  };
  vote.upper = winner(up, true);
  vote.lower = winner(low, true);
  vote.sign = winner(sign, false);
  vote.upperCount = up[vote.upper];
  vote.lowerCount = low[vote.lower];
  vote.signCount = sign[vote.sign];
  const int v = vote.signCount, w = vote.upperCount, a = vote.lowerCount;
  if ((v > w || v > a) && v >= 1 && v >= (staves + 1) / 2) {
    vote.isSign = true;
    vote.b = 0;
    vote.c = vote.sign;
    return true;
  }
  const int b = std::clamp(staves, 1, 2);
  if (w >= 1 && a >= 1 && (vote.upper == 8 ? w + a > b : w + a >= b)) {
    vote.b = vote.upper;
    vote.c = vote.lower;
    return true;
  }
  return false;
}

int BarlineAhead(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, const StaffRecord& staff) {
  const int u = page.unit;
  int32_t lines[6];
  TsLines(staff, rect.left, lines);
  const int h = lines[5] - lines[1];
  const TsStats s = TsProfile(page, false, rect.left - u, rect.top, rect.right + u, rect.bottom, buffer);
  if (s.n == 0 || s.max <= h - h / 8) return 1;
  const int M = s.max, m = s.mean;
  int runs = 0, width[2] = {}, peak[2] = {};
  for (int i = 0; i < s.n && runs < 2;) {
    if (buffer[i] <= m) {
      ++i;
      continue;
    }
    int j = i;
    while (j < s.n && buffer[j] > m) peak[runs] = std::max<int>(peak[runs], buffer[j]), ++j;
    width[runs++] = j - i;
    i = j;
  }
  const int high = M - M / 4;
  if (runs == 1 && width[0] < u && peak[0] > high) return 0;
  if (runs == 2 && width[1] < u + u / 2 && peak[0] > high && peak[1] > high) return 0;
  return 1;
}

int VerifyCommonTimeSign(const RecognitionPage& page, const ShortRect& rect, const int* l, int16_t* buffer) {
  const int u = page.unit, h = l[4] - l[0], e = (h + 8) / 16, x0 = rect.left, x1 = rect.right;
  const auto empty = [&](int y0, int y1) {
    const TsStats s = TsProfile(page, true, x0, y0, x1, y1, buffer);
    return s.n > 0 && s.max == 0;
  };
  const auto flat = [&](int y0, int y1) {
    const TsStats s = TsProfile(page, false, x0, y0, x1, y1, buffer);
    return s.n > 0 && s.max <= s.mean + 4;
  };
  const int more = (u + 2) / 4;
  if (!empty(l[0] + e, l[1] - e) && !empty(l[0] + e + more, l[1] - e - more)) return 0;
  if (!flat(l[0] + (h + 4) / 8, l[1])) return 0;
  if (!empty(l[3] + e, l[4] - e)) return 0;
  if (!flat(l[3], l[4] - (h + 4) / 8)) return 0;
  const TsStats middle = TsProfile(page, true, x0, l[1] + e, x1, l[3] - e, buffer);
  if (middle.n == 0 || middle.mean < e) return 0;
  const int centre = (x0 + x1) / 2;
  const TsStats right = TsProfile(page, false, centre, l[2] + e, x1, l[3], buffer);
  if (right.n == 0 || right.max < right.mean + 2) return 0;
  const TsStats left = TsProfile(page, true, x0, l[1], centre, l[3], buffer);
  if (left.n == 0 || left.min == 0) return 0;
  return 1;
}

int VerifyCutTimeSign(const RecognitionPage& page, const ShortRect& rect, const int* l, int16_t* buffer) {
  const int u = page.unit, h = l[4] - l[0];
  const TsStats all = TsProfile(page, false, rect.left, rect.top, rect.right, rect.bottom, buffer);
  if (all.n == 0 || all.max < l[3] - l[0]) return 0;
  int stroke = 0;
  while (stroke < all.n && buffer[stroke] < l[3] - l[0]) ++stroke;
  int before = 0;
  for (int i = 0; i < stroke; ++i) before = std::max<int>(before, buffer[i]);
  if (before < (h + 4) / 4) return 0;
  const auto part = [&](int y0, int y1) {
    const TsStats s = TsProfile(page, false, rect.left, y0, rect.right, y1, buffer);
    if (s.n == 0) return false;
    int at = 0;
    for (int i = 1; i < s.n; ++i)
      if (buffer[i] > buffer[at]) at = i;
    const int low = (h + 8) / 16;
    return s.max >= low && s.max <= low + (h + 1) / 2 && 2 * std::abs(at - stroke) <= u;
  };
  return part(l[0] - (h + 4) / 8, l[2]) && part(l[2], l[4] + (h + 4) / 8) ? 1 : 0;
}

int FindTimeSignature(const RecognitionPage& page, ShortRect& rect, int16_t* buffer, const StaffRecord& staff,
                      bool staffStart) {
  const int u = page.unit, limit = page.geometry.width - u;
  int32_t lines[6];
  TsLines(staff, rect.left, lines);
  const int h = lines[5] - lines[1];
  if (h <= 0) return 0;
  const int start = rect.right;
  // 1-3. The first glyph in the middle two spaces.
  int left = start + 2 * u, right = std::min(start + 2 * h, limit);
  if (right - left < 2) return 0;
  TsStats s = TsProfile(page, false, left, lines[2], right, lines[4], buffer);
  int16_t* p = buffer;
  int x1 = -1;
  if (s.n && s.max > 0) {
    for (int i = 0; i < s.n; ++i)
      if (p[i] > s.max - s.max / 4) {
        x1 = left + i;
        break;
      }
  }
  if (x1 >= 0) {
    const int l2 = std::max(left, x1 - h / 4), r2 = std::min(x1 + h / 2, limit);
    int32_t at[6];
    TsLines(staff, l2, at);
    s = TsProfile(page, false, l2, at[2], r2, at[4], buffer);
    const int x2 = s.n ? l2 + TsRisingRun(p, s.n, x1 - l2, s.max) : x1;
    // 4. A stroke through the stave: the cut-time sign when a C stands left of it; without one, a
    // C filling the middle spaces is the common-time sign.
    const int grow = (h + 4) / 8;
    const TsStats t = TsProfile(page, false, l2, at[2] - grow, r2, at[4] + grow, buffer);
    const int bandHeight = at[4] - at[2] + 2 * grow;
    // The C's extent: its arcs lie on lines 2 and 4 and add no ink there, so from x1 every column
    // with ink beyond the staff lines counts, gaps shorter than h / 4 bridged.
    int xe = x1;
    for (int i = x1 - l2, gap = 0; i < t.n && gap < h / 4; ++i) {
      gap = p[i] > t.min + 1 ? 0 : gap + 1;
      if (!gap) xe = l2 + i + 1;
    }
    int sign[5];
    for (int k = 0; k < 5; ++k) sign[k] = at[1 + k];
    if (t.n && t.max >= bandHeight - h / 8) {
      int tallest = 0;
      while (tallest < t.n && p[tallest] < t.max) ++tallest;
      const int strokeX = l2 + tallest;
      if (strokeX >= x1 + h / 8 && strokeX <= x2 + h / 8) {
        const ShortRect c{I16(x1 - u), I16(at[1] - 2 * u), I16(std::min(strokeX + h / 2, limit)), I16(at[5] + 2 * u)};
        if (VerifyCutTimeSign(page, c, sign, buffer)) {
          int end = strokeX;
          TsStats tail = TsProfile(page, false, strokeX, at[2], c.right, at[4], buffer);
          end = strokeX + (tail.n ? TsRisingRun(p, tail.n, 0, tail.max) : 1);
          rect = ShortRect{I16(x1), I16(at[1]), I16(std::max(end, strokeX + 1)), I16(at[5])};
          return kTimeCut;
        }
      }
    } else if (xe - x1 >= h / 4 && xe - x1 <= 3 * h / 4) {
      const ShortRect c{I16(x1 - u), I16(at[1]), I16(xe + u), I16(at[5])};
      if (VerifyCommonTimeSign(page, c, sign, buffer)) {
        rect = ShortRect{I16(x1), I16(at[1]), I16(xe), I16(at[5])};
        return kTimeCommon;
      }
    }
  }
  // 5. Stacked digits: runs of the upper and the lower half starting together.
  const int n = right - left;
  if (n <= 0 || n > 4 * h) return 0;
  int16_t* upper = buffer;
  int16_t* lower = buffer + n;
  const TsStats su = TsProfile(page, false, left, lines[1], right, lines[3], upper);
  const TsStats sl = TsProfile(page, false, left, lines[3], right, lines[5], lower);
  if (su.n != n || sl.n != n) return 0;
  const auto nextRun = [&](const int16_t* q, int from, int& end) {
    int i = from;
    while (i < n && q[i] <= h / 4) ++i;
    end = i;
    while (end < n && q[end] > h / 4) ++end;
    return i;
  };
  int a = 0, b = 0;
  int ea = 0, eb = 0;
  int sa = nextRun(upper, a, ea), sb = nextRun(lower, b, eb);
  while (sa < n && sb < n) {
    if (std::abs(sa - sb) <= h / 4) {
      const int centre = left + (sa + sb) / 2;
      const int cl = std::max(left, centre - h / 4), cr = std::min(centre + h / 2, limit);
      int32_t at[6];
      TsLines(staff, cl, at);
      const TsStats c = TsProfile(page, false, cl, at[1], cr, at[5], buffer + 2 * n);
      const int from = std::min(sa, sb) + left - cl;
      // The pair's extent over the full stave height: every column with ink beyond the staff
      // lines (the profile's least count). A threshold rising to three quarters of the tallest
      // column cut 3, 6, 8 and 9 at their first stroke, whose middle columns hold only thin bars.
      const int x2 = c.n ? cl + TsRisingRun(buffer + 2 * n, c.n, std::max(0, from), c.max, c.min) : cl;
      // The first column with ink beyond the staff lines before the runs' start, within the
      // window (used below at a staff's start).
      int back = std::clamp(from, 0, c.n);
      while (back > 0 && buffer[2 * n + back - 1] > c.min) --back;
      const int gx1 = std::max(cl, left + std::min(sa, sb));
      if (x2 > gx1 && TsSpacesInked(page, gx1, x2, at, buffer + 2 * n)) {
        // The first glyph whose halves start together stands where the time signature would:
        // when it leaves spaces unfilled it is no time signature, and nothing after it is one.
        if (!TsSpacesFilled(page, gx1, x2, at, buffer + 2 * n)) return 0;
        // 6. Not a solid block, not a barline, and a pair that reads.
        ShortRect R{I16(gx1), I16(at[1] - u / 2), I16(x2), I16(at[5] + u / 2 + 1)};
        const int width = x2 - gx1, shrink = (width + 4) / 8;
        const TsStats inner = TsProfile(page, false, gx1 + shrink, R.top, x2 - shrink, R.bottom, buffer + 2 * n);
        const int height = R.bottom - R.top;
        if (inner.n && inner.min >= height - height / 16) return 0;
        if (!BarlineAhead(page, R, buffer + 2 * n, staff)) return 0;
        int up = 0, low = 0;
        if (!RecognizeTimeSigPair(page, staff, R, up, low, buffer + 2 * n)) {
          // The runs start at the first column above h / 4 in each half, which on digits drawn
          // with thin left parts (abcm2ps's 3 over 4: arcs and a cross bar) is their right-hand
          // stroke, so the pair was cut to its right halves. At a staff's start (before the
          // system's vote) a pair that does not read is read once more from
          // the first column with ink beyond the staff lines, taking a 3 without ball ends (not
          // in the design). Without it no system of an abcm2ps 3/4 choir page voted a time
          // (played F1 0.336 against 0.992 re-aligned). Only a pair of which one number read
          // (abcm2ps's 4 reads from its right half) and that keeps it: a chord at a staff's start
          // read as 3/4 otherwise. Done for every pair, the wider box lost 2/4 and 3/4 on noisy
          // copies (pages 15 and 49); after barlines, a LilyPond chord read as 6/8 (page 08).
          const int readUp = up > 0 ? up : 0, readLow = low > 0 ? low : 0;
          bool read = false;
          if (staffStart && c.n && cl + back < gx1 && (readUp > 0) != (readLow > 0)) {
            ShortRect wide = R;
            wide.left = I16(cl + back);
            up = low = 0;
            read = RecognizeTimeSigPair(page, staff, wide, up, low, buffer + 2 * n, true) &&
                   !((readUp && up != readUp) || (readLow && low != readLow));
            if (read) R = wide;
          }
          // Last, a number the rules read as nothing is read from its shape (not in the design;
          // see RecognizeTimeSigPair). Only after every reading by the rules: asked first, it read
          // Bravura's slanted 12 of 12/8, which the reading above finds, as an 8.
          if (!read) {
            up = low = 0;
            if (!RecognizeTimeSigPair(page, staff, R, up, low, buffer + 2 * n, false, true)) return 0;
          }
        }
        rect = R;
        return up * 256 + low;
      }
      // Not a pair here: go on after the earlier run.
    }
    if (sa <= sb) sa = nextRun(upper, ea + u, ea);
    else sb = nextRun(lower, eb + u, eb);
  }
  return 0;
}

int TimeSignatureAhead(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, const StaffRecord& staff) {
  int32_t lines[6];
  TsLines(staff, rect.left, lines);
  const int h = lines[5] - lines[1], u = page.unit;
  if (h <= 0) return 0;
  // The glyph must begin within the strip at the rectangle's left: three eighths of the staff
  // height (the design had a quarter less a sixteenth, 0.19 of it). verovio sets its time
  // signature 0.29 of the height past the key's last sharp (24 of 85 rows at 300 dpi, 16 of 56 at
  // 200 dpi); with the narrower strip the digits were no time signature ahead, and at 200 dpi the
  // 9 of 9/8 then passed for a further sharp (a key of two sharps for one, the time signature lost
  // with it). Three eighths leave a tenth of the height for a glyph shifted on a degraded copy.
  // Measured: that 200-dpi page's played F1 0.052 -> 0.905; no start key or time signature of a
  // tuned page copy changes.
  const int strip = std::max(1, 3 * h / 8);
  ShortRect r{I16(rect.left - 2 * u), I16(lines[1] + 1), I16(rect.left - 2 * u), I16(lines[5] - 1)};
  const int value = FindTimeSignature(page, r, buffer, staff);
  return value && r.left <= rect.left + strip ? value : 0;
}

int TimeSignaturePass(CPageLocalizer& loc, ScoreHeader* header, int row, const RecognitionPage& page,
                      StavePositions* positions, const int* keys, int* times, const TrBufTable& buffers,
                      TimeVote* votes, int maxVotes) {
  if (!page.staffList) return 1;
  int16_t* buffer = buffers.buffers[5];
  const int u = page.unit;
  int base = 0;
  for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    const int staves = std::min(CursorGetStaffCount(header, row), page.staffList->count - base);
    CursorLeaveSystem(header, row);
    if (staves <= 0) continue;
    int x[kMaxStaves] = {}, keyAt[kMaxStaves] = {};
    for (int i = 0; i < staves; ++i) {
      const int j = base + i;
      int k = keys[j] & 0xFF;
      if (keys[j] < 0 || k >= 8) k = 0;
      keyAt[i] = k;
      StavePositions& p = positions[j];
      p.r[8] = p.r[k];
      times[j] = FindTimeSignature(page, p.r[8], buffer, page.staffList->staves[j], true);
      if (!times[j]) p.r[8] = p.r[k];
      x[i] = times[j] > 0 ? p.r[8].left : kTsNoX;
    }
    TimeVote vote;
    const bool wins = TimeSignatureVote(times + base, staves, vote);
    if (votes && sys < maxVotes) votes[sys] = vote;
    if (!wins) {
      for (int i = 0; i < staves; ++i) times[base + i] = 0;
    } else {
      int reference = -1;
      for (int i = 0; i < staves && reference < 0; ++i) {
        const int t = times[base + i];
        if (vote.isSign ? t == vote.sign : (t >> 8) == vote.upper && (t & 0xFF) == vote.lower) reference = i;
      }
      for (int i = 0; i < staves && reference < 0 && !vote.isSign; ++i) {
        const int t = times[base + i];
        if ((t >> 8) == vote.upper || (t & 0xFF) == vote.lower) reference = i;
      }
      const int rx = reference >= 0 ? x[reference] : 0;
      for (int i = 0; i < staves; ++i)
        if (x[i] != kTsNoX) x[i] -= rx;
      if (vote.isSign) {
        ShortRect all{};
        bool any = false;
        for (int i = 0; i < staves; ++i)
          if (x[i] != kTsNoX) {
            const ShortRect& r = positions[base + i].r[8];
            if (!any) all = r;
            else all.Include(r);
            any = true;
          }
        if (any) {
          for (int i = 0; i < staves; ++i) {
            const StaffRecord& staff = page.staffList->staves[base + i];
            int32_t lines[6];
            TsLines(staff, all.left - 2 * u, lines);
            const ShortRect r{I16(all.left - 2 * u), I16(lines[1] - 2 * u), I16(all.right + 2 * u),
                              I16(lines[5] + 2 * u)};
            const int l[5] = {lines[1], lines[2], lines[3], lines[4], lines[5]};
            const int ok = vote.sign == kTimeCut ? VerifyCutTimeSign(page, r, l, buffer)
                                                 : VerifyCommonTimeSign(page, r, l, buffer);
            times[base + i] = ok ? vote.sign : 0;
          }
        }
      }
    }
    // 6. Record or collapse.
    int kept = 0;
    for (int i = 0; i < staves; ++i) kept += times[base + i] != 0;
    if (!wins || 4 * kept < staves) {
      for (int i = 0; i < staves; ++i) {
        StavePositions& p = positions[base + i];
        const int edge = keyAt[i] ? p.r[keyAt[i]].right : -p.r[0].right;
        p.r[8].left = p.r[8].right = I16(edge);
      }
    } else {
      int first = -1;
      for (int i = 0; i < staves && first < 0; ++i)
        if (x[i] != kTsNoX) first = i;
      for (int i = 0; i < staves; ++i) {
        StavePositions& p = positions[base + i];
        if (x[i] == kTsNoX && first >= 0) {
          p.r[8].left = positions[base + first].r[8].left;
          p.r[8].right = positions[base + first].r[8].right;
        }
        LocAddGroupedSign(loc, i == 0 ? 1 : 0, base + i, p.r[8], vote.b, vote.c);
      }
    }
    base += staves;
  }
  return 1;
}

int KeyAndTimeChangeAtBar(CPageLocalizer& loc, const RecognitionPage& page, int stave, int x, const int* clefs,
                          int* keys, int* times, StavePositions* positions, const TrBufTable& buffers) {
  if (!page.staffList || stave < 0 || stave >= page.staffList->count) return 0;
  const StaffRecord& staff = page.staffList->staves[stave];
  const StaffContext context = StaffContextOf(page, stave);
  StavePositions& p = positions[stave];
  const int u = page.unit, clef = clefs[stave] & 0x7F, cur = keys[stave];
  int32_t lines[6];
  TsLines(staff, x, lines);
  p.r[0] = ShortRect{I16(x), I16(lines[1]), I16(x), I16(lines[5])};
  p.r[1] = p.r[0];
  // 2. Naturals cancelling the current key.
  ShortRect naturals{};
  int c = cur > 0 ? FindKeyCancellation(clef, cur, p.r[1], context, buffers) : 0;
  if (c) {
    naturals = ShortRect{p.r[1].left, I16(lines[1]), p.r[1].right, I16(lines[5])};
    p.r[0] = p.r[1];
    p.r[1].right = I16(p.r[1].right + u);
    p.r[0].right = p.r[1].right;
  }
  // 3. The new key.
  const int d = FindKeySignature(0, clef, &p.r[1], context, buffers);
  const int dCount = d & 0xFF, curCount = cur > 0 ? cur & 0xFF : 0;
  const bool compatible = d && ((d & 0x300) == (cur & 0x300) || cur <= 0 || !(cur & 0x300));
  // 4. Fewer accidentals of the same kind: the naturals may follow them.
  if (d && !c && compatible && dCount < curCount) {
    ShortRect at = p.r[dCount];
    c = FindKeyCancellation(clef, cur, at, context, buffers);
    if (c) naturals = ShortRect{at.left, I16(lines[1]), at.right, I16(lines[5])};
  }
  // 5. The decision.
  bool accepted = false;
  if (c) accepted = (d >> 8) == (cur >> 8) ? c <= curCount : c == curCount;
  else accepted = d && compatible && dCount > curCount;
  if (accepted) {
    keys[stave] = d ? d : -c;
    p.r[8] = p.r[dCount];
    LocAddKeySignature(loc, stave, d & kKeyResultFlats ? 1 : 0, dCount, &p.r[1]);
    if (c) LocAddKeyChangeArea(loc, stave, naturals);
  } else {
    p.r[8] = p.r[0];
    keys[stave] = 0;
  }
  // 6. A time signature after it.
  const int o = FindTimeSignature(page, p.r[8], buffers.buffers[5], staff);
  times[stave] = o;
  if (!o) p.r[8] = accepted ? p.r[dCount] : p.r[0];
  // 7.
  if (c) p.r[1].left = p.r[0].left;
  return accepted || o ? 1 : 0;
}
