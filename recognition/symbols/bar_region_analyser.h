// The bar-region analyser: the thin vertical strokes, longer than a line spacing, in the bars of a
// stave, kept in one list ordered by falling left edge, then falling top; they become the stave's
// stem candidates.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "recognition/symbols/bar_regions.h"

class CSymbolList;
class CPageLocalizer;

class CBarRegionAnalyser {
 public:
  static constexpr int kMaxFound = 1000;

  CBarRegionAnalyser() = default;
  void Reset();
  // A different stave empties the list.
  void SetStave(int stave);
  // One bar: the strokes of its three regions join the list; 1.
  int Run(const StaffContext& context, const TrBufTable& buffers, const BarRegions& regions);
  // Drops each rectangle that its next neighbour contains (or that contains it); 1.
  int RemoveContained();
  // The list as the stave set-up takes it: a 16-bit count, then left, top, right, bottom each.
  const int16_t* Candidates(int* words);

  int Stave() const { return stave_; }
  int FoundCount() const { return foundCount_; }
  const ShortRect& Found(int i) const { return found_[i]; }
  // The areas a stroke may not enter (the fretboard diagrams) and the localizer whose mark lists
  // are asked too; the driver sets them before each run.
  void SetKnownAreas(const CSymbolList* leftovers, const CPageLocalizer* localizer) {
    leftovers_ = leftovers;
    localizer_ = localizer;
  }
  // The last step of a run; exposed for the tests. False when the list is full.
  bool AddFound(const ShortRect& r);

 private:
  struct Extent {
    bool stroke;
    int top, bottom;
  };
  void Analyse(const ShortRect& region);
  int FindRise(int f, int width) const;
  Extent VerticalExtent(int x, int y) const;
  bool CheckStroke(ShortRect& r);
  bool ExtendAcrossColumns(ShortRect& r) const;
  bool MeasureStrokeWidth(ShortRect& r) const;
  bool BelongsToStaff(const ShortRect& r) const;
  bool ClipAgainstKnownAreas(ShortRect& r) const;
  bool TryMerge(int i, const ShortRect& r);
  void InsertAt(int i, const ShortRect& r);
  void RemoveAt(int i);

  const CSymbolList* leftovers_ = nullptr;
  const CPageLocalizer* localizer_ = nullptr;
  int16_t stave_ = 0;
  int16_t riseWindow_ = 1;
  int16_t riseThreshold_ = 0;
  int16_t gapBridge_ = 0;
  int16_t columnSpread_ = 2;
  int16_t maxStrokeWidth_ = 6;
  int16_t* columnProfile_ = nullptr;
  int16_t* widthProfile_ = nullptr;
  int32_t bufferLength_ = 0;
  const RecognitionPage* page_ = nullptr;
  const StaffRecord* previous_ = nullptr;
  const StaffRecord* current_ = nullptr;
  const StaffRecord* next_ = nullptr;
  const ShortRect* regions_[3] = {};
  int16_t foundCount_ = 0;
  ShortRect found_[kMaxFound];
  int16_t candidates_[1 + 4 * kMaxFound];
};
