// The span of measures that holds a measure on one staff line: a measure, or a run of measures
// under one multi-measure rest.
#pragma once

#include "score/engine/system_locator.h"

class CMeasureLocator : public CSystemLocator {
 public:
  using CSystemLocator::CSystemLocator;

  // From the system given (-1 keeps a value), on the staff with the identifier: the span that
  // holds the measure. Returns the measure, -1 when no span holds it.
  int Locate(int measure, int part, int page, int system, int staffId);
  // Measures from the located one to the end of its span; 1 when that is out of range.
  int GetMeasuresLeft() const;

  int staff = -1;
  int first = -1;        // first measure of the span
  int count = 0;         // measures in the span
  int openOffset = -1;   // barline that opens the span
  int closeOffset = -1;  // record that closes it
};
