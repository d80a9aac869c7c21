// What the barline finding gives the systems pass, the end-line test, and asks of the symbol
// passes, the wavy-line test.
#pragma once

#include "recognition/page/recognition_page.h"

struct StaffRecord;

// The end-line test of the systems pass, on the page's own profiles: is the stroke in the window
// at the staff's right end a barline of the staff? 1 accepts, 0 or below rejects.
int IsEndLinePiece(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& window, int level);

// The wavy-line test of the symbol passes, asked about gap pieces: 1 wavy, 0 not. The page's
// session lends it (RecognitionPage::wavyTest); a page without one answers "not wavy".
class WavyBarlineTest {
 public:
  virtual ~WavyBarlineTest() = default;
  virtual int IsWavyBarlineCandidate(const RecognitionPage& page, const ShortRect& r) = 0;
};
int IsWavyBarlineCandidate(const RecognitionPage& page, const ShortRect& r);
