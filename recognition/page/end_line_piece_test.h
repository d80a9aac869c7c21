// The barline test of a stroke at a staff's right end, which the systems pass asks. It belongs to
// the barline detection, which installs it; the default rejects every piece.
#pragma once

struct RecognitionPage;
struct StaffRecord;
struct ShortRect;

class EndLinePieceTest {
 public:
  virtual ~EndLinePieceTest() = default;
  // 1 accepts, 0 or below rejects.
  virtual int IsEndLinePiece(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& window,
                             int level) = 0;
};
// Installs a test (nullptr restores the default); returns the one it replaces.
EndLinePieceTest* SetEndLinePieceTest(EndLinePieceTest* test);
int IsEndLinePiece(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& window, int level);
