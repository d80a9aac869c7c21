/*
 * Takes the stems of a page from the head search to validation, one stave at a time and then
 * between neighbouring staves. RunPageStemPasses drives the whole sequence, while
 * RunStaveStemPasses does the same for a single stave without the cross-stave and beam steps.
 * Stems are removed through callbacks when these are set, which lets the localizer keep its beam
 * list in step; otherwise the stave edits its own table. The loops rely on stems being ordered
 * from right to left and correct their indices after each insertion or removal.
 */
#include "recognition/symbols/stem_stave_passes.h"

#include <algorithm>

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"

namespace {

// A set hook replaces the stave's own removal, so the hook must take stem i out itself. Otherwise
// the loops that keep i after a removal would meet the same stem again.
void ssRemove(CLocStave& stave, int i, const std::function<void(int)>& remove) {
  if (remove)
    remove(i);
  else
    stave.RemoveStem(i);
}

// Stems i and i + 1 (the right one first in the table): 1 when one of them was removed.
bool ssPair(const RecognitionPage& page, CLocStave& stave, int i, const std::function<void(int)>& remove) {
  CLocStem& a = stave.GetStem(i);
  CLocStem& b = stave.GetStem(i + 1);
  const CLocalizerBase& params = stave.params;
  // Ledger strokes are cleared from the tenuto marks first, and this happens even when the pair is
  // then merged.
  if (b.ledgerCount > 0) a.ClearTenutoOnLedgers(b.ledgerRect, params);
  if (a.ledgerCount > 0) b.ClearTenutoOnLedgers(a.ledgerRect, params);
  int loser = 0;
  if (a.CutAtNeighbourHeads(b, &loser, params) || a.DropHeadsUnderFlag(b, &loser, params) ||
      a.ResolveSharedHeads(page, b, &loser, params)) {
    // loser 1 means that a, the stem at i, was absorbed; 0 means b. The references a and b must
    // not be used once the table has changed.
    ssRemove(stave, loser ? i : i + 1, remove);
    return true;
  }
  a.DropOverlappingAccidentals(b, params);
  return false;
}

// Two stem lines that overlap in x and meet (within a pixel) in y: one stem found in both staves.
bool ssSameLine(const CLocStem& a, const CLocStem& b) {
  // The x test is strict while the y test allows one pixel: a line ending at 50 meets one starting
  // at 51, but not one starting at 52.
  return a.stem.left < b.stem.right && b.stem.left < a.stem.right && a.stem.top <= b.stem.bottom + 1 &&
         b.stem.top <= a.stem.bottom + 1;
}

}  // namespace

int RunStaveHeadPasses(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const StaveStemHooks& hooks) {
  stave.FindHeadsOfAllStems(page, recognitionFlags);
  // Stems without heads go before the split and pair steps, so those steps see only stems that
  // have notes.
  for (int i = 0; i < stave.StemCount();) {
    if (stave.GetStem(i).noteCount <= 0)
      ssRemove(stave, i, hooks.remove);
    else
      ++i;
  }
  for (int i = 0; i < stave.StemCount(); ++i) {
    CLocStem& stem = stave.GetStem(i);
    if (!stem.IsDoubleStem(stave.params)) continue;
    try {
      CLocStem lower;
      stem.Split(page, lower);
      if (hooks.insertAfter) {
        // On a refused insertion i moves by one only, so the following stem still gets its turn.
        if (!hooks.insertAfter(i, lower)) continue;
      } else {
        stave.InsertStemAt(i + 1, lower);
      }
      ++i;  // the new stem is not split again
    } catch (const CLocExc&) {
      // The stem stays whole.
    }
  }
  for (int i = 0; i + 1 < stave.StemCount();) {
    try {
      // After a removal another stem has moved into the pair at i, so i stays; it advances only
      // when both stems survive or a test throws.
      if (ssPair(page, stave, i, hooks.remove)) continue;  // the pair is looked at again
    } catch (const CLocExc&) {
    }
    ++i;
  }
  return stave.StemCount();
}

void RunCrossStavePass(CLocStave& upper, CLocStave& lower, const std::function<void(int, int)>& remove) {
  // The larger H of the two staves serves both, so the distance limit is the same from either
  // side. With H of 30 and 34, a lower stem ending more than 34 left of the upper stem's line ends
  // the inner loop.
  const int reach = std::max(upper.params.H(), lower.params.H());
  for (int u = 0; u < upper.StemCount(); ++u) {
    for (int l = 0; l < lower.StemCount(); ++l) {
      try {
        CLocStem& a = upper.GetStem(u);
        CLocStem& b = lower.GetStem(l);
        if (b.stem.right < a.stem.left - reach) break;  // stems fall in x: the rest lie further left
        // A lower stem too far to the right is only passed over, because later ones lie further
        // left and may still come within reach.
        if (a.stem.right < b.stem.left - reach) continue;
        if (ssSameLine(a, b)) {
          // Each half's heads on the other staff take that staff's positions.
          b.PositionsFromNeighbour(a, upper.params, true);
          a.PositionsFromNeighbour(b, lower.params, false);
          continue;
        }
        int loser = 0;
        if (a.CutAtNeighbourHeads(b, &loser, upper.params)) {
          if (remove)
            remove(loser ? 0 : 1, loser ? u : l);
          else
            (loser ? upper : lower).RemoveStem(loser ? u : l);
          if (loser) {
            // The next upper stem has moved into u. The step back cancels the loop's increment,
            // and that stem is compared with the lower stave from its first stem.
            --u;
            break;
          }
          // Likewise for the lower stave: the stem that moved into l is compared with the same
          // upper stem.
          --l;
          continue;
        }
        if (b.ledgerCount > 0) a.ClearTenutoOnLedgers(b.ledgerRect, upper.params);
        if (a.ledgerCount > 0) b.ClearTenutoOnLedgers(a.ledgerRect, lower.params);
      } catch (const CLocExc&) {
        // This pair stays as it is.
      }
    }
  }
}

int ValidateStaveStems(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const std::function<void(int)>& remove) {
  for (int i = 0; i < stave.StemCount();) {
    // The value 1 set beforehand means that a stem whose validation throws is removed, just like a
    // rejected one.
    int dropped = 1;
    try {
      dropped = stave.GetStem(i).Validate(page, stave.params, recognitionFlags);
    } catch (const CLocExc&) {
    }
    if (dropped)
      ssRemove(stave, i, remove);
    else
      ++i;
  }
  return stave.StemCount();
}

int RunStaveStemPasses(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const std::function<void(int)>& removing) {
  StaveStemHooks hooks;
  if (removing)
    hooks.remove = [&](int i) {
      // The listener is told first, while the index still names the stem about to go.
      removing(i);
      stave.RemoveStem(i);
    };
  RunStaveHeadPasses(page, stave, recognitionFlags, hooks);
  return ValidateStaveStems(page, stave, recognitionFlags, hooks.remove);
}

int RunPageStemPasses(const RecognitionPage& page, CPageLocalizer& localizer, int recognitionFlags) {
  const int staves = localizer.CountStaves();
  // The beam list is built before the first removal or insertion, so the localizer can carry its
  // links through all later changes.
  localizer.beamList.Build(page);
  for (int s = 0; s < staves; ++s) {
    StaveStemHooks hooks;
    hooks.remove = [&, s](int i) { localizer.RemoveStem(s, i); };
    hooks.insertAfter = [&, s](int i, const CLocStem& stem) { return localizer.InsertStemAfter(s, i, stem) != 0; };
    try {
      RunStaveHeadPasses(page, *localizer.GetStave(s), recognitionFlags, hooks);
    } catch (const CLocExc&) {
      // The stave keeps what it had.
    }
  }
  for (int s = 1; s < staves; ++s)
    RunCrossStavePass(*localizer.GetStave(s - 1), *localizer.GetStave(s),
                      [&, s](int which, int i) { localizer.RemoveStem(s - 1 + which, i); });
  // The ends are agreed once the pair and cross-stave passes have settled which stems remain, and
  // before validation moves the head end of each accepted stem to its notes.
  localizer.beamList.AgreeStemEnds();
  int left = 0;
  for (int s = 0; s < staves; ++s)
    left += ValidateStaveStems(page, *localizer.GetStave(s), recognitionFlags,
                               [&, s](int i) { localizer.RemoveStem(s, i); });
  return left;
}
