// The grouping walk of the Beam Notes command: which stems of a staff are beamed together, up to
// each barline, with normal and grace notes kept apart.
#pragma once

#include <vector>

// The record operations of beaming, done by the engine on the staff's records. StartBeam and
// ExtendBeam return the offset shift of the records after the stem (inserted beam records).
class BeamEditor {
 public:
  static constexpr int kMaskStart = 240, kMaskEnd = 15, kMaskBoth = 255;

  virtual ~BeamEditor() = default;
  virtual int StartBeam(int stemOffset, int mask, int direction) = 0;
  virtual int ExtendBeam(int stemOffset, int mask, int direction) = 0;
  virtual bool IsBeamLinked(int stemOffset, int mask, int direction) = 0;
  // Byte 31 of the stem.
  virtual void SetGroupMark(int stemOffset, int mark) = 0;
};

// One record of the staff as the walk sees it.
struct BeamWalkItem {
  enum Kind { kStem, kBarline, kOther };
  Kind kind = kOther;
  int offset = 0;
  bool selected = false;      // record flags bit 0
  bool grace = false;         // a stem of a grace column
  int durationCode = 0;       // stems
  bool rightOfHeads = false;  // stem byte 18 bit 3
};

// 1-6 beams for duration codes 5-10, else 0.
int GetBeamCount(int durationCode);

// Walks the staff's records in order and beams the stems that take part (selected ones, or all
// with allStems). Returns the number of beam operations (finished groups).
int AutoBeamWalk(std::vector<BeamWalkItem> items, bool allStems, BeamEditor& editor);
