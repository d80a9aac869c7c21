/*
 * Keeps the stem records and the stave's stem table consistent while heads and stems are added,
 * moved and removed. A stem's heads fill its note slots without gaps, and a separate index list
 * gives their staff order, so removals must mend both. The rectangles are derived from the heads
 * and marks and need UpdateExtent after a change. The stave's stems are also gapless, so an
 * insertion or removal shifts records and changes what a held reference shows.
 */
#include "recognition/symbols/loc_stem.h"

#include <algorithm>

#include "recognition/symbols/loc_exc.h"

// The constructor relies on this for the fields without initialisers, so a new field must be set
// here too.
void CLocStem::Reset() {
  state = moved = 0;
  stem = extent = RECT{};
  direction = 0;
  beamStacks[0] = beamStacks[1] = CBeamStack{};
  beamLinks[0].Reset();
  beamLinks[1].Reset();
  for (CHeadTrial& t : trials) t = CHeadTrial{};
  trialCount = 0;
  for (CLocNote& n : notes) n.Reset();
  std::fill(std::begin(ordered), std::end(ordered), -1);
  noteCount = 0;
  notesRect = headsRect = RECT{};
  flagSearch = 1;
  wholeNote = 0;
  leftHeads = rightHeads = 0;
  ledgerCount = 0;
  ledgerRect = RECT{};
  dotCount = dotsRight = 0;
  for (RECT& r : markRects) r = RECT{};
  marks = 0;
  flagCount = 0;
  flagRect = RECT{};
  sideCount = sideFlag = 0;
  sideRect = RECT{};
  written = 0;
}

CLocNote& CLocStem::GetNote(int i) {
  if (i < 0 || i >= kMaxNotes) throw CLocExc_BadNumNote(i);
  return notes[i];
}

// The heads' union becomes the stem rectangle as well. The index list and side counts stay as they
// were until SortNotes rebuilds them.
void CLocStem::AddNote(int position, const RECT& rect) {
  if (noteCount < 0 || noteCount >= kMaxNotes) throw CLocExc_NoEmptyNote();
  CLocNote& n = notes[noteCount];
  n.Reset();
  n.used = 1;
  n.rect = rect;
  n.position = position;
  if (noteCount == 0) extent = rect;
  else UnionRect(&extent, extent, rect);
  ++noteCount;
  wholeNote = 1;
  state = 1;
  notesRect = extent;
  stem = extent;
}

void CLocStem::RemoveNote(int i) {
  if (i < 0 || i >= noteCount) throw CLocExc_BadNumNote(i);
  // Drop its ordered entry and re-point the entries of the slots that move down.
  int k = 0;
  // Removing slot 0 from the order 2, 0, 1 leaves 1, 0. Entries of -1 pass through unchanged.
  for (int j = 0; j < kMaxNotes; ++j) {
    const int slot = ordered[j];
    if (slot == i) continue;
    ordered[k++] = slot > i ? slot - 1 : slot;
  }
  while (k < kMaxNotes) ordered[k++] = -1;
  // The side is read before the shift below overwrites this slot.
  if (notes[i].leftSide) --leftHeads;
  else --rightHeads;
  for (int j = i; j + 1 < noteCount; ++j) notes[j] = notes[j + 1];
  --noteCount;
  notes[noteCount].Reset();
}

void CLocStem::RemoveNotesOfKind(int filled) {
  // The argument is the kind to keep: 1 drops the open heads, any other value the filled ones.
  const int drop = filled == 1 ? 0 : 1;
  bool removed = false;
  // Going downwards, a removal shifts only slots already checked.
  for (int i = noteCount - 1; i >= 0; --i) {
    if (notes[i].kind == drop) {
      RemoveNote(i);
      removed = true;
    }
  }
  if (removed) UpdateExtent(true);
}

void CLocStem::SortNotes() {
  leftHeads = rightHeads = 0;
  int n = 0;
  for (int i = 0; i < noteCount; ++i) {
    ordered[n++] = i;
    if (notes[i].leftSide) ++leftHeads;
    else ++rightHeads;
  }
  // Larger position first; on equal positions the right-side head first.
  std::stable_sort(ordered, ordered + n, [this](int a, int b) {
    // The notes stay in their slots. With slot 0 left at position 3, slot 1 at 7 and slot 2 right
    // at 3, the order is 1, 2, 0.
    if (notes[a].position != notes[b].position) return notes[a].position > notes[b].position;
    return notes[a].leftSide < notes[b].leftSide;
  });
  std::fill(ordered + n, ordered + kMaxNotes, -1);
}

void CLocStem::UpdateNotesRect() {
  notesRect = RECT{};
  for (int i = 0; i < noteCount; ++i) UnionRect(&notesRect, notesRect, notes[i].rect);
  headsRect = notesRect;
  for (int i = 0; i < noteCount; ++i)
    if (notes[i].accidental != -1) UnionRect(&headsRect, headsRect, notes[i].accidentalRect);
  UnionRect(&extent, extent, headsRect);
}

void CLocStem::UpdateExtent(bool withNotes) {
  if (withNotes && noteCount > 0) UpdateNotesRect();
  // Starts afresh from the stem, so the extent can shrink; UpdateNotesRect alone only widens it.
  UnionRect(&extent, stem, headsRect);
  if (dotCount > 0) extent.right = std::max(extent.right, dotsRight);
  UnionRect(&extent, extent, markRects[0]);
  if (flagCount > 0) UnionRect(&extent, extent, flagRect);
  if (sideCount > 0) UnionRect(&extent, extent, sideRect);
}

const CBeamLink& CLocStem::GetBeamLink(int end) const {
  if ((end != 0 && end != 1) || !beamLinks[end].found) throw CLocExc_NotRecognizedBeam();
  return beamLinks[end];
}

CLocStem& CLocStave::GetStem(int n) {
  if (n < 0 || n >= kStemSlots) throw CLocExc_BadNumStem(n);
  return Slot(n);
}

CLocStem& CLocStave::AppendStem() {
  // A count of 254 still passes and becomes 255, so the last slot never holds a counted stem.
  if (count_ < 0 || count_ > kStemSlots - 2) throw CLocExc_NoEmptyStem();
  return Slot(count_++);
}

void CLocStave::InsertStemAt(int n, const CLocStem& stem) {
  if (n < 0 || n > std::min(count_, kStemSlots - 1)) throw CLocExc_BadNumStem(n);
  if (count_ < 0 || count_ > kStemSlots - 2) throw CLocExc_NoEmptyStem();
  const CLocStem copy = stem;  // the stem may be a slot of this table
  // The slot past the last stem may still be raw storage; Slot constructs it before the shift
  // assigns to it.
  Slot(count_);
  for (int i = count_; i > n; --i) SlotAt(i) = SlotAt(i - 1);
  SlotAt(n) = copy;
  ++count_;
}

void CLocStave::InsertStemSorted(CLocStem& stem) {
  if (count_ < 0 || count_ > kStemSlots - 2) throw CLocExc_NoEmptyStem();
  stem.moved = 1;
  const CLocStem copy = stem;
  Slot(count_);
  int i = count_;
  // Stems run from right to left, and the table must already be in that order. The strict
  // comparison puts a new stem after equal ones: 60 into 90, 60, 30 lands in slot 2.
  while (i > 0 && SlotAt(i - 1).stem.left < copy.stem.left) {
    SlotAt(i) = SlotAt(i - 1);
    --i;
  }
  SlotAt(i) = copy;
  ++count_;
}

void CLocStave::RemoveStem(int n) {
  if (n < 0 || n >= count_) throw CLocExc_BadNumStem(n);
  for (int i = n; i + 1 < count_; ++i) SlotAt(i) = SlotAt(i + 1);
  --count_;
  // AppendStem hands out this slot again without clearing it.
  SlotAt(count_).Reset();
}

void CLocStave::ResetStems() {
  count_ = 0;
  params.Reset();
  // Makes Slot construct each slot anew on its next use, which clears the old stems.
  ready_ = 0;
}
