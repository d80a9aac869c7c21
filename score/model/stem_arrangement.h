// The stems of a chord column set side by side: heads of different voices neither collide nor
// stand needlessly apart, and unison heads that two voices share are drawn once.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "score/model/record_cursor_kinds.h"

struct StemArrangeEntry {
  int offset = -1;  // the stem's record offset (cursors are not copied)
  uint8_t* stem = nullptr;
  int headWidth = 0;
  std::vector<int32_t> side0, side1;  // steps in the order the notes follow the stem
  int32_t minStep = INT_MAX, maxStep = INT_MIN;
  int32_t min0 = INT_MAX, max0 = INT_MIN;
  int32_t min1 = INT_MAX, max1 = INT_MIN;

  void Init(CStemCursor& stemCursor, int width);
  bool HasNotes() const { return !side0.empty() || !side1.empty(); }
  bool Side0Only() const { return !side0.empty() && side1.empty(); }
  bool Side1Only() const { return side0.empty() && !side1.empty(); }
  bool TwoSided() const { return !side0.empty() && !side1.empty(); }
  int HeadShift(int x) const;
};

class CStemArrangement {
 public:
  // Over the column of the chord cursor; the options word's Overlap Notes bit is read now.
  CStemArrangement(CChordCursor* chord, int mode, int referenceStep);

  void AddStem(CStemCursor& stem);
  void PlaceAll();
  int PlaceAgainst(int i, int j) const;
  bool ExtentsOverlap(int i, int j) const;
  bool SameHeadClass(int i, int j) const;
  bool SharesHeads(int x, int y) const;
  int SideOffset(int i, int j) const;

  int EntryCount() const { return static_cast<int>(entries_.size()); }

 private:
  CChordCursor* chord_;
  bool grace_ = false;
  int mode_, referenceStep_;
  bool overlapNotes_ = false;
  int thickness_ = 1;
  std::vector<StemArrangeEntry> entries_;
};
