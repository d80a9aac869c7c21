/*
 * Settles which stem or sign owns a piece of ink that more than one of them has claimed.
 * CheckStemClaims runs the passes in order: dots against rests, accidentals against key
 * signatures, marks within a staff, then marks between neighbouring staves. A mark is a bit in the
 * stem's marks with its rectangle in the slot of the same number, and giving it up clears only the
 * bit. The walks keep a start position or stop early, which relies on stems ordered from right to
 * left.
 */
#include <cstdlib>

#include "ocr/text_recognizer.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/stem_passes.h"

namespace {

bool scMeets(const RECT& a, const RECT& b) {
  RECT common;
  return IntersectRect(&common, a, b);
}

// A word of the page's text meets the rectangle (asked only with the text option).
bool scWord(CPageLocalizer& loc, const RECT& r, bool text) {
  if (!text) return false;
  RECT word{};
  char buffer[20] = {};
  return GetTextInRect(loc.Context().Text(), &r, &word, buffer, sizeof buffer);
}

// Distance of a stem to its mark in slot c: from above for slots 0, 1 and the even ones, from
// below for the odd ones from 3 on.
int scDistance(const CLocStem& stem, int c) {
  const RECT& slot = stem.markRects[c];
  // Measured to the mark's far edge: with the stem's top at 100, a mark from 80 to 90 is 20 away.
  return (c < 2 || c % 2 == 0) ? stem.extent.top - slot.top : slot.bottom - stem.extent.bottom;
}

}  // namespace

void DropDotsAtRests(CPageLocalizer& loc) {
  try {
    int current = -1, position = 0, a = 0;
    const int staves = loc.CountStaves();
    for (int i = 0; i < loc.restList.GetCount(); ++i) {
      const auto* rest = dynamic_cast<const SignItem*>(loc.restList.GetItem(i));
      if (!rest) continue;
      const int kind = rest->value & 0x0F;
      if (kind != 5 && kind != 6) continue;
      if (rest->stave >= staves || rest->stave < 0) break;
      // Rests are expected grouped by rising stave; one that falls back to an earlier stave is
      // passed over below.
      if (rest->stave > current) {
        current = rest->stave;
        position = 0;
        a = loc.GetStave(current)->params.H() / 2;
      }
      if (rest->stave != current) continue;
      CLocStave& stave = *loc.GetStave(current);
      bool first = true;
      for (int k = position; k < stave.StemCount(); ++k) {
        CLocStem& stem = stave.GetStem(k);
        // Only heads ending at most half a staff height left of the rest are trimmed: with a = 20
        // and the rest's left edge at 300, right edges from 280 to 299.
        if (stem.notesRect.right < rest->rect.left - a) break;
        if (stem.notesRect.right < rest->rect.left) {
          // The next rest on this staff starts here, which holds only if the rests also run from
          // right to left.
          if (first) position = k;
          first = false;
          stem.TrimDotsByRect(rest->rect);
        }
      }
    }
  } catch (const CLocExc&) {
    // The pass ends.
  }
}

void DropAccidentalKeySignatures(CPageLocalizer& loc) {
  try {
    int current = -1, position = 0;
    const int staves = loc.CountStaves();
    for (int i = 0; i < loc.keySignatureList.GetCount();) {
      const SymbolItem& item = *loc.keySignatureList.GetItem(i);
      if (item.stave < 0 || item.stave >= staves) {
        ++i;
        continue;
      }
      if (item.stave != current) {
        current = item.stave;
        position = 0;
      }
      CLocStave& stave = *loc.GetStave(current);
      bool accidental = false, first = true;
      for (int k = position; k < stave.StemCount(); ++k) {
        CLocStem& stem = stave.GetStem(k);
        // Only stems that straddle the signature's right edge are asked: with that edge at 300, a
        // stem from 290 to 330 is tested, one from 310 on is skipped and one ending before 300
        // stops the walk.
        if (stem.extent.right < item.rect.right) break;
        if (stem.extent.left >= item.rect.right) continue;
        if (first) position = k;
        first = false;
        int out = 0;
        if (stem.DropAccidentalsInRect(item.rect, &out) && out == 1) {
          accidental = true;
          break;
        }
      }
      if (accidental)
        loc.keySignatureList.RemoveItem(i);  // it was a note's accidental; the same index again
      else
        ++i;
    }
  } catch (const CLocExc&) {
    // The pass ends.
  }
}

// Compares stem a with the later stems that overlap it sideways, and where two mark rectangles
// meet the nearer stem keeps the bit. Stem a stops at its first loss, having nothing left to
// defend, but after a win goes on to the next. Earlier stems need no look, as CheckStemMarks calls
// this for each stem in turn.
int SettleMarkClaims(CPageLocalizer& loc, int s, int a, int bit, int slot) {
  CLocStave& stave = *loc.GetStave(s);
  CLocStem& A = stave.GetStem(a);
  if (!(A.marks & bit)) return 0;
  for (int p = a + 1; p < stave.StemCount(); ++p) {
    CLocStem& P = stave.GetStem(p);
    if (P.extent.right <= A.extent.left || A.extent.right <= P.extent.left) break;
    if (!(P.marks & bit) || !scMeets(A.markRects[slot], P.markRects[slot])) continue;
    if (scDistance(P, slot) < scDistance(A, slot)) {
      A.marks &= ~bit;
      break;
    }
    P.marks &= ~bit;  // on equal distances the first stem keeps the mark
  }
  return 0;
}

int CheckStemMarks(CPageLocalizer& loc, int recognitionFlags) {
  const bool text = (recognitionFlags & kRecognizeTextOption) != 0;
  // Each pair is a mark bit and its slot, the bit being 1 << slot.
  static constexpr int kPairs[][2] = {{16, 4},  {32, 5},  {1, 0},   {2, 1},    {4, 2},     {8, 3},
                                      {64, 6},  {128, 7}, {256, 8}, {512, 9}, {1024, 10}, {2048, 11}};
  for (int s = 0; s < loc.CountStaves(); ++s) {
    CLocStave& stave = *loc.GetStave(s);
    for (int i = 0; i < stave.StemCount(); ++i) {
      CLocStem& stem = stave.GetStem(i);
      if (stem.marks == 0) continue;
      auto giveUp = [&](int slot, auto&& hit) {
        if (!(stem.marks & (1 << slot))) return;
        // A copy, because the finders take a pointer they could write through, and later passes
        // still need the stem's own rectangle.
        RECT r = stem.markRects[slot];
        if (hit(r)) stem.marks &= ~(1 << slot);
      };
      giveUp(1, [&](RECT& r) { return loc.FindLeftoverRect(&r) || loc.FindBeamRect(&r) || scWord(loc, r, text); });
      giveUp(2, [&](RECT& r) { return loc.FindLeftoverRect(&r); });
      giveUp(0, [&](RECT& r) { return loc.FindRestRect(&r) || scWord(loc, r, text); });
      giveUp(6, [&](RECT& r) { return scWord(loc, r, text); });
      // Slots 0, 1, 2 and 6 were tested first, so a mark this stem has just given up cannot take
      // one from a later stem.
      for (const auto& pair : kPairs) SettleMarkClaims(loc, s, i, pair[0], pair[1]);
      giveUp(7, [&](RECT& r) { return loc.FindRestRect(&r) || loc.HitsMarkList(&r) || scWord(loc, r, text); });
    }
  }
  return 1;
}

int ClaimsBelow(CPageLocalizer& loc, const RECT& rect, int bit, int slot, int j, CLocStem& q) {
  CLocStave& stave = *loc.GetStave(j);
  const int w = stave.params.Wo();
  const int rc = (rect.left + rect.right) / 2, rv = (rect.top + rect.bottom) / 2;
  for (int k = 0; k < stave.StemCount(); ++k) {
    CLocStem& r = stave.GetStem(k);
    if (std::abs((r.extent.left + r.extent.right) / 2 - rc) >= w || !(r.marks & bit)) continue;
    const RECT& mark = r.markRects[slot];
    if (scMeets(rect, mark)) {
      const int dq = std::abs((q.extent.top + q.extent.bottom) / 2 - rv);
      const int dr = std::abs((r.extent.top + r.extent.bottom) / 2 - (mark.top + mark.bottom) / 2);
      // Distances run from centre to centre, and a tie goes to the lower stem: with q centred at
      // 130, both marks at 190 and r at 250, both are 60 and q loses.
      if (dq >= dr) return 1;  // q gives the mark up
      r.marks &= ~bit;
    }
    if (rc > (mark.left + mark.right) / 2 + 2 * w) break;
  }
  return 0;
}

int ResolveMarksBetweenStaves(CPageLocalizer& loc) {
  const int staves = loc.CountStaves();
  for (int i = 0; i + 1 < staves; ++i) {
    CLocStave& stave = *loc.GetStave(i);
    for (int k = 0; k < stave.StemCount(); ++k) {
      CLocStem& q = stave.GetStem(k);
      if (q.marks == 0) continue;
      // Ink between two staves can be read as a mark below the upper stem and above the lower one,
      // so slot 5 is held against slot 4 of the next staff, and slot 7 against slot 0.
      if ((q.marks & 0x20) && ClaimsBelow(loc, q.markRects[5], 16, 4, i + 1, q)) q.marks &= ~0x20;
      if ((q.marks & 0x80) && ClaimsBelow(loc, q.markRects[7], 1, 0, i + 1, q)) q.marks &= ~0x80;
    }
  }
  return 1;
}

void CheckStemClaims(CPageLocalizer& loc, int recognitionFlags) {
  DropDotsAtRests(loc);
  DropAccidentalKeySignatures(loc);
  // The marks within each staff are settled before the staves are compared, so that only surviving
  // marks compete across the gap. Unlike the two passes above, these two catch nothing, and a
  // CLocExc from them reaches the caller.
  CheckStemMarks(loc, recognitionFlags);
  ResolveMarksBetweenStaves(loc);
}
