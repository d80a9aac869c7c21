/*
 * Holds table lookups and arithmetic for lengths, paper sizes and key signatures, plus helpers
 * that rearrange or copy memory blocks. The lookups answer 0 for arguments outside their tables.
 * The block helpers do not free the block they are given, so ownership stays with the caller.
 */
#include "score/model/score_units.h"

#include <algorithm>
#include <cstring>

#include "score/model/block_cursor.h"
#include "score/model/record_search.h"
#include "score/model/staff_stream.h"

namespace {
struct Paper {
  double width, height;
};
constexpr Paper kPapers[] = {{8.5, 11.0}, {8.284, 11.716}, {8.5, 14.0}, {8.5, 11.0}};

// Indexed by clef row, then 0 for sharps or 1 for flats, then the accidental's ordinal less one.
constexpr int kKeySteps[5][2][7] = {
    {{136, 133, 137, 134, 131, 135, 132}, {132, 135, 131, 134, 130, 133, 129}},
    {{134, 131, 135, 132, 129, 133, 130}, {130, 133, 129, 132, 128, 131, 127}},
    {{133, 130, 134, 131, 135, 132, 136}, {129, 132, 128, 131, 134, 137, 133}},
    {{135, 132, 136, 133, 137, 134, 131}, {131, 134, 130, 133, 129, 132, 128}},
    {{130, 134, 131, 135, 132, 136, 133}, {133, 136, 132, 135, 131, 134, 130}},
};
// Key-signature row of clef indexes 1..10.
constexpr int kClefRow[11] = {-1, 0, 1, 2, 3, 4, 0, 0, 1, 1, 0};

const Paper* PaperAt(int paper) { return paper >= 1 && paper <= 4 ? &kPapers[paper - 1] : nullptr; }
}  // namespace

double ConvertLength(double length, int from, int to, int resolution) {
  // Equal units return first, so even an unknown unit passes its length through unchanged.
  if (from == to) return length;
  if (from < kUnitPixels || from > kUnitMetres || to < kUnitPixels || to > kUnitMetres) return 0.0;
  // Each pair gets its own number from 0 to 8: pixels to inches is 1, inches to pixels 3, metres
  // to inches 7.
  switch (from * 3 + to) {
    case kUnitPixels * 3 + kUnitInches:
    // The resolution counts pixels per target unit, so for metres it must be given per metre, not
    // per inch. It must not be zero here.
    case kUnitPixels * 3 + kUnitMetres: return length / resolution;
    case kUnitInches * 3 + kUnitPixels:
    case kUnitMetres * 3 + kUnitPixels: return length * resolution;
    case kUnitInches * 3 + kUnitMetres: return length * 0.0254;
    case kUnitMetres * 3 + kUnitInches: return length * 39.37007874015748;
    default: return 0.0;
  }
}

double GetPaperWidthInches(int paper) { return PaperAt(paper) ? PaperAt(paper)->width : 0.0; }
double GetPaperHeightInches(int paper) { return PaperAt(paper) ? PaperAt(paper)->height : 0.0; }
int GetPaperWidthPixels(int paper, int resolution) {
  // The fraction is cut off, not rounded: paper 2 at 300 gives 2485 from 2485.2.
  return static_cast<int>(GetPaperWidthInches(paper) * resolution);
}
int GetPaperHeightPixels(int paper, int resolution) {
  return static_cast<int>(GetPaperHeightInches(paper) * resolution);
}

int GetKeySignatureStep(int clef, int accidental) {
  if (clef < 1 || clef > 10 || accidental == 0 || accidental < -7 || accidental > 7) return 0;
  // Clef 6 with -2 uses row 0, the flats, entry 1, which is 135.
  return accidental > 0 ? kKeySteps[kClefRow[clef]][0][accidental - 1] : kKeySteps[kClefRow[clef]][1][-accidental - 1];
}

int MoveBlockTail(HMEM block, size_t oldSize, size_t newSize, size_t tailLength) {
  if (newSize <= oldSize) return 0;
  MemLockGuard lock(block);
  // The block must already have been enlarged; this function only moves bytes within it.
  if (!lock || MemSize(block) < newSize) return 0;
  tailLength = std::min(tailLength, oldSize);
  uint8_t* p = lock.data();
  // Source and target may overlap, hence memmove. Growing from 100 to 120 with a tail of 30 moves
  // bytes 70..99 to 90..119, then zeroes 70..89.
  std::memmove(p + newSize - tailLength, p + oldSize - tailLength, tailLength);
  // Zero what the tail left behind, outside its new place.
  const size_t from = oldSize - tailLength, to = std::min(oldSize, newSize - tailLength);
  if (to > from) std::memset(p + from, 0, to - from);
  return 1;
}

HMEM ResizeGlobalCopy(HMEM block, size_t newSize, unsigned flags) {
  const size_t oldSize = MemSize(block);
  // The caller must compare handles before freeing the old block, because an unchanged size
  // returns that very handle.
  if (newSize == oldSize && MemIsValid(block)) return block;
  MemLockGuard from(block);
  if (!from) return 0;
  const HMEM copy = MemAlloc(flags | MEM_ZEROINIT, newSize);
  if (!copy) return 0;
  MemLockGuard to(copy);
  if (!to) {
    MemFree(copy);
    return 0;
  }
  // When the copy is larger, the bytes past the old size stay zero from the allocation.
  std::memcpy(to.data(), from.data(), std::min(oldSize, newSize));
  return copy;
}

unsigned char* StreamOpenGapAtX(ScoreHeader* header, int row, int x, int n) {
  if (CursorGetDepth(header, row) < kDepthStaff) return nullptr;
  // The seek places the row where the gap is to open; if it fails, the stream is left without a
  // gap.
  if (!CursorSeekX(header, row, x)) return nullptr;
  return StreamOpenGap(header, row, n);
}
