// Fusion of broken characters and splitting of touching ones: the hypotheses the word search tries
// at one position of a word, cached per word by their place on the line.
#pragma once

#include <cstdint>

#include "ocr/shape_list.h"

namespace ocr {

struct SplitCandidate {
  ShapeList* pieces = nullptr;  // left to right, page coordinates
  int32_t cut = 0;              // pixels cut (last chance: black pixels of the column)
  int32_t column = 0;           // relative to the shape's box
};
constexpr int32_t kMaxSplitCandidates = 20;
constexpr int32_t kWordCacheSize = 100;

// The hypotheses tried on the word being read, by the place of their shapes on the line.
struct FusionEntry {
  int32_t minX, maxX;
  bool accepted;
  ShapeRecord* fused;  // one reference held by the cache
};
struct FusionCache {
  int32_t count = 0;
  FusionEntry entries[kWordCacheSize];
};
struct SplitEntry {
  int32_t minX, maxX;
  int32_t count;
  ShapeList* hypotheses[kMaxSplitCandidates];
};
struct SplitCache {
  int32_t count = 0;
  SplitEntry entries[kWordCacheSize];
};
struct WordCaches {
  FusionCache pairs, triples;
  SplitCache splits;
};

// New word with shapes k and k+1 (k..k+2) replaced by their fusion, or nullptr.
ShapeList* TestFusion2(const ShapeList* word, int32_t k, int32_t interspace, int32_t meanHeight, int32_t fixedPitch,
                       int caseClass);
ShapeList* TestFusion3(const ShapeList* word, int32_t k, int32_t interspace, int32_t meanHeight, int32_t fixedPitch,
                       int caseClass);
// The number of split hypotheses kept for shape k (0 when none) and the cache entry holding them.
int32_t ComputeSplitValues(const ShapeList* word, int32_t k, int32_t interspace, int32_t meanHeight,
                           int32_t fixedPitch, int caseClass, int32_t* cacheIndex);
// New word with shape k replaced by the pieces of hypothesis h of the cache entry; nullptr on failure.
ShapeList* GenereSplit(int32_t cacheIndex, const ShapeList* word, int32_t k, int32_t h);
// Candidates found by cutting links of at most r pixels; returns their number.
int32_t FindSplit(int32_t interspace, ShapeRecord* shape, int32_t r, int32_t fixedPitch, SplitCandidate* out);
// Candidates at light columns, skipping the excluded columns (relative, count entries).
int32_t LastChanceSplit(int32_t interspace, ShapeRecord* shape, int32_t fixedPitch, SplitCandidate* out,
                        const int32_t* excluded, int32_t excludedCount);
double SplitProbability(const ShapeList* pieces, int32_t interspace, int32_t fixedPitch);
// Empties the current reading's caches (or the given ones), releasing what they hold.
void ClearWordCaches();
void ClearWordCaches(WordCaches& caches);

}  // namespace ocr
