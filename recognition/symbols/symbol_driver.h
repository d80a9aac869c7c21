// The symbol passes of one page after its staves, systems and barlines are known: fretboards,
// start signs, the region driver between the staves, the bar scans of every staff, the page
// localizer's passes and the output into the score, then the measures renumbered and the page's
// text placed.
#pragma once

#include <cstddef>
#include <vector>

#include "recognition/symbols/bar_regions.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/clefs.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/time_signature_search.h"

struct PageJobRecord;
struct RecognitionPage;
struct ScoreHeader;
struct TrBufTable;
class CPageLocalizer;
class RecognitionContext;

struct StartSignsResult {
  std::vector<StartClefResult> clefs;
  std::vector<int> changes, keys, times;
  std::vector<TimeVote> votes;  // per system
};

// The clef at every staff start, the key after it, the time signatures of every system (voted
// on) and, with clefChanges, the clef changes inside the staves, entered into the localizer's
// lists. `positions` holds staff count + 1 records.
void RecognizeStartSigns(CPageLocalizer& loc, const RecognitionPage& page, ScoreHeader* header, int row,
                         const TrBufTable& buffers, StavePositions* positions, StartSignsResult* result,
                         bool clefChanges = true);

// The signs at the start of the staves (slice 0) and after barline b of every staff (slice b).
struct BarSigns {
  int clef[kMaxStaves + 1] = {};
  int key[kMaxStaves + 1] = {};      // low byte the count, 0x100 sharps, 0x200 flats; -n: n naturals alone
  int grouped[kMaxStaves + 1] = {};  // time value
  bool reached[kMaxStaves + 1] = {}; // the staff's bar loop came to this barline
  StavePositions signs[kMaxStaves + 1];
};

// The bar loop of every staff after the start signs (slice 0 filled): clef changes inside each
// bar, the key and time changes after each barline (the bar after it scanned first, so the search
// reads that bar's strokes), the time signatures at each barline voted on per system, and the
// barlines' right x raised past the signs after them. `slices` holds maxBars + 3 records.
void RecognizeBarSigns(CPageLocalizer& loc, RecognitionPage& page, ScoreHeader* header, int row,
                       const TrBufTable& buffers, BarSigns* slices, int maxBars);
// The largest barline count among the first staves of the page's systems.
int LargestSystemBarCount(ScoreHeader* header, int row, const RecognitionPage& page);

// Places the page's recognised words (the session's text recognizer, read with its options) into
// the score as text records. The null service places nothing.
class RecognizedTextPlacement {
 public:
  virtual ~RecognizedTextPlacement() = default;
  virtual void PlaceRecognizedText(ScoreHeader* /*header*/, int /*row*/, const RecognitionPage& /*page*/,
                                   RecognitionContext& /*session*/) {}
};
RecognizedTextPlacement* SetRecognizedTextPlacement(RecognizedTextPlacement* placement);

// Runs every symbol pass of the page in the session on the score page that cursor row 0 stands on;
// the page job's page image is wiped by the head search and its head width set. 1 when every pass
// ran, 0 after an allocation failure (with its message) or a cancel. The session's page localizer
// is emptied and the driver's buffers freed on every path.
int RecognizeSymbols(RecognitionContext& context, ScoreHeader* header, RecognitionPage& page, PageJobRecord* job);

// What a watcher of the driver collects along the passes of one page (emptied as the page starts).
struct SymbolDriverTrace {
  std::vector<RegionBox> boxes;                        // cut by the region driver before the bar scans
  std::vector<std::vector<BarRegions>> barRegions;     // per stave: the bars scanned
  std::vector<std::vector<ShortRect>> stemCandidates;  // per stave: the bar scans' strokes
  std::vector<FretboardFound> fretboards;
  int heads = 0;   // the head search's result
  int output = 0;  // the output's result, set after the output step
};

// The page as the driver holds it just before the output into the score.
struct SymbolDriverState {
  ScoreHeader* header;
  RecognitionPage& page;
  PageJobRecord* job;
  const StartSignsResult& startSigns;
  const BarSigns* slices;  // maxBars + 3 records
  int maxBars;
};

// Watches the driver (a session's observer): BeforeOutput runs once per page, just before the output
// step, and never on a page that failed or was cancelled; `trace`, when set, is filled along the
// passes.
class SymbolDriverObserver {
 public:
  virtual ~SymbolDriverObserver() = default;
  virtual void BeforeOutput(const SymbolDriverState& state) = 0;
  SymbolDriverTrace* trace = nullptr;
};

