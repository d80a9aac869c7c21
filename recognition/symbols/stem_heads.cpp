// The parts of the head search that decide a stem's direction from its heads and beams, and find
// the augmentation dots right of its heads.
#include <algorithm>
#include <cmath>

#include "recognition/page/barlines.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/accidentals.h"
#include "recognition/symbols/beam_tracing.h"
#include "recognition/symbols/flag_counting.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/solid_blob.h"

namespace {

constexpr int kHsMaxSide = 512;  // the widest or tallest head window measured

// Black pixels per column (or, with rows, per row) of a page rectangle [left, right) x
// [top, bottom); false when it does not fit the page or the buffer.
bool hsProfile(const RecognitionPage& page, const RECT& r, int16_t* out, bool rows) {
  const int along = rows ? r.bottom - r.top : r.right - r.left, across = rows ? r.right - r.left : r.bottom - r.top;
  if (along <= 0 || along > kHsMaxSide || across <= 0) return false;
  if (r.left < 0 || r.top < 0 || r.right > page.geometry.width || r.bottom > page.geometry.height) return false;
  int mn = 0, mx = 0, mean = 0;
  const ShortRect q{I16(r.left), I16(r.top), I16(r.right), I16(r.bottom)};
  if (rows)
    RowProfile(page, q, mn, mx, mean, out, page.rowRuns.words);
  else
    ColumnProfile(page, q, mn, mx, mean, out, page.columnRuns.words);
  return true;
}

bool hsColumns(const RecognitionPage& page, const RECT& r, int16_t* out) { return hsProfile(page, r, out, false); }
bool hsRows(const RecognitionPage& page, const RECT& r, int16_t* out) { return hsProfile(page, r, out, true); }

// Ink runs of row y between x0 and x1 (exclusive): the number of white gaps between ink.
int hsGaps(const RecognitionPage& page, int y, int x0, int x1) {
  int gaps = 0;
  bool ink = false, seenInk = false;
  for (int x = x0; x < x1; ++x) {
    const bool now = IsInk(page, x, y);
    if (now && !ink && seenInk) ++gaps;
    seenInk |= now;
    ink = now;
  }
  return gaps;
}

bool hsWhiteSpan(const RecognitionPage& page, int y, int x0, int x1) {
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
    if (IsInk(page, x, y)) return false;
  return true;
}

}  // namespace

int CLocNote::ScoreFilledHead(const RecognitionPage& page, const RECT& r, int side, const CLocalizerBase& params) {
  const int w = r.right - r.left, h = r.bottom - r.top, H = params.H(), Wf = std::max(1, params.Wf());
  int16_t col[kHsMaxSide], row[kHsMaxSide];
  if (w < 4 || h < 2 || !hsColumns(page, r, col) || !hsRows(page, r, row)) return 0;
  int inner = 0;
  for (int i = 1; i < w - 3; ++i) inner += col[i];
  const StemHeadParams& p = kStemHeadParams;
  const double full = (w - 3) * static_cast<double>(h);
  if (inner > p.filledSolid * full) {
    kind = 1;
    score = 1.0;
    return 1;
  }
  if (inner < p.filledSolid * full / 2 || 4 * w < 3 * h || 6 * w < H) return 0;
  const double wfRef = w < H / 4 ? H / 4 + Wf - w - 1 : Wf;
  // Column profile rising towards the middle from both sides.
  int rising = 0, falling = 0;
  for (int i = 0; i + 1 <= w / 2; ++i) (col[i + 1] > col[i] ? rising : col[i + 1] < col[i] ? falling : rising) += col[i + 1] != col[i];
  for (int i = w - 1; i - 1 >= w / 2; --i) (col[i - 1] > col[i] ? rising : falling) += col[i - 1] != col[i];
  // Row profile rising from both ends to a split 3/8 from the stem-side end.
  const int inset = (h + 5) / 8, split = side ? r.top + 3 * h / 8 : r.bottom - 3 * h / 8;
  int rowRise = 0, rowWrong = 0;
  for (int y = r.top + inset; y + 1 < split; ++y) {
    const int a = row[y - r.top], b = row[y + 1 - r.top];
    rowRise += b > a;
    rowWrong += b < a;
  }
  for (int y = r.bottom - 1 - inset; y - 1 > split; --y) {
    const int a = row[y - r.top], b = row[y - 1 - r.top];
    rowRise += b > a;
    rowWrong += b < a;
  }
  int middle = 0, middleInset = 0;
  for (int i = w / 4; i < w - w / 4; ++i) middle += col[i];
  const int mw = std::max(1, w - 2 * (w / 4));
  for (int x = r.left + w / 4; x < r.right - w / 4; ++x)
    for (int y = r.top + h / 8; y < r.bottom - h / 8; ++y) middleInset += IsInk(page, x, y);
  int gappy = 0;
  for (int y = r.top; y < r.bottom; ++y) gappy += hsGaps(page, y, r.left, r.right) >= 3;
  // The stem-side quarter: rows of the middle half whose ink does not reach the stem-side edge
  // (where a head meets its stem), and columns whose ink stops short of top and bottom.
  const int q0 = side ? r.right - w / 4 : r.left, q1 = side ? r.right : r.left + w / 4;
  const int edge = side ? r.right - 1 : r.left;
  int edgeWhite = 0, shortColumns = 0;
  for (int y = r.top + h / 4; y < r.bottom - h / 4; ++y) edgeWhite += !IsInk(page, edge, y);
  for (int x = q0; x < q1; ++x) {
    int a = 0, b = 0;
    if (ColumnRunAt(page, x, (r.top + r.bottom) / 2, a, b) && a > r.top + h / 8 && b < r.bottom - h / 8) ++shortColumns;
  }
  TrapezoidRule rules[8];
  rules[0] = RuleOf(p.filled[0], w / wfRef);
  rules[1] = RuleOf(p.filled[1], static_cast<double>(rising - falling) / w);
  rules[2] = RuleOf(p.filled[2], static_cast<double>(rowRise - 2 * rowWrong) / h);
  rules[3] = RuleOf(p.filled[3], static_cast<double>(middle) / (mw * h));
  rules[4] = RuleOf(p.filled[4], static_cast<double>(middleInset) / std::max(1, mw * (h - 2 * (h / 8))));
  rules[5] = RuleOf(p.filled[5], gappy);
  rules[6] = RuleOf(p.filled[6], static_cast<double>(edgeWhite + 2 * shortColumns) / h);
  const double result = EvaluateTrapezoidRules(rules, 8);
  if (result <= p.filledAccept) return 0;
  kind = 1;
  score = result;
  return 1;
}

int CLocNote::ScoreOpenHead(const RecognitionPage& page, const RECT& r, int onPosition, int side,
                            const CLocalizerBase& params) {
  const int w = r.right - r.left, h = r.bottom - r.top, Wo = std::max(1, params.Wo());
  int16_t col[kHsMaxSide];
  if (w < 4 || h < 2 || h > kHsMaxSide || !hsColumns(page, r, col)) return 0;
  const int skip = w / 8, n = std::max(1, w - 2 * skip);
  int sum = 0, leftHalf = 0, rightHalf = 0;
  for (int i = skip; i < w - skip; ++i) {
    sum += col[i];
    (i < w / 2 ? leftHalf : rightHalf) += col[i];
  }
  // On a line the line's own ink is no part of the head.
  if ((onPosition & 1) == 0) sum = std::max(0, sum - n * ((params.K() + 3) / 10));
  const double meanLeft = leftHalf / std::max(1.0, w / 2.0 - skip), meanRight = rightHalf / std::max(1.0, w / 2.0 - skip);
  const double balance = std::max(meanLeft, meanRight) > 0 ? std::min(meanLeft, meanRight) / std::max(meanLeft, meanRight) : 0;
  const int fifth = w / 5, mid = (r.left + r.right) / 2;
  const int near = side ? r.right - 1 - fifth : r.left + fifth, far = side ? r.left : r.right - 1;
  int points = 0;
  const int bridge = std::max(1, params.K() / 5);
  for (int y = r.top; y < r.bottom; ++y) {
    points += hsWhiteSpan(page, y, near, far);
    points += hsWhiteSpan(page, y, mid, far);
    int a = 0, b = 0, x = r.left + fifth;
    bool inner = false;
    while (x < r.right - fifth) {
      if (RowRunAt(page, x, y, a, b)) {
        inner = a > r.left + fifth && b < r.right - fifth;
        // A piece that a gap no wider than a staff line parts from ink reaching the stem-side
        // margin is the outline meeting a thin stem: where a 1-px stem meets the head the outline
        // breaks at 200 dpi, and the hollow's top row read as an inner piece (4 rows of 12 against
        // the rule's 3: a half note of page 15_200 lost). Departs from the design's row test.
        // Measured on the tuned pages, played F1: 15_200 .131 -> .645; no other copy moves.
        if (inner && side) {
          int g = b, c = 0, d = 0;
          while (g < b + 1 + bridge && g < r.right && !IsInk(page, g, y)) ++g;
          inner = !(g - b <= bridge && RowRunAt(page, g, y, c, d) && d >= r.right - fifth);
        } else if (inner) {
          int g = a - 1;
          while (g >= a - 1 - bridge && g >= r.left && !IsInk(page, g, y)) --g;
          int c = g;
          while (c > r.left + fifth && c > 0 && IsInk(page, c - 1, y)) --c;
          inner = !(a - 1 - g <= bridge && g >= std::max(0, r.left - 1) && IsInk(page, g, y) && c <= r.left + fifth);
        }
        if (inner) break;
        x = b;
      }
      ++x;
    }
    points += inner;
  }
  TrapezoidRule rules[8];
  const StemHeadParams& p = kStemHeadParams;
  rules[0] = RuleOf(p.openOutline[0], static_cast<double>(w) / Wo);
  rules[1] = RuleOf(p.openOutline[1], static_cast<double>(sum) / n / h);
  rules[2] = RuleOf(p.openOutline[2], balance);
  rules[3] = RuleOf(p.openOutline[3], static_cast<double>(points) / h);
  if (EvaluateTrapezoidRules(rules, 5) < p.openOutlineAccept) return 0;
  // The hollow: rows with ink, white, ink; its edges widening above the middle, narrowing below.
  // It is measured on the head's full height: the trial window is 7/8 of a staff space tall, an
  // engraved head a space and two line widths, and the rows where the hollow narrows lie in that
  // margin (at 14 pt, 12 window rows of a 16-row head). The margin only bounds the reach: a fixed
  // margin counted rows without head (drawn heads that fill their window lost their hollow share).
  // Measured with the closed blocks below: open_heads crop 12 -> 19 of 26 notes matched (5 -> 18
  // in time), pages 03 +3, 04 +2, 11 +1 notes, start_clefs crop 19 -> 20; no page loses a note
  // (page 28 reads one more true chord head, D2 of its third bar, that the in-order matching of a
  // page already two beats late leaves unpaired: precision 0.466 -> 0.461).
  const int lineWidth = std::max(1, params.K() / 5);
  const int margin = std::max(0, (params.H() / 4 + 2 * lineWidth - h + 1) / 2);
  const int top = std::max(0, r.top - margin), bottom = std::min<int>(page.geometry.height, r.bottom + margin);
  const int rowsAll = bottom - top;
  if (rowsAll > kHsMaxSide) return 0;
  // Where a head meets its stem the hollow may open into the stem (engraved heads): a row whose
  // white runs from the head's ink to the stem-side edge counts with that width when enclosed
  // rows lie above and below it, or when rows closed at the stem side bound its block (the
  // outline and a staff line the head sits on) and enclosed rows lie beside the block or just
  // beyond that line. (A flag's strokes bound such a block by enclosed rows on one side only.)
  int16_t widths[kHsMaxSide], openWidths[kHsMaxSide];
  bool closed[kHsMaxSide], enclosed[kHsMaxSide];
  for (int y = top; y < bottom; ++y) {
    int x = r.left, a = 0, b = 0, firstStart = -1, firstEnd = -1, secondStart = -1;
    while (x < r.right) {
      if (RowRunAt(page, x, y, a, b)) {
        if (firstEnd < 0) {
          firstStart = std::max<int>(a, r.left);
          firstEnd = b;
        } else if (a > firstEnd) {
          secondStart = a;
          break;
        }
        x = std::max(b, x + 1);
      } else {
        ++x;
      }
    }
    widths[y - top] = I16(secondStart > 0 ? secondStart - firstEnd : -1);
    openWidths[y - top] = I16(firstEnd < 0 || secondStart > 0 ? -1
                            : side                          ? (firstEnd < r.right ? r.right - firstEnd : -1)
                                                            : (firstStart > r.left ? firstStart - r.left : -1));
    closed[y - top] = firstEnd >= 0 && secondStart < 0 && (side ? firstEnd >= r.right : firstStart <= r.left);
    enclosed[y - top] = secondStart > 0;
  }
  // A ledger line is drawn thicker than a staff line, by about a tenth of a space (LilyPond: 3 or
  // 4 rows at 14 pt where the staff lines take 2 or 3): a head on or beside one crosses that much
  // more. Measured: open-head crop 19 -> 20 of 26 notes (A5 on a ledger line: its lower hollow,
  // open into the stem below a four-row ledger line, was left out).
  const bool ledger = onPosition < 128 || onPosition > 136;
  const int lineReach = lineWidth + 1 + (ledger ? (params.S() + 9) / 10 : 0);
  // Enclosed rows from row `from` on, past at most a line's closed rows.
  const auto enclosedNear = [&](int from, int step) {
    for (int k = from, line = 0; k >= 0 && k < rowsAll && line <= lineReach; k += step, ++line) {
      if (widths[k] > 0) return true;
      if (!closed[k]) return false;
    }
    return false;
  };
  bool filled[kHsMaxSide] = {}, sealed[kHsMaxSide] = {};
  // A head's rows open into the stem between two of its enclosed rows; a closed row between them
  // other than the line the head sits on is an outline, and the rows beyond it belong to a
  // neighbour (a chord in thirds: page 28's last chord lost its middle head to the notch at the
  // stem between its hollow and the upper head's).
  const int centre = r.top - top + h / 2;
  for (int i = 0, lastEnclosed = -1; i < rowsAll; ++i) {
    if (widths[i] > 0) {
      bool outline = false;
      for (int k = lastEnclosed + 1; lastEnclosed >= 0 && k < i; ++k)
        outline |= closed[k] && !((onPosition & 1) == 0 && std::abs(k - centre) <= lineWidth + 1);
      for (int k = lastEnclosed + 1; !outline && lastEnclosed >= 0 && k < i; ++k)
        if (openWidths[k] > 0) filled[k] = true;
      lastEnclosed = i;
    }
  }
  for (int i = 0; i < rowsAll;) {
    if (openWidths[i] <= 0 || widths[i] > 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < rowsAll && openWidths[j] > 0 && widths[j] <= 0) ++j;
    const bool shut = i > 0 && j < rowsAll && closed[i - 1] && closed[j] &&
                      (enclosedNear(i - 1, -1) || enclosedNear(j, 1));
    // The pointed end of a slanted hollow whose outline there is the stem's own edge: a block shut
    // by a closed row at one end that runs straight on into the enclosed hollow at the other,
    // widening towards it row by row. (verovio's Gootville half heads left of a stem up: where the
    // stem's first column is the outline, the slit's upper rows widened outside the hollow, rule 6
    // saw no widening and the heads scored 0.857.) Only left of the stem: right of it a flag's
    // stroke leaving the stem bounds such a block too (a flag at 20 pt read as a half note).
    // Measured on the tuned pages, played F1: clean 29 .850 -> 1.000, 31 .697 -> .966, 49 .985 ->
    // 1.000, 11 .903 -> .922, 10 .949 -> .959; 31_200 .321 -> .496, 29_noise .746 -> .928,
    // 31_noise .685 -> .939; verovio clean .911 -> .946, all clean .939 -> .948, degraded .777 ->
    // .785. Copies whose measures already slip lose a note's worth to true half notes now found
    // out of time (39_200 .780 -> .776, 47_200 .753 -> .750); 09_200 .664 -> .661 loses a tie.
    bool tapers = false;
    if (!shut && side && i > 0 && j < rowsAll) {
      const bool down = closed[i - 1] && widths[j] > 0, up = widths[i - 1] > 0 && closed[j];
      tapers = down || up;
      for (int k = i; tapers && k < j; ++k) {
        const int towards = down ? (k + 1 < j ? openWidths[k + 1] : widths[j])
                                 : (k > i ? openWidths[k - 1] : widths[i - 1]);
        tapers = openWidths[k] <= towards;
      }
    }
    for (int k = i; (shut || tapers) && k < j; ++k) filled[k] = sealed[k] = true;
    i = j;
  }
  for (int i = 0; i < rowsAll; ++i)
    if (filled[i]) widths[i] = openWidths[i];
  // The head reaches into the margin only as far as its enclosed hollow runs on from the window's
  // edge rows; beyond lie the outline, staff lines or a neighbour's ink. (A row that opens into
  // the stem carries no reach: through that notch a whole-note chord's stacked heads joined
  // their hollows, and its lowest head scored open on a false stem along their edge.)
  int first = r.top - top, last = first + h;  // the head's rows [first, last)
  // A block shut at both ends by closed rows (a line and the head's own outline) carries the reach
  // as enclosed rows do. Measured: open-head crop 20 -> 22 of 26 notes (both C6 on their second
  // ledger line, a row lower than their window, lost their last narrowing row).
  const auto reaches = [&](int k) { return enclosed[k] || sealed[k]; };
  while (first > 0 && widths[first] > 0 && widths[first - 1] > 0 && reaches(first - 1)) --first;
  while (last < rowsAll && widths[last - 1] > 0 && widths[last] > 0 && reaches(last)) ++last;
  // A head on a line: the line's rows that cross the hollow (enclosed rows above and below them)
  // hide hollow, not outline, and count as hollow rows; the widening and narrowing rows stay
  // counted against the rows that show the hollow. At 200 dpi a ledger line takes 3 of a 13-row
  // head's rows and the hollow shows on only 4 rows (share 0.4): page 116_200's half notes on
  // ledger lines scored 0.821 and were lost. Measured, played F1: 116_200 .436 -> .474, 122_200
  // .943 -> .958, 38_noise .784 -> .807; no other tune or scratch copy moves.
  int hollow = 0, behindLine = 0, upper = 0, lower = 0, lastWidth = -1;
  for (int i = first; i < last; ++i) {
    const int width = widths[i];
    if (width > 0) ++hollow;
    if ((onPosition & 1) == 0 && width <= 0 && closed[i] && std::abs(i - centre) <= lineReach &&
        enclosedNear(i, -1) && enclosedNear(i, 1))
      ++behindLine;
    if (width > 0 && lastWidth > 0) {
      if (2 * i < first + last)
        upper += width > lastWidth ? 1 : width < lastWidth ? -1 : 0;
      else
        lower += width < lastWidth ? 1 : width > lastWidth ? -1 : 0;
    }
    lastWidth = width;
  }
  const bool hollowAtTop = widths[first] > 0, hollowAtBottom = widths[last - 1] > 0;
  // The head's height: a hollow still open at an edge has the head's outline (or the staff line
  // it merges with) beyond that edge.
  const int headRows = last - first + (hollowAtTop ? 1 : 0) + (hollowAtBottom ? 1 : 0);
  double hollowShare = static_cast<double>(hollow + behindLine) / headRows;
  if ((onPosition & 1) == 0) hollowShare = std::min(hollowShare, p.onLineHollowCap);
  rules[4] = RuleOf(p.openHollow[0], hollowShare);
  // The widening and narrowing rows are counted against the hollow's own rows (at least half the
  // window), not the window's height: a slanted slit of a hollow (Gootville's half heads) widens
  // over fewer rows than an upright oval, and its heads scored 0.894 against 0.9 and were lost.
  // Departs from the design's per-window-height ratio. Measured on the tuned clean pages: played
  // F1 29 .627 -> .672, 31 .505 -> .641, 34 .548 -> .556, 38 .711 -> .764, 47 .664 -> .690,
  // 50 .856 -> .964, 53 .016 -> .031; 35 .112 -> .109 (re-aligned .925 -> .964); others unchanged.
  const double changeRows = std::max(hollow, h / 2);
  rules[5] = RuleOf(p.openHollow[1], static_cast<double>(upper) / changeRows);
  rules[6] = RuleOf(p.openHollow[2], static_cast<double>(lower) / changeRows);
  const double result = EvaluateTrapezoidRules(rules, 8);
  if (result <= p.openAccept) return 0;
  kind = 0;
  score = result;
  return 1;
}

int CLocNote::Classify(const RecognitionPage& page, int left, int onPosition, const RECT& trial, const RECT& stemRect,
                       const CLocalizerBase& params) {
  if (ClassifyWindow(page, left, onPosition, trial, stemRect, params, true)) return 1;
  // A trial's height is 7/8 of the gap between the line it sits on (or beside) and the next line
  // found, and that gap mixes the staff's modelled line with a ledger line found on the page, each
  // rounded to a row: at 200 dpi it reads 8 rows where the staff's space is 10, and the window
  // shrinks to 6 rows of a 12-row head. Then a ledger line running on past the head holds a third
  // of the window's rows, the width walk follows it, and the open head's outline fails (page 38_200's
  // Eb2 half note on its ledger line: width 16 against 12, outline 0.667). A refused trial shorter
  // than 7/8 of the staff's own space is tried once more at that height, as an open head only: a
  // filled head's scorer wants its window inside the head (page 09_200's C4 on a ledger line was
  // refused in the taller window). Measured, played F1: 38_200 .753 -> .776; no other tuned or
  // fresh page copy moves (with the taller window for both scorers 38_rot .738 -> .790 but 09_200
  // .850 -> .841, that C4 lost).
  const int space = std::max(1, params.H() / 4), rows = 2 * std::max(1, (7 * space + 4) / 8 / 2);
  const int th = trial.bottom - trial.top;
  if (th >= rows) return 0;
  RECT tall = trial;
  tall.top = (trial.top + trial.bottom) / 2 - rows / 2;
  tall.bottom = tall.top + rows;
  if (tall.top < 0 || tall.bottom > page.geometry.height) return 0;
  return ClassifyWindow(page, left, onPosition, tall, stemRect, params, false);
}

int CLocNote::ClassifyWindow(const RecognitionPage& page, int left, int onPosition, const RECT& trial,
                             const RECT& stemRect, const CLocalizerBase& params, bool filledToo) {
  const int tw = trial.right - trial.left, th = trial.bottom - trial.top;
  if (tw < 4 || th < 2) return 0;
  RECT window = trial;
  (left ? window.left : window.right) += left ? -(3 * tw / 4) : 3 * tw / 4;
  window.left = std::max<int>(0, window.left);
  window.right = std::min<int>(page.geometry.width, window.right);
  int16_t raw[kHsMaxSide], col[kHsMaxSide];
  if (!hsColumns(page, window, raw)) return 0;
  const int n = window.right - window.left;
  // Smoothed, and walked from the stem side.
  for (int i = 0; i < n; ++i) {
    const int j = left ? n - 1 - i : i, k = left ? n - i : i - 1;
    col[i] = static_cast<int16_t>(i == 0 ? raw[j] : (raw[j] + raw[k]) / 2);
  }
  int mean = 0;
  for (int i = 0; i < n; ++i) mean += col[i];
  mean /= std::max(1, n);
  int hw = th / 4;
  const int floor = std::min(mean, (th + 1) / 2 + 1);
  while (hw < n && col[hw] >= floor) ++hw;
  hw += 1;
  // On a line the open head's width also ends at the first column that holds no more than the
  // line's own ink (a line's width and a row, as below): against the window's mean less one alone,
  // a ledger line that runs on a few pixels past the head and stops (the window's far part white,
  // the mean 3 at 200 dpi) kept its 2-row columns inside, the window reached 3 to 4 pixels past a
  // slanted half-note head, the outline's lower rows there read as inner pieces and the outline
  // failed (verovio's half notes on ledger lines and on staff lines at 200 dpi). Departs from the
  // design's mean test. Measured, played F1: 121_200 .867 -> .957, 112_200 .935 -> .984, 108_200
  // .886 -> .917, 127_200 .794 -> .812, 130_200 .850 -> .860, 27_200 .903 -> .972, 53_200 .919 ->
  // .923; no other tuned or fresh copy moves.
  int g = 0;
  const int lineInk = std::max(1, params.K() / 5) + 1;
  for (int i = (3 * params.Wo() + 3) / 5; i < n && !g; ++i)
    if (col[i] < mean - 1 || ((onPosition & 1) == 0 && col[i] <= lineInk)) g = i;
  if (!g) g = hw;
  // The width walk takes one column past the last full one, the head's tapering edge. Beside a
  // ledger line or the staff's outer lines that column may hold no more than the line running on
  // past the head (at 200 dpi a line is 2-3 rows of a 10-row window); the wider window then
  // scores the head too tapered (LilyPond's D4 under the treble staff of page 9 at 200 dpi: row
  // profile or inset-middle rule at 0). A head refused there is tried once more without that
  // column. Departs from the design, which tries the walked width only. Measured with the two
  // checks below, played F1: 09_200 .718 -> .782, 09_rot .895 -> .916, 45_200 .826 -> .849, 30_200
  // .962 -> .971, 33_200 .890 -> .901, 39_200 .784 -> .787; no page copy lower (without the checks
  // 30_200 fell to .953, reading LilyPond's E2 on a ledger line as D2, and 03_noise .921 -> .914).
  const int narrower = hw - 1;
  const bool edgeIsLine = (onPosition < 128 || onPosition > 136) && narrower < n &&
                          col[narrower] <= std::max(1, params.K() / 5) + 1;
  const auto usable = [&](int v) { return 2 * v > tw && v <= (3 * tw - 1) / 2 + 1; };
  if (!usable(hw)) hw = g;
  const auto cut = [&](int v) {
    RECT r = trial;
    if (left)
      r.left = trial.right - v;
    else
      r.right = trial.left + v;
    return r;
  };
  // A head in a space beside a line fills the space: its outline reaches the window's edge away
  // from the line. The lower (upper) half of a head centred on the ledger line above (below) ends
  // inside the window, the row at that edge holding less than half the width (LilyPond's E2 on a
  // ledger line at 200 dpi, which the retry read a step lower as D2: there the row held 4 of 13
  // pixels; in the heads the retry keeps on the tuned pages, most of the width).
  const auto reachesFarEdge = [&](const RECT& r) {
    if ((onPosition & 1) == 0) return true;
    const int y = onPosition < 128 ? r.bottom - 1 : r.top;
    int ink = 0;
    for (int x = r.left; x < r.right; ++x) ink += IsInk(page, x, y);
    return 2 * ink >= r.right - r.left;
  };
  // A head runs on across a stem that runs through it (a false stem in a noisy head): just beyond
  // the stem, in the window's rows away from the line (the far half in a space, the outer
  // quarters on a line), more than half of the columns' pixels are ink (the D4 of 03_noise that a
  // false stem along its right edge took from its own stem). Beside a true stem they are white.
  const auto stemInside = [&]() {
    const int q = std::max(2, tw / 5), x0 = left ? stemRect.right : stemRect.left - q;
    const auto inkBeyond = [&](int y0, int y1) {
      int ink = 0, area = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x0 + q; ++x, ++area) ink += x >= 0 && x < page.geometry.width && IsInk(page, x, y);
      return area > 0 && 2 * ink > area;
    };
    const int mid = (trial.top + trial.bottom) / 2;
    if (onPosition & 1) return onPosition < 128 ? inkBeyond(mid, trial.bottom) : inkBeyond(trial.top, mid);
    return inkBeyond(trial.top, trial.top + th / 4) && inkBeyond(trial.bottom - th / 4, trial.bottom);
  };
  RECT accepted{};
  bool ok = false;
  if (usable(g) && ScoreOpenHead(page, cut(g), onPosition, left, params)) {
    accepted = cut(g);
    ok = true;
  } else if (filledToo && usable(hw) && ScoreFilledHead(page, cut(hw), left, params)) {
    accepted = cut(hw);
    ok = true;
  } else if (usable(hw) && g - hw > th / 6 && ScoreOpenHead(page, cut(hw), onPosition, left, params)) {
    accepted = cut(hw);
    ok = true;
  } else if (filledToo && edgeIsLine && usable(narrower) && reachesFarEdge(cut(narrower)) && !stemInside() &&
             ScoreFilledHead(page, cut(narrower), left, params)) {
    accepted = cut(narrower);
    ok = true;
  }
  if (!ok) return 0;
  used = 1;
  rect = accepted;
  leftSide = left;
  position = onPosition;
  return 1;
}

void CLocStem::AddTrial(const RECT& rect, int position, int side) {
  if (trialCount < 0 || trialCount >= kMaxHeadTrials) throw CLocExc_NoEmptyNoteTry();
  trials[trialCount++] = CHeadTrial{rect, side, position};
}

int CLocStem::FindLedgerLines(const RecognitionPage& page, const CLocalizerBase& params, int x0, int x1, int y0,
                              int y1, int* ys, int* positions, int maxLines, int* ledgers, RECT* ledgerArea) const {
  int32_t lines[6] = {(stem.left + stem.right) / 2};
  *ledgers = 0;
  *ledgerArea = RECT{};
  if (params.staff.samples() <= 0 || x1 - x0 < 2) return 0;
  GetStaffLinesAt(lines, params.staff);
  const int J = std::max(2, (lines[5] - lines[1] + 2) / 4);
  // A line at an expected y: a row within a quarter space whose ink covers most of the window.
  // Of the rows that tie for the most ink, the middle one: the line's rows all span the window, and
  // its top row set the head trials on and off it a pixel high (abcm2ps's heads on ledger lines
  // with an accidental close before them read a step low). With the odd-run rule of ResolveHeads,
  // played F1 on the tuned pages: 38 0.875 -> 0.975, 38_noise 0.534 -> 0.586, 38_blur 0.526 ->
  // 0.569, 45 0.933 -> 0.963, 33_blur 0.724 -> 0.818.
  const auto lineAt = [&](int y) {
    int best = -1, bestInk = 0, last = -1;
    for (int r = y - J / 4; r <= y + J / 4; ++r) {
      if (r < 0 || r >= page.geometry.height) continue;
      int ink = 0;
      for (int x = x0; x <= x1; ++x) ink += IsInk(page, x, r);
      if (ink > bestInk) {
        bestInk = ink;
        best = last = r;
      } else if (ink == bestInk && last == r - 1) {
        last = r;
      }
    }
    return 4 * bestInk >= 3 * (x1 - x0 + 1) ? (best + last) / 2 : -1;
  };
  int n = 0;
  const auto add = [&](int y, int position, bool ledger) {
    if (n >= maxLines) return;
    ys[n] = y;
    positions[n++] = position;
    if (!ledger) return;
    const RECT r{x0, y - 1, x1 + 1, y + 2};
    if ((*ledgers)++ == 0)
      *ledgerArea = r;
    else
      UnionRect(ledgerArea, *ledgerArea, r);
  };
  // Ledger lines above, found from the staff outward, listed topmost first.
  int above[16], aboveCount = 0;
  for (int k = 1; k <= 16 && lines[1] - k * J >= y0; ++k) {
    const int y = lineAt(lines[1] - k * J);
    if (y < 0) break;
    above[aboveCount++] = y;
  }
  for (int k = aboveCount - 1; k >= 0; --k) add(above[k], 136 + 2 * (k + 1), true);
  for (int l = 1; l <= 5; ++l) add(lines[l], 136 - 2 * (l - 1), false);
  for (int k = 1; k <= 16 && lines[5] + k * J <= y1; ++k) {
    const int y = lineAt(lines[5] + k * J);
    if (y < 0) break;
    add(y, 128 - 2 * k, true);
  }
  return n;
}

int CLocStem::LayHeadTrials(const RecognitionPage& page, const CLocalizerBase& params) {
  trialCount = 0;
  const int c = (stem.left + stem.right) / 2, H = params.H();
  int32_t lines[6] = {c};
  if (params.staff.samples() <= 0) return 0;
  GetStaffLinesAt(lines, params.staff);
  const int F = params.Wf() * 9 / 8, J0 = (lines[5] - lines[1] + 2) / 4;
  if (F <= 2 || J0 <= 4) return 0;
  const int bandTop = std::max(0, stem.top - (H + 4) / 8);
  const int bandBottom = std::min<int>(page.geometry.height - 1, stem.bottom + (H + 4) / 8);
  const int W = page.geometry.width - 1;
  int ys[2][32], pos[2][32], ledgers[2] = {}, n[2] = {};
  RECT area[2];
  n[0] = FindLedgerLines(page, params, std::max(0, c - (5 * F + 2) / 4 + 1), std::min(W, c + (F + 2) / 4 - 2), bandTop,
                         bandBottom, ys[0], pos[0], 32, &ledgers[0], &area[0]);
  n[1] = FindLedgerLines(page, params, std::max(0, c - (F + 2) / 4), std::min(W, c + (5 * F + 2) / 4), bandTop,
                         bandBottom, ys[1], pos[1], 32, &ledgers[1], &area[1]);
  const int pick = ledgers[0] > ledgers[1] || (ledgers[0] == ledgers[1] && n[0] >= n[1]) ? 0 : 1;
  ledgerCount = ledgers[pick];
  ledgerRect = area[pick];
  const int count = n[pick];
  if (count == 0) return 0;
  const int* ly = ys[pick];
  const int* lp = pos[pick];
  try {
    for (int side = 0; side < 2; ++side) {
      const int x0 = side == 0 ? stem.left - F : stem.right, x1 = side == 0 ? stem.left : stem.right + F;
      const auto lay = [&](int centre, int height, int position) {
        const int half = std::max(1, height / 2);
        if (centre - half < 0 || centre + half >= page.geometry.height) return false;
        AddTrial(RECT{std::max(0, x0), centre - half, std::min(W, x1), centre + half}, position, side);
        return true;
      };
      for (int i = 0; i < count; ++i) {
        const int J = i + 1 < count ? ly[i + 1] - ly[i] : (i > 0 ? ly[i] - ly[i - 1] : J0);
        const int E = (7 * J + 4) / 8;
        if (ly[i] < bandTop) continue;
        if (i == 0 || ly[i - 1] < bandTop) {
          // The first line inside the band: the space above it when the band reaches there.
          if (ly[i] - bandTop > 3 * J / 4 && ly[i] - J / 2 < bandBottom - E / 4) lay(ly[i] - J / 2, J - 2, lp[i] + 1);
        }
        if (ly[i] >= bandBottom - E / 4) break;
        if (!lay(ly[i], E, lp[i])) break;
        if (ly[i] + J / 2 >= bandBottom - E / 4) break;
        if (!lay(ly[i] + J / 2, E, lp[i] - 1)) break;
      }
    }
  } catch (const CLocExc&) {
  }
  return trialCount;
}

void CLocStem::ResolveHeads(const CLocalizerBase& params) {
  UpdateDirection();
  for (int i = 0; i < noteCount; ++i) notes[i].used = 0;
  // Same-position pairs of different kinds: the one at the wrong end of the stem goes.
  for (int i = 0; i < noteCount; ++i)
    for (int j = i + 1; j < noteCount; ++j) {
      if (notes[i].position != notes[j].position || (notes[i].kind == notes[j].kind && noteCount != 2)) continue;
      const int c = (notes[i].rect.top + notes[i].rect.bottom) / 2, h = notes[i].rect.bottom - notes[i].rect.top;
      int drop = -1;
      if (c < stem.top + h) drop = notes[i].leftSide ? i : j;
      else if (c > stem.bottom - h) drop = notes[i].leftSide ? j : i;
      if (drop >= 0) {
        RemoveNote(drop);
        i = -1;
        break;
      }
    }
  // A run of an odd number of heads of one kind on one side at consecutive positions cannot all
  // stand: with heads at both ends, those between at odd steps from the ends are the halves of their
  // neighbours read as one (a third across a line, blurred or noisy, scored above its two heads;
  // the triad's two such in a run of five). They go, so the selection keeps the run's ends and
  // every second head. Departs from the design's selection, which keeps the best-scored; an even
  // run is left to it. Measured with the ledger lines' middle row above (played F1, tuned pages):
  // 33_blur 0.707 -> 0.818, 33_noise 0.864 -> 0.911, 45_200 0.726 -> 0.740; no copy lower but
  // 53_noise by one note (0.070 -> 0.069: a lone head on a line of the noisy copy whose two shifted
  // trials both passed).
  bool between[kMaxNotes] = {};
  for (int i = 0; i < noteCount; ++i) {
    const auto at = [&](int position) {
      for (int j = 0; j < noteCount; ++j)
        if (notes[j].leftSide == notes[i].leftSide && notes[j].kind == notes[i].kind &&
            notes[j].position == position)
          return true;
      return false;
    };
    int up = 0, down = 0;
    while (at(notes[i].position + up + 1)) ++up;
    while (at(notes[i].position - down - 1)) ++down;
    between[i] = (up + down) % 2 == 0 && up % 2 == 1;
  }
  for (int i = noteCount - 1; i >= 0; --i)
    if (between[i]) RemoveNote(i);
  // Selection by score.
  int openCount = 0;
  for (int i = 0; i < noteCount; ++i) openCount += notes[i].kind == 0;
  const int majority = openCount > noteCount - openCount ? 0 : 1;
  for (int round = 0; round < noteCount; ++round) {
    int best = -1;
    for (int i = 0; i < noteCount; ++i) {
      if (notes[i].used) continue;
      if (best < 0) {
        best = i;
        continue;
      }
      const CLocNote &a = notes[i], &b = notes[best];
      if (a.score > b.score + 0.001) {
        best = i;
      } else if (std::fabs(a.score - b.score) <= 0.001) {
        if (a.kind != b.kind) {
          if (a.kind == majority) best = i;
        } else if (a.kind == 1 && (direction == 0 ? a.position > b.position : a.position < b.position)) {
          best = i;
        }
      }
    }
    if (best < 0) break;
    bool blocked = false;
    for (int i = 0; i < noteCount; ++i) {
      if (notes[i].used != 1) continue;
      if (notes[i].leftSide == notes[best].leftSide && std::abs(notes[i].position - notes[best].position) < 2) blocked = true;
      if (notes[i].position == notes[best].position && notes[i].leftSide != notes[best].leftSide &&
          stem.bottom - stem.top < (7 * params.H() + 2) / 4)
        blocked = true;
    }
    notes[best].used = blocked ? 2 : 1;
  }
  for (int i = noteCount - 1; i >= 0; --i)
    if (notes[i].used != 1) RemoveNote(i);
  for (int i = 0; i < noteCount; ++i) notes[i].used = 1;
  bool filled = false;
  for (int i = 0; i < noteCount; ++i) filled |= notes[i].kind == 1;
  flagSearch = filled;
  SortNotes();
  UpdateNotesRect();
}

int CLocStem::CollectHeads(const RecognitionPage& page, CLocalizerBase& params) {
  noteCount = 0;
  leftHeads = rightHeads = 0;
  if (LayHeadTrials(page, params) == 0) return 0;
  bool complete = true;
  for (int t = 0; t < trialCount; ++t) {
    if (noteCount < 0 || noteCount > kMaxNotes - 2) {  // the 16th slot is refused
      complete = false;
      break;
    }
    CLocNote& n = notes[noteCount];
    n.Reset();
    const int left = trials[t].side == 0 ? 1 : 0, position = trials[t].position;
    bool found = n.Classify(page, left, position, trials[t].rect, stem, params);
    // A head in a space outside the staff hangs off the line on its staff side. At 200 dpi
    // LilyPond's heads there sit a row further out than the space's middle (B3 under the treble
    // staff's C4 ledger line: head rows 383-392 under the ledger's 380-382, trial 381-390), so the
    // trial's edge row holds the line, running across the whole window, and the row profile scores
    // the head's rows narrowing where they should widen (scores 0.836, 0.849). A refused trial
    // there is tried once more a row further from the staff. Departs from the design, which lays
    // each trial once. Measured, played F1 on the tuned pages: 09_200 .782 -> .850, 45_200 .857 ->
    // .892, 30_200 .971 -> .981, 09_rot .916 -> .936, 31_blur .919 -> .929, 53_rot .907 -> .911,
    // 38_200 .716 -> .719; clean pages unchanged. 39_200 .787 -> .785 (its A3 B3 eighths now found,
    // played out of time in a measure that already slips) and 45_200 re-aligned .118 -> .117 (two
    // true notes more on a page whose re-aligned measures are off from its start).
    if (!found && (position & 1) && (position < 128 || position > 136)) {
      RECT further = trials[t].rect;
      const int out = position < 128 ? 1 : -1;
      further.top += out;
      further.bottom += out;
      n.Reset();
      found = n.Classify(page, left, position, further, stem, params);
    }
    if (found) {
      ++noteCount;
      ++(n.leftSide ? leftHeads : rightHeads);
    } else {
      n.Reset();
    }
  }
  if (complete && noteCount > 0) {
    ResolveHeads(params);
    UpdateNotesRect();
  }
  SortNotes();
  if (noteCount > 0) UpdateNotesRect();
  if (stem.bottom - stem.top >= (3 * params.H() + 2) / 4)
    for (int i = 0; i < noteCount; ++i)
      (notes[i].kind ? params.AddHeadWidth1(notes[i].rect.right - notes[i].rect.left)
                     : params.AddHeadWidth2(notes[i].rect.right - notes[i].rect.left));
  return noteCount;
}

namespace {

// The column a sign in front of a head at x may start from: half a space past the left edge of
// the staff's last barline before x (0 when none). Not in the design, whose search reached two
// spaces (three for a chord) in front of the head whatever stood there: with the barlines wiped
// from the image, an eighth just before a barline, its flag curving up towards it, read as a flat
// (stem and bowl) of the head after the barline, so the eighth was lost and every later note of
// the page played an eighth late (verovio, 6/8 upbeat). A barline's box may run on over the signs
// after it (page 01: 1756-1831 around ink at 1762-1767, with a natural and a flat after it), so
// its right edge is no bound (it lost that natural: 01 0.987 -> 0.974, 12 0.973 -> 0.958,
// 33_200 0.901 -> 0.852); half a space past its left edge clears the ink (margins of 5-6 pixels
// round 3 of ink at a space of 21-25). Measured, played F1 on the tuned copies: 02_200 and
// 02_rot 0.954 -> 0.967, 27_rot 0.825 -> 0.836, 49_noise 0.964 -> 0.993, no copy lower.
int BarlineBefore(const RecognitionPage& page, int stave, int x, int spacing) {
  if (!page.barlines.bars || !page.staffList || stave < 0 || stave >= page.staffList->count) return 0;
  const BarlineEntry* row = page.barlines.bars->row(stave);
  int edge = 0;
  for (int k = 1; k < BarlineArray::Count(row); ++k) {
    const int right = std::min<int>(row[k].right, row[k].left + spacing / 2);
    if (right <= x) edge = std::max(edge, right);
  }
  return edge;
}

}  // namespace

int CLocStem::DetectAccidentals(const RecognitionPage& page, const CLocalizerBase& params, int pass) {
  ShortRect rects[kMaxAccidentalHeads];
  int16_t positions[kMaxAccidentalHeads];
  int codes[kMaxAccidentalHeads] = {};
  const int n = std::min(noteCount, kMaxAccidentalHeads);
  // A right-side head's rectangle begins at the stem's left edge, or, in a chord with heads on both
  // sides of its stem, at its left heads' left edge, in front of which the chord's accidentals
  // stand (else a left head is searched as the right head's accidental). Measured with the
  // column rule of the accidental search: F1 as played, tuned page 42 0.854 -> 0.875, no page
  // lower.
  int front = stem.left;
  for (int i = 0; i < n; ++i)
    if (notes[i].leftSide) front = std::min<int>(front, notes[i].rect.left);
  for (int i = 0; i < n; ++i) {
    const RECT& r = notes[i].rect;
    rects[i] = ShortRect{I16(notes[i].leftSide ? r.left : front), I16(r.top), I16(r.right), I16(r.bottom)};
    positions[i] = I16(notes[i].position);
  }
  int32_t lines[6] = {stem.left};
  GetStaffLinesAt(lines, params.staff);
  const int line = std::max(1, params.K() / 5);
  AccidentalMeasures m{params.S(), line};
  m.left = BarlineBefore(page, params.stave, front, params.S());
  FindAccidentals(page, rects, positions, codes, n, params.GetWorkBuffer(5), m);
  int found = 0;
  for (int i = 0; i < n; ++i) {
    if (!codes[i]) continue;
    notes[i].accidental = codes[i];
    notes[i].accidentalRect = RECT{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    notes[i].searchPass = pass;
    UnionRect(&extent, extent, notes[i].accidentalRect);
    ++found;
  }
  return found;
}

int CLocStem::FindHeads(const RecognitionPage& page, CLocalizerBase& params, int recognitionFlags) {
  if (stem.right <= stem.left || stem.bottom <= stem.top)
    throw CLocExc_BadRect(stem.left, stem.top, stem.right, stem.bottom);
  state = 0;
  ExtendBeamStack(page, 0, params);
  ExtendBeamStack(page, 1, params);
  if (CollectHeads(page, params) == 0) return 0;
  DetectAccidentals(page, params, 0);
  FindHeadDots(page, params);
  if (noteCount == 0) return 0;
  UpdateDirection();
  const bool atTop = notesRect.top - stem.top < 1, shortOfBottom = stem.bottom - notesRect.bottom > 0;
  if ((direction == 0 && atTop && shortOfBottom) || (direction == 1 && !atTop && !shortOfBottom)) {
    for (int i = noteCount - 1; i >= 0; --i) RemoveNote(i);
    return 0;
  }
  if (flagSearch && !HasBeamStack()) {
    flagRect = RECT{};
    const int hangsDown = direction == 0 ? 1 : 0;
    const RECT freeEnd = FlagSearchRect(hangsDown, params.S());
    const int flags = (recognitionFlags & 0x08) ? CountFlagsByBands(page, freeEnd, hangsDown, flagRect, params)
                                                : CountFlagsByCurves(page, freeEnd, hangsDown, flagRect, params);
    if (flags > 0) {
      flagCount = flags;
      (direction == 0 ? flagRect.top : flagRect.bottom) = direction == 0 ? stem.top : stem.bottom;
    }
  }
  UpdateExtent(true);
  state = 1;
  return 1;
}

RECT CLocStem::FlagSearchRect(int hangsDown, int spacing) const {
  // Flags start on the stem's free end, beyond its heads. Searched along the whole stem, a head
  // right of a down stem passes as a flag: quarters of engraved pages read as eighths and eighths
  // as sixteenths (tuned pages, clean: 2679 matched notes kept their onset's offset from the note
  // before them, 2785 with this window and the tracer's thin-stroke probe).
  // A "head" within 1.5 spacings of the free end is a flag taken for one and bounds nothing: a
  // flagged stem reaches at least 2 spacings past its last head.
  const int margin = 3 * spacing / 2;
  RECT r = stem;
  int edge = hangsDown ? stem.bottom : stem.top;
  for (int i = 0; i < noteCount; ++i) {
    const RECT& n = notes[i].rect;
    if (hangsDown && n.top - stem.top >= margin) edge = std::min<int>(edge, n.top);
    if (!hangsDown && stem.bottom - n.bottom >= margin) edge = std::max<int>(edge, n.bottom);
  }
  if (hangsDown)
    r.bottom = std::max<int>(r.top + 1, edge);
  else
    r.top = std::min<int>(r.bottom - 1, edge);
  return r;
}

namespace {

// True when a stroke leaves the blob upward or downward: a column within its inner edges holds
// ink on each of the three rows beyond its end, one of them off the staff lines. A dot stands
// alone in its space; the tip of a flag curling down beside the head, or the corner of a natural
// or the top of a flat's bowl just right of it, is a blob of dot size that the blob search cut
// from a thin stroke (runs of two pixels at 200 dpi). Three rows: a dot's own narrow cap row lies
// one row beyond the traced rows, and a staff line it touches fills up to three. Measured on the
// tune and both fresh page sets: on verovio's 200-dpi copies such blobs dotted eighths, a
// sixteenth late for the rest of the measure (fresh 130_200 0.860 -> 0.947, 124_200 0.873 ->
// 0.921; tune 39_200 0.785 -> 0.960); see the dot crop of the crop tests.
bool BlobJoinsStroke(const RecognitionPage& page, const CLocalizerBase& params, const ShortRect& blob, int D) {
  int32_t lines[6] = {(blob.left + blob.right) / 2};
  GetStaffLinesAt(lines, params.staff);
  const int half = std::max(1, params.K() / 10 + 1);  // half a staff line's thickness and a row
  const auto onLine = [&](int y) {
    for (int i = 1; i < 6; ++i)
      if (std::abs(y - lines[i]) <= half) return true;
    return false;
  };
  // A flag's tail that curls down onto a true dot beside it touches the dot's right half from
  // above (abcm2ps's dotted eighths at 300 dpi, clean and blurred, kept their dots only so); a
  // blob no wider than a quarter head is the tail's own tip, joined anywhere.
  const int lastAbove = 4 * (blob.right - blob.left + 1) <= D ? blob.right : (blob.left + blob.right) / 2;
  const auto joins = [&](int first, int step) {
    const int last = step < 0 ? lastAbove : blob.right;
    for (int x = std::max<int>(0, blob.left); x <= std::min<int>(page.geometry.width - 1, last); ++x) {
      bool ink = true, offLine = false;
      for (int k = 0; k < 3 && ink; ++k) {
        const int y = first + k * step;
        ink = y >= 0 && y < page.geometry.height && IsInk(page, x, y);
        offLine = offLine || !onLine(y);
      }
      if (ink && offLine) return true;
    }
    return false;
  };
  return joins(blob.top - 1, -1) || joins(blob.bottom, 1);  // bottom is one past the last row
}

}  // namespace

void CLocStem::UpdateDirection() {
  const bool topStack = HasBeamStackAt(0), bottomStack = HasBeamStackAt(1);
  const bool headsLow = rightHeads > 0 && stem.bottom - notesRect.bottom >= notesRect.top - stem.top;
  direction = !topStack && (bottomStack || leftHeads == 0 || headsLow) ? 1 : 0;
}

int CLocStem::FindHeadDots(const RecognitionPage& page, const CLocalizerBase& params) {
  const int D = flagSearch ? params.Wf() : params.Wo();
  if (D <= 0 || noteCount <= 0) return 0;
  const int smallest = D / 5, largest = 3 * D / 5 + 1;
  const std::span<int16_t> edges = params.GetWorkBuffer(4), profile = params.GetWorkBuffer(5);
  int floor = notesRect.top - params.S();
  int found = 0;
  for (int k = 0; k < noteCount; ++k) {
    const int slot = ordered[k];
    if (slot < 0) break;
    CLocNote& n = notes[slot];
    const int h = n.rect.bottom - n.rect.top;
    int top = n.rect.top, bottom = n.rect.bottom;
    if ((n.position & 1) == 0) {
      top -= h / 2;
      bottom += h / 2;
    } else if (n.position > 134) {
      top -= h / 2;
    } else if (n.position < 128) {
      bottom += h / 2;
    }
    top = std::max(top, floor);
    int left = notesRect.right + D / 5;
    const int right = left + 3 * D / 2;
    n.dots = 0;
    n.dotsRect = RECT{};
    while (n.dots < 3 && left < right && top < bottom) {
      ShortRect band{I16(left), I16(top), I16(right), I16(bottom)};
      if (!ClipToPage(page, band)) break;
      ShortRect blob;
      const int edge = FindSolidBlob(page, band, profile, edges, smallest, largest, smallest, blob);
      if (edge <= 0) break;
      if (BlobJoinsStroke(page, params, blob, D)) break;  // no dot follows a stroke's end
      const RECT r{blob.left, blob.top, blob.right, blob.bottom};
      if (n.dots == 0)
        n.dotsRect = r;
      else
        UnionRect(&n.dotsRect, n.dotsRect, r);
      ++n.dots;
      left = edge + 1;
    }
    if (n.dots > 0) {
      floor = std::max(floor, n.dotsRect.bottom);
      ++found;
    }
  }
  return found;
}

int CLocStave::FindHeadsOfAllStems(const RecognitionPage& page, int recognitionFlags) {
  int failed = 0;
  for (int i = 0; i < count_; ++i) {
    try {
      GetStem(i).FindHeads(page, params, recognitionFlags);
    } catch (const CLocExc&) {
      ++failed;  // the next stem goes on
    }
  }
  return failed;
}
