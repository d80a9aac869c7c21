// The services of the barline finding: the end-line test it gives the systems pass, and the
// wavy-line test it asks of the symbol passes.
#pragma once

#include "recognition/page/end_line_piece_test.h"
#include "recognition/page/recognition_page.h"

// The end-line test of the systems pass, on the page's own profiles.
class BarlineEndLineTest final : public EndLinePieceTest {
 public:
  int IsEndLinePiece(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& window,
                     int level) override;
};
EndLinePieceTest& TheBarlineEndLineTest();

// The wavy-line test of the symbol passes, asked about gap pieces: 1 wavy, 0 not. The page's
// session lends it (RecognitionPage::wavyTest); a page without one answers "not wavy".
class WavyBarlineTest {
 public:
  virtual ~WavyBarlineTest() = default;
  virtual int IsWavyBarlineCandidate(const RecognitionPage& page, const ShortRect& r) = 0;
};
int IsWavyBarlineCandidate(const RecognitionPage& page, const ShortRect& r);
