// Rectangles and strokes of the page as the text placement reads them (page pixels, right and
// bottom one past the last pixel).
#pragma once

#include <utility>
#include <vector>

#include "platform/win_types.h"

struct RecognitionPage;
class CTextRecognizer;

// Whether two rectangles share at least one pixel.
inline bool RectsMeet(const RECT& a, const RECT& b) {
  RECT common;
  return IntersectRect(&common, a, b);
}

// The longest ink run of the rectangle followed to both ends over neighbouring rows, bridging no
// gap; (0, 0) for both points when the rectangle holds no ink.
void TraceHorizontalRun(const RecognitionPage& page, const RECT& r, POINT* left, POINT* right);

// The ink of every column of the rectangle, left to right.
std::vector<int> InkColumns(const RecognitionPage& page, const RECT& r);

// The x ranges of a window that no word of the recognizer covers, left to right: the words are
// no strokes of the music, but they stand on the page as read.
std::vector<std::pair<int, int>> SpansBesideWords(const RECT& window, const CTextRecognizer& words);
