// The recognition of one page image into a new page of the score: the page set-up (run-length
// page, staves, barlines), the systems of the score page, the page assembly and the symbol passes.
#pragma once

#include <cstdint>

struct BilevelPageImage;
struct PageJobRecord;
struct RecognitionPage;
struct ScoreHeader;
struct ScoreStore;
class RecognitionContext;

// The page set-up from a page image: page values, the padding bits of every row set to
// background, run-length page, staff list, staves and barlines. The barline detection's result, 0
// without an image or when a buffer failed (with its message).
int BuildRunLengthPage(RecognitionPage& page, const BilevelPageImage& image);

// Recognises the job's page image into a new page after the current one of the current part
// (cursor row 0) in the session given: 1 when recognised; 0 on a failure, a cancel or a skew
// refusal (the skew then in the job), the added page left for the caller to remove. Every page
// buffer is freed, the session's localizer emptied and its text recognizer ended on every path.
int RecognizePage(RecognitionContext& context, ScoreStore* store, ScoreHeader* header, PageJobRecord* job);
