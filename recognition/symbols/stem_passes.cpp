/*
 * Runs the page localizer's stem passes over the stem table of each stave. RunLocalizerStemPass
 * dispatches on the StemPass it is given. The passes edit stems in place and insert or remove them
 * through CPageLocalizer, so table indices shift while a loop runs and the loop has to correct its
 * own index. The merge scan also depends on the table running from right to left. In the split,
 * merge and validation passes a CLocExc ends the work on one stem only, and the loop goes on with
 * the next.
 */
#include "recognition/symbols/stem_passes.h"

#include <algorithm>

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"

namespace {

bool psMeets(const RECT& a, const RECT& b) {
  RECT common;
  return IntersectRect(&common, a, b);
}

// Step 1 of the merge scan: a stem's end marks that another's strokes hit are cleared.
void psClearEndMarks(CLocStem& q, CLocStem& r, const CLocalizerBase& params) {
  // 0x300 is bits 8 and 9, the two tenuto bits that ClearTenutoOnLedgers tests. Both directions
  // are checked because either stem's ledger strokes can pass for the other's tenuto.
  if ((q.marks & 0x300) && r.ledgerCount > 0) q.ClearTenutoOnLedgers(r.ledgerRect, params);
  if ((r.marks & 0x300) && q.ledgerCount > 0) r.ClearTenutoOnLedgers(q.ledgerRect, params);
}

}  // namespace

void RunHeadCandidatePass(CPageLocalizer& loc, const RecognitionPage& page, int recognitionFlags) {
  for (int s = 0; s < loc.CountStaves(); ++s) loc.GetStave(s)->FindHeadsOfAllStems(page, recognitionFlags);
}

void SplitDoubleStems(CPageLocalizer& loc, const RecognitionPage& page) {
  for (int s = 0; s < loc.CountStaves(); ++s) {
    CLocStave& stave = *loc.GetStave(s);
    for (int k = 0; k < stave.StemCount(); ++k) {
      try {
        CLocStem& stem = stave.GetStem(k);
        if (!stem.IsDoubleStem(stave.params)) continue;
        CLocStem second;
        stem.Split(page, second);
        // InsertStemAfter may refuse the new half. k then stays put, because advancing it would
        // skip the stem that really follows.
        if (loc.InsertStemAfter(s, k, second)) ++k;  // the new half is not split again
      } catch (const CLocExc&) {
        // The stem stays whole.
      }
    }
  }
}

void UnifyStemSides(CPageLocalizer& loc) {
  int right = 0, left = 0;
  for (int s = 0; s < loc.CountStaves(); ++s) {
    CLocStave& stave = *loc.GetStave(s);
    for (int i = 0; i < stave.StemCount(); ++i) {
      const CLocStem& stem = stave.GetStem(i);
      if (stem.sideCount > 0) ++(stem.sideFlag ? right : left);
    }
  }
  // With one group empty the page already agrees on a side, and no stem is touched.
  if (right < 1 || left < 1) return;
  // With left 3 and right 2 the loser is 1, so the two stems with sideFlag set are cleared; with 2
  // and 2 it is 0 and the stems without sideFlag are cleared.
  const int loser = left > right ? 1 : 0;  // the smaller group loses; side 0 on a tie
  for (int s = 0; s < loc.CountStaves(); ++s) {
    CLocStave& stave = *loc.GetStave(s);
    for (int i = 0; i < stave.StemCount(); ++i) {
      CLocStem& stem = stave.GetStem(i);
      if (stem.sideCount > 0 && (stem.sideFlag ? 1 : 0) == loser) {
        stem.sideCount = 0;
        stem.sideRect = RECT{};
      }
    }
  }
}

// The tests short-circuit: a later one runs only when those before it returned false, and the one
// that succeeds has set out.
bool TryMergeStems(const RecognitionPage& page, CLocStem& q, CLocStem& r, int* out, const CLocalizerBase& params) {
  return q.CutAtNeighbourHeads(r, out, params) || q.DropHeadsUnderFlag(r, out, params) ||
         q.ResolveSharedHeads(page, r, out, params);
}

bool DropNotesOverlapping(CLocStem& q, const CLocStem& r) {
  bool dropped = false;
  // Notes are walked from the last to the first so that a removal does not disturb the indices
  // still to be tested.
  for (int i = q.noteCount - 1; i >= 0; --i) {
    for (int j = 0; j < r.noteCount; ++j) {
      // A head of the same position is one both stems share (two voices on one head).
      if (q.notes[i].position != r.notes[j].position && psMeets(q.notes[i].rect, r.notes[j].rect)) {
        q.RemoveNote(i);
        dropped = true;
        // Slot i no longer holds the note that was tested, so comparing it with more notes of r
        // would be wrong.
        break;
      }
    }
  }
  if (dropped) {
    q.SortNotes();
    // A stem that lost its last note has no heads to measure. It stays in the table, and Validate
    // later rejects it for having no notes.
    if (q.noteCount > 0) q.UpdateExtent(true);
  }
  return dropped;
}

void MergeOverlappingStems(CPageLocalizer& loc, const RecognitionPage& page) {
  for (int s = 0; s < loc.CountStaves(); ++s) {
    CLocStave& stave = *loc.GetStave(s);
    const CLocalizerBase& params = stave.params;
    const int h = params.H();
    for (int i = 0; i < stave.StemCount(); ++i) {
      try {
        for (int j = i + 1; j < stave.StemCount();) {
          CLocStem& q = stave.GetStem(i);
          CLocStem& r = stave.GetStem(j);
          if (r.extent.right < q.extent.left - h) break;  // stems fall in x: the rest lie further left
          // This comes before the intersection test, so neighbours that are merely close in x are
          // checked for ledger strokes too.
          psClearEndMarks(q, r, params);
          if (psMeets(q.extent, r.extent)) {
            int out = 0;
            if (TryMergeStems(page, q, r, &out, params)) {
              if (out == 1) {
                loc.RemoveStem(s, i);
                --i;  // the stem moving into i is examined next
                break;
              }
              loc.RemoveStem(s, j);  // the next stem takes r's index
              continue;
            }
            // Neither stem absorbed the other, so both stay and only q, the one further right,
            // gives up notes.
            DropNotesOverlapping(q, r);
          }
          ++j;
        }
      } catch (const CLocExc&) {
        // The scan of this stem ends.
      }
    }
  }
}

void RemoveInvalidStems(CPageLocalizer& loc, const RecognitionPage& page, int recognitionFlags) {
  for (int s = 0; s < loc.CountStaves(); ++s) {
    CLocStave& stave = *loc.GetStave(s);
    for (int i = 0; i < stave.StemCount();) {
      int drop = 0;
      try {
        // Validate does more than judge: it prunes notes, trims the stem line and detects marks,
        // so a stem that stays may come back changed.
        drop = stave.GetStem(i).Validate(page, stave.params, recognitionFlags);
      } catch (const CLocExc&) {
        drop = 0;  // the stem is skipped
      }
      if (drop)
        loc.RemoveStem(s, i);
      else
        ++i;
    }
  }
}

void MergeStemFrom(CLocStem& keeper, const CLocalizerBase& /*own*/, CLocStem& other, const CLocalizerBase& otherParams,
                   bool otherAbove) {
  // This runs before the copying below, while the keeper still holds only its own notes.
  keeper.PositionsFromNeighbour(other, otherParams, otherAbove);
  for (int j = 0; j < other.noteCount && keeper.noteCount < kMaxNotes; ++j) {
    const CLocNote& o = other.notes[j];
    bool held = false;
    // Copied notes join the comparison as well, so two overlapping heads of the other stem are not
    // both taken over.
    for (int i = 0; i < keeper.noteCount && !held; ++i) held = psMeets(keeper.notes[i].rect, o.rect);
    if (held) continue;
    CLocNote& n = keeper.notes[keeper.noteCount++];
    n = o;
    // The sign tells where the note came from: -1 for the stave above, 1 for the stave below.
    n.crossStave = otherAbove ? -1 : 1;
  }
  UnionRect(&keeper.stem, keeper.stem, other.stem);
  keeper.flagCount = std::max(keeper.flagCount, other.flagCount);
  // The keeper's own ledger strokes win; the other stem's count and rectangle are taken together,
  // and only when the keeper has none.
  if (keeper.ledgerCount <= 0 && other.ledgerCount > 0) {
    keeper.ledgerCount = other.ledgerCount;
    keeper.ledgerRect = other.ledgerRect;
  }
  keeper.SortNotes();
  keeper.UpdateExtent(true);
}

void RunLocalizerStemPass(CPageLocalizer& loc, StemPass pass, const RecognitionPage& page, int recognitionFlags) {
  switch (pass) {
    case StemPass::kAssignAcrossStaves:
      AssignStemsAcrossStaves(loc);
      break;
    case StemPass::kBuildBeams:
      break;  // the localizer builds the beam list itself right after
    case StemPass::kHeadCandidates:
      RunHeadCandidatePass(loc, page, recognitionFlags);
      break;
    case StemPass::kSplitDoubleStems:
      SplitDoubleStems(loc, page);
      break;
    case StemPass::kUnifyStemSides:
      UnifyStemSides(loc);
      break;
    case StemPass::kMergeOverlappingStems:
      MergeOverlappingStems(loc, page);
      break;
    case StemPass::kSettleStaveBorders:
      SettleStaveBorders(loc, page);
      break;
    case StemPass::kAgreeStemEnds:
      loc.beamList.AgreeStemEnds();
      break;
    case StemPass::kRemoveInvalidStems:
      RemoveInvalidStems(loc, page, recognitionFlags);
      break;
  }
}
