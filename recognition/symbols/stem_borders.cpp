/*
 * Decides which staff keeps a stem that stands between two neighbouring staves.
 * AssignStemsAcrossStaves offers a stem that reaches far enough into the gap to the staff above or
 * below as well, so that both lists can hold it. SettleStaveBorders then takes the staves in pairs
 * from the top, merges stems found twice and removes one of two stems that run into each other.
 * The walks over two lists rely on stems ordered from right to left, since they stop at the first
 * upper stem left of the lower one.
 */
#include <algorithm>

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/stem_passes.h"

namespace {

bool sbMeets(const RECT& a, const RECT& b) {
  RECT common;
  return IntersectRect(&common, a, b);
}

// Which stave keeps a stem found in both: true for the lower (f), false for the upper (J).
bool sbKeepLower(const CLocStem& f, const CLocStem& J, int U, int L, int lowerH) {
  const int G = L - U, q = G / 4;
  const int m = (f.notesRect.top + f.notesRect.bottom) / 2;
  const int middle = (L + 1 + U) / 2;
  // Heads within a quarter of the gap from a staff go to it: with U = 100 and L = 180, m under 120
  // means the upper staff and m from 160 on the lower. Between these the ledger lines decide.
  if (m < U + q) return false;
  if (L - q <= m) return true;
  const int fs = f.ledgerCount, js = J.ledgerCount;
  if (fs < 1) return js < 1 && middle < m;
  if (js < 1) return true;
  const int h2 = lowerH / 2;
  RECT R;
  UnionRect(&R, f.ledgerRect, J.ledgerRect);
  if (R.bottom < L - h2) return false;
  if (U + h2 < R.top) return true;
  const int Jt = J.ledgerRect.top, Fb = f.ledgerRect.bottom;
  if (L - Fb <= Jt - h2 / 2 - U) return true;
  if (L - h2 / 2 - Fb < Jt - U && U + (G + 1) / 2 <= f.stem.bottom) {
    if (L - (G + 1) / 2 < f.stem.top) return true;
    if (J.ledgerRect.bottom + h2 / 4 < Fb && middle < m) return true;
    if (f.ledgerRect.top - h2 / 4 <= Jt || middle <= m) {
      // One ledger line has no spacing, and fs - 1 or js - 1 would be a zero divisor below, so
      // single lines are settled before the division.
      if (fs == 1) return js == 1 && L - f.notesRect.bottom <= f.notesRect.top - U;
      if (js == 1) return true;
      const int fSpacing = (f.ledgerRect.bottom - f.ledgerRect.top) / (fs - 1);
      const int jSpacing = (J.ledgerRect.bottom - J.ledgerRect.top) / (js - 1);
      return fSpacing < jSpacing;
    }
  }
  return false;
}

// Phase 1: moved stems found in both staves are merged into the one that keeps them.
void sbMergeMoved(CPageLocalizer& loc, int u, int l) {
  CLocStave& upper = *loc.GetStave(u);
  CLocStave& lower = *loc.GetStave(l);
  int n = 0;
  for (int c = 0; c < lower.StemCount();) {
    CLocStem& f = lower.GetStem(c);
    const int x = f.stem.left;
    const int U = StaveBottomAt(upper.params, x), L = StaveTopAt(lower.params, x);
    if (f.notesRect.bottom < U) {
      loc.RemoveStem(l, c);  // its notes lie on the upper staff
      continue;
    }
    // Steps back one upper stem, as the one before the last stop may also meet this lower stem.
    n = std::max(0, n - 1);
    bool fGone = false;
    if (f.moved) {
      int j = n;
      for (; j < upper.StemCount(); ++j) {
        CLocStem& J = upper.GetStem(j);
        if (J.stem.right < f.stem.left) break;
        if (!J.moved || !sbMeets(J.stem, f.stem)) continue;
        if ((f.marks & 0x300) && J.ledgerCount > 0) f.ClearTenutoOnLedgers(J.ledgerRect, lower.params);
        if ((J.marks & 0x300) && f.ledgerCount > 0) J.ClearTenutoOnLedgers(f.ledgerRect, lower.params);
        if (sbKeepLower(f, J, U, L, lower.params.H())) {
          // The merge reads J, so it has to come before J's removal.
          MergeStemFrom(f, lower.params, J, upper.params, true);
          loc.RemoveStem(u, j);
        } else {
          MergeStemFrom(J, upper.params, f, lower.params, false);
          loc.RemoveStem(l, c);
          fGone = true;
        }
        break;
      }
      n = j;
    }
    if (!fGone) ++c;
  }
}

// Phase 2: a lower stem that one of the upper stave's merges with or runs into.
void sbDropCrossing(CPageLocalizer& loc, int u, int l) {
  CLocStave& upper = *loc.GetStave(u);
  CLocStave& lower = *loc.GetStave(l);
  int n = 0;
  for (int c = 0; c < lower.StemCount();) {
    n = std::max(0, n - 2);
    bool dGone = false;
    int j = n;
    while (j < upper.StemCount()) {
      CLocStem& d = lower.GetStem(c);
      CLocStem& g = upper.GetStem(j);
      if (g.extent.right < d.extent.left) break;
      int out = 0;
      // On a cut, out == 1 costs the lower stem its place; otherwise the upper one goes and j
      // stays, because the next upper stem takes its index.
      if (d.CutAtNeighbourHeads(g, &out, lower.params)) {
        if (out == 1) {
          loc.RemoveStem(l, c);
          dGone = true;
          break;
        }
        loc.RemoveStem(u, j);
        continue;
      }
      if (sbMeets(d.notesRect, g.notesRect) || sbMeets(d.stem, g.notesRect) || sbMeets(d.notesRect, g.stem)) {
        loc.RemoveStem(l, c);
        dGone = true;
        break;
      }
      ++j;
    }
    n = j;
    if (!dGone) ++c;
  }
}

}  // namespace

int StaveTopAt(const CLocalizerBase& params, int x) {
  int32_t start[2];
  params.GetStaffStart(start);
  return static_cast<int>((x - start[0]) * params.slope) + start[1];
}

int StaveBottomAt(const CLocalizerBase& params, int x) { return StaveTopAt(params, x) + params.H(); }

void AssignStemsAcrossStaves(CPageLocalizer& loc) {
  const int staves = loc.CountStaves();
  for (int a = 0; a < staves; ++a) {
    CLocStave& stave = *loc.GetStave(a);
    const int h = stave.params.H();
    for (int i = 0; i < stave.StemCount(); ++i) {
      CLocStem& r = stave.GetStem(i);
      if (r.moved) continue;
      const int x = r.stem.left, t = r.stem.top, b = r.stem.bottom;
      try {
        if (a > 0) {
          CLocStave& above = *loc.GetStave(a - 1);
          const int T = StaveTopAt(stave.params, x), U = StaveBottomAt(above.params, x);
          // Going up, the stem must top the middle of the gap and also end above this staff's
          // middle or start near the upper staff. With U = 120, T = 200 and both heights 40: t <
          // 160, and b < 220 or t < 140.
          if (t < (T + U + 1) / 2 && (b < T + h / 2 || t < U + above.params.H() / 2)) above.InsertStemSorted(r);
        }
      } catch (const CLocExc&) {
        // The stem stays where it is.
      }
      try {
        if (a < staves - 1) {
          CLocStave& below = *loc.GetStave(a + 1);
          const int B = StaveBottomAt(stave.params, x), L = StaveTopAt(below.params, x);
          // Going down, three tenths of the gap are enough: with B = 240, L = 320 and heights of
          // 40, b must exceed 264, and either t exceeds 220 or b exceeds 300.
          if (B + ((L - B) * 3 + 5) / 10 < b && (B - h / 2 < t || L - below.params.H() / 2 < b))
            below.InsertStemSorted(r);
        }
      } catch (const CLocExc&) {
      }
    }
  }
}

void SettleStaveBorders(CPageLocalizer& loc, const RecognitionPage& /*page*/) {
  const int staves = loc.CountStaves();
  for (int i = 1; i < staves; ++i) {
    try {
      // Merging comes first, since two copies of one stem would meet in the second phase too and
      // the lower would be dropped unmerged.
      sbMergeMoved(loc, i - 1, i);
      sbDropCrossing(loc, i - 1, i);
    } catch (const CLocExc&) {
      // The work on this pair of staves ends.
    }
  }
}
