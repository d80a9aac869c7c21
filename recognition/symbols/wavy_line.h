// The wavy vertical line test: whether the ink of a tall rectangle is a line whose two edges wave
// regularly from side to side (an arpeggio piece), not a straight stroke.
#pragma once

#include <cstdint>

#include <vector>

#include "platform/win_types.h"
#include "recognition/page/barline_services.h"

struct RecognitionPage;

// On true the rectangle becomes the line's band (left, first row, right, last row). The buffer holds
// at least `capacity` 16-bit values; `period` is the expected wave length in pixels.
bool IsWavyVerticalLine(const RecognitionPage& page, RECT& rect, int16_t* buffer, int capacity, int period);
// The ink run of the row found from xFrom + (xTo - xFrom) / 4 when it lies within [xFrom, xTo]:
// its start and end in xFrom and xTo; -1 in both otherwise.
void RowRunBetween(const RecognitionPage& page, int& xFrom, int& xTo, int row);

// The test the barline finding asks of a candidate: the same on the rectangle, with a profile
// buffer of its own (each recognition session has its test) and the rectangle's height / 5 as the
// expected period.
class WavyLineBarlineTest final : public WavyBarlineTest {
 public:
  int IsWavyBarlineCandidate(const RecognitionPage& page, const ShortRect& r) override;

 private:
  std::vector<int16_t> buffer_;
};
