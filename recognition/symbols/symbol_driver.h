// The symbol passes of one page after its staves, systems and barlines are known: fretboards,
// start signs, the region driver between the staves, the bar scans of every staff, the page
// localizer's passes and the output into the score, then the measures renumbered and the page's
// text placed.
#pragma once

#include <cstddef>
#include <vector>

#include "recognition/symbols/clefs.h"
#include "recognition/symbols/time_signature_search.h"

struct PageJobRecord;
struct RecognitionPage;
struct ScoreHeader;
struct TrBufTable;

struct StartSignsResult {
  std::vector<StartClefResult> clefs;
  std::vector<int> changes, keys, times;
  std::vector<TimeVote> votes;  // per system
};

// The clef at every staff start, the key after it, the time signatures of every system (voted
// on) and the clef changes inside the staves, entered into the localizer's lists. `positions`
// holds staff count + 1 records.
void RecognizeStartSigns(const RecognitionPage& page, ScoreHeader* header, int row, const TrBufTable& buffers,
                         StavePositions* positions, StartSignsResult* result);

// Places the page's recognised words into the score as text records. The null service places
// nothing.
class RecognizedTextPlacement {
 public:
  virtual ~RecognizedTextPlacement() = default;
  virtual void PlaceRecognizedText(ScoreHeader* /*header*/, int /*row*/, const RecognitionPage& /*page*/) {}
};
RecognizedTextPlacement* SetRecognizedTextPlacement(RecognizedTextPlacement* placement);

// Runs every symbol pass of the page on the score page that cursor row 0 stands on; the page
// job's page image is wiped by the head search and its head width set. 1 when every pass ran, 0
// after an allocation failure (with its message) or a cancel. The page localizer is emptied and
// the driver's buffers freed on every path.
int RecognizeSymbols(ScoreHeader* header, RecognitionPage& page, PageJobRecord* job);

// Test hook: the allocator of the driver's sign table (which 0) and work buffers (which 1); null
// is operator new. Returns the previous one.
using SymbolDriverAllocator = void* (*)(std::size_t bytes, int which);
SymbolDriverAllocator SetSymbolDriverAllocator(SymbolDriverAllocator allocator);
