#include "recognition/symbols/symbol_driver.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/service_slot.h"
#include "recognition/page/page_job.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/key_signatures.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

namespace {

RecognizedTextPlacement g_sdNullPlacement;
ServiceSlot<RecognizedTextPlacement> g_sdPlacement{g_sdNullPlacement};
SymbolDriverAllocator g_sdAllocator = nullptr;

void* sdAllocate(std::size_t bytes, int which) {
  return g_sdAllocator ? g_sdAllocator(bytes, which) : ::operator new(bytes, std::nothrow);
}

// The driver's blocks, freed on every way out.
struct sdBlock {
  void* p = nullptr;
  ~sdBlock() { ::operator delete(p); }
};

// An allocation failure inside a pass: the page fails.
struct sdOutOfMemory {};

// Runs one pass: a localizer exception skips it, an allocation failure ends the page.
template <class F>
void sdPass(F&& pass) {
  try {
    pass();
  } catch (const CLocExc_NoMemory&) {
    throw sdOutOfMemory{};
  } catch (const CLocExc&) {
    // The pass is skipped; the page goes on.
  } catch (const CLocLostLocalizerAllocateError&) {
    throw sdOutOfMemory{};
  } catch (const std::bad_alloc&) {
    throw sdOutOfMemory{};
  }
}

// The fretboard diagrams, once per system on its first staff.
void sdFretboards(ScoreHeader* header, const RecognitionPage& page, const TrBufTable& buffers) {
  StartFretboardList(buffers);
  int j = 0;
  for (int sys = 0; sys < CursorGetSystemCount(header, 0); ++sys) {
    if (!CursorEnterSystem(header, 0, sys)) continue;
    const int staves = CursorGetStaffCount(header, 0);
    if (CursorEnterStaff(header, 0, 0)) sdPass([&] { RecognizeSystemFretboards(header, 0, page, j, staves, buffers); });
    j += staves;
    CursorLeaveSystem(header, 0);
  }
}

}  // namespace

RecognizedTextPlacement* SetRecognizedTextPlacement(RecognizedTextPlacement* placement) {
  return g_sdPlacement.Install(placement);
}

SymbolDriverAllocator SetSymbolDriverAllocator(SymbolDriverAllocator allocator) {
  return std::exchange(g_sdAllocator, allocator);
}

void RecognizeStartSigns(const RecognitionPage& page, ScoreHeader* header, int row, const TrBufTable& buffers,
                         StavePositions* positions, StartSignsResult* r) {
  if (!page.staffList) return;
  const int staves = page.staffList->count;
  std::vector<int> clefValues(size_t(staves), 0);
  r->clefs.assign(size_t(staves), StartClefResult{});
  r->changes.assign(size_t(staves), 0);
  r->keys.assign(size_t(staves), 0);
  r->times.assign(size_t(staves), 0);
  for (int j = 0; j < staves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    ShortRect box{};
    StartClefResult& clef = r->clefs[size_t(j)];
    clefValues[size_t(j)] = RecognizeStaffStartClef(page, staff, j, buffers, box, &clef);
    if (clef.value) LocAddClef(j, box, clef.value);
    // The key from the clef's rectangle (the staff start when no clef was read, as treble).
    ShortRect area[kKeyEntries] = {};
    area[0] = box;
    positions[j].r[0] = box;
    const StaffContext context = StaffContextOf(page, j);
    const int key = FindKeySignature(1, clef.value ? clef.value : kClefValueTreble, area, context, buffers);
    r->keys[size_t(j)] = key;
    if (key) {
      LocAddKeySignature(j, key & kKeyResultFlats ? 1 : 0, key & 0xFF, area);
      for (int k = 0; k < kKeyEntries; ++k) positions[j].r[1 + k] = area[k];
    }
  }
  // The time signatures of every system, voted on.
  r->votes.assign(size_t(std::max(0, CursorGetSystemCount(header, row))), TimeVote{});
  TimeSignaturePass(header, row, page, positions, r->keys.data(), r->times.data(), buffers, r->votes.data(),
                    int(r->votes.size()));
  // Clef changes in the glyph groups after the start signs.
  for (int j = 0; j < staves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    const StavePositions& p = positions[j];
    const int from = std::max<int>(p.r[8].right, p.r[0].right) + page.unit;
    ShortRect spaces[128];
    const int n = FindGlyphSpaces(page, staff, from, buffers, spaces, 128);
    for (int k = 0; k < n; ++k) {
      int entered = 0;
      RecognizeClefChange(page, staff, j, spaces[k], buffers, nullptr, &entered);
      r->changes[size_t(j)] += entered;
    }
  }
}

int RecognizeSymbols(ScoreHeader* header, RecognitionPage& page, PageJobRecord* job) {
  struct Emptied {
    ~Emptied() { LocReset(); }
  } emptied;
  if (!header || !page.staffList || page.staffList->count <= 0) return 0;
  const int staves = std::min(page.staffList->count, kLocStaves);
  // The sign table: one record of positions per staff and one more.
  sdBlock signs;
  signs.p = sdAllocate(sizeof(StavePositions) * size_t(staves + 1), 0);
  if (!signs.p) {
    ShowRecognitionMessage("RecognizeSigns: Not enough memory.", "ERROR");
    return 0;
  }
  auto* positions = static_cast<StavePositions*>(signs.p);
  for (int j = 0; j <= staves; ++j) new (positions + j) StavePositions();
  // The work buffers.
  const int length = page.geometry.width + page.geometry.height;
  sdBlock work;
  work.p = sdAllocate(sizeof(int16_t) * size_t(kTrBufCount) * size_t(length), 1);
  if (!work.p) {
    ShowRecognitionMessage("RecognizeChords: Not enough memory.", "ERROR");
    return 0;
  }
  std::memset(work.p, 0, sizeof(int16_t) * size_t(kTrBufCount) * size_t(length));
  TrBufTable buffers;
  buffers.length = length;
  for (int i = 0; i < kTrBufCount; ++i) buffers.buffers[i] = static_cast<int16_t*>(work.p) + size_t(i) * size_t(length);
  RecognitionProgress& progress = TheRecognitionProgress();
  try {
    sdPass([&] { SetUpLocalizerStaves(page); });
    sdPass([&] { sdFretboards(header, page, buffers); });
    StartSignsResult startSigns;
    sdPass([&] { RecognizeStartSigns(page, header, 0, buffers, positions, &startSigns); });
    if (!progress.OffsetPos(10)) return 0;
    if (::RunRegionDriver(page, region_flags::kSymbolDriver) < 0) return 0;
    for (int s = 0; s < thePageLocalizer.CountStaves(); ++s) {
      BarRegions regions;
      sdPass([&] { ScanStaffBars(page, s, buffers, regions); });
    }
    sdPass([&] { LocSetStaveLinks(header, 0); });
    sdPass([&] { LocRunStemPasses(page); });
    sdPass([&] { LocCleanUpStems(page); });
    if (!progress.SetPos(550)) return 0;
    if (job) job->headWidthOut = LocAverageHeadWidth();
    if (job && job->pageImage) sdPass([&] { LocMarkAndFindHeads(job, page); });
    sdPass([&] { LocRunRegionPass(job, page); });
    sdPass([&] { LocFindLineSymbols(job, page, &buffers); });
    if (!progress.SetPos(950)) return 0;
    sdPass([&] { LocOutputToScore(header, 0, &page); });
  } catch (const sdOutOfMemory&) {
    return 0;
  }
  if (CursorGetDepth(header, 0) >= kDepthPart) PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
  g_sdPlacement.Get().PlaceRecognizedText(header, 0, page);
  return 1;
}
