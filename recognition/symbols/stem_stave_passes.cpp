#include "recognition/symbols/stem_stave_passes.h"

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"

namespace {

void ssRemove(CLocStave& stave, int i, const std::function<void(int)>& removing) {
  if (removing) removing(i);
  stave.RemoveStem(i);
}

// Stems i and i + 1 (the right one first in the table): 1 when one of them was removed.
bool ssPair(const RecognitionPage& page, CLocStave& stave, int i, const std::function<void(int)>& removing) {
  CLocStem& a = stave.GetStem(i);
  CLocStem& b = stave.GetStem(i + 1);
  const CLocalizerBase& params = stave.params;
  if (b.ledgerCount > 0) a.ClearTenutoOnLedgers(b.ledgerRect, params);
  if (a.ledgerCount > 0) b.ClearTenutoOnLedgers(a.ledgerRect, params);
  int loser = 0;
  if (a.CutAtNeighbourHeads(b, &loser, params) || a.DropHeadsUnderFlag(b, &loser, params) ||
      a.ResolveSharedHeads(page, b, &loser, params)) {
    ssRemove(stave, loser ? i : i + 1, removing);
    return true;
  }
  a.DropOverlappingAccidentals(b, params);
  return false;
}

}  // namespace

int RunStaveStemPasses(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const std::function<void(int)>& removing) {
  stave.FindHeadsOfAllStems(page, recognitionFlags);
  for (int i = 0; i < stave.StemCount();) {
    if (stave.GetStem(i).noteCount <= 0)
      ssRemove(stave, i, removing);
    else
      ++i;
  }
  for (int i = 0; i < stave.StemCount(); ++i) {
    CLocStem& stem = stave.GetStem(i);
    if (!stem.IsDoubleStem(stave.params)) continue;
    try {
      CLocStem lower;
      stem.Split(page, lower);
      stave.InsertStemAt(i + 1, lower);
      ++i;  // the new stem is not split again
    } catch (const CLocExc&) {
      // The stem stays whole.
    }
  }
  for (int i = 0; i + 1 < stave.StemCount();) {
    try {
      if (ssPair(page, stave, i, removing)) continue;  // the pair is looked at again
    } catch (const CLocExc&) {
    }
    ++i;
  }
  for (int i = 0; i < stave.StemCount();) {
    int dropped = 1;
    try {
      dropped = stave.GetStem(i).Validate(page, stave.params, recognitionFlags);
    } catch (const CLocExc&) {
    }
    if (dropped)
      ssRemove(stave, i, removing);
    else
      ++i;
  }
  return stave.StemCount();
}
