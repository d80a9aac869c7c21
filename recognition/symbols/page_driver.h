// The recognition of one page image into a new page of the score: the page set-up (run-length
// page, staves, barlines), the systems of the score page, the page assembly and the symbol passes.
#pragma once

#include <cstdint>

struct PageJobRecord;
struct RecognitionPage;
struct ScoreHeader;
struct ScoreStore;

// Dots per inch of a page image's pixels per metre, as the image library converts; 0 for no
// resolution (the staff set-up checks the range).
int PageDpiOfPelsPerMeter(int pelsPerMeter);

// The page set-up from a packed page image (information header, colour table, bottom-up bits, a
// set bit background): page values, the padding bits of every row set to background, run-length
// page, staff list, staves and barlines. The barline detection's result, 0 when the image is
// malformed or a buffer failed (with its message).
int BuildRunLengthPage(RecognitionPage& page, uint8_t* packedImage);

// Recognises the job's page image into a new page after the current one of the current part
// (cursor row 0): 1 when recognised; 0 on a failure, a cancel or a skew refusal (the skew then in
// the job), the added page left for the caller to remove. Every page buffer is freed and the text
// recognizer ended on every path.
int RecognizePage(ScoreStore* store, ScoreHeader* header, PageJobRecord* job);
