#include "recognition/symbols/symbol_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ocr/text_recognizer.h"
#include "platform/service_slot.h"
#include "recognition/page/page_job.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/symbol_list.h"
#include "recognition/page/barlines.h"
#include "recognition/symbols/key_signatures.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"

namespace {

RecognizedTextPlacement g_sdNullPlacement;
ServiceSlot<RecognizedTextPlacement> g_sdPlacement{g_sdNullPlacement};

void* sdAllocate(const RecognitionContext& context, std::size_t bytes, int which) {
  return context.driverAllocator ? context.driverAllocator(bytes, which) : ::operator new(bytes, std::nothrow);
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

// Every system's staff table names its staves 0, 1, 2, ... in their staff reference byte, so each
// staff of a system plays as a staff of its own until the part's staves are set up.
void sdNumberSystemStaves(ScoreHeader* header, int row) {
  for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    if (uint8_t* table = CursorGetStaffTable(header, row)) {
      const int n = std::min<int>(staff_table::Count(table), int(staff_table::kMaxEntries));
      for (int k = 0; k < n; ++k) staff_table::Entry(table, k)[staff_table::kId] = static_cast<uint8_t>(k);
    }
    CursorLeaveSystem(header, row);
  }
}

// The fretboard diagrams, once per system on its first staff.
void sdFretboards(CPageLocalizer& loc, ScoreHeader* header, const RecognitionPage& page, const TrBufTable& buffers,
                  std::vector<FretboardFound>* found) {
  StartFretboardList(buffers);
  int j = 0;
  for (int sys = 0; sys < CursorGetSystemCount(header, 0); ++sys) {
    if (!CursorEnterSystem(header, 0, sys)) continue;
    const int staves = CursorGetStaffCount(header, 0);
    if (CursorEnterStaff(header, 0, 0))
      sdPass([&] { RecognizeSystemFretboards(loc, header, 0, page, j, staves, buffers, found); });
    j += staves;
    CursorLeaveSystem(header, 0);
  }
}

// The page's words into the score. Their hyphens and extender lines are traced on the page as it
// was read, not on the copy with the found symbols painted out.
void sdPlaceText(RecognitionContext& context, ScoreHeader* header, RecognitionPage& page) {
  CPageLocalizer& loc = context.Localizer();
  if (!context.Text().IsInitialised() || !loc.savedImage) {
    g_sdPlacement.Get().PlaceRecognizedText(header, 0, page, context);
    return;
  }
  ScopedSavedImageSwap untouched(loc);
  loc.occupancy.Reencode(page);
  g_sdPlacement.Get().PlaceRecognizedText(header, 0, page, context);
}

}  // namespace

RecognizedTextPlacement* SetRecognizedTextPlacement(RecognizedTextPlacement* placement) {
  return g_sdPlacement.Install(placement);
}

void RecognizeStartSigns(CPageLocalizer& loc, const RecognitionPage& page, ScoreHeader* header, int row,
                         const TrBufTable& buffers, StavePositions* positions, StartSignsResult* r, bool clefChanges) {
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
    if (clef.value) {
      // An octave clef's box takes in its 8, which no later scan may read as a sign of its own.
      ShortRect whole = box;
      if (clef.octave) ShortRectUnion(&whole, &box, &clef.mark);
      LocAddClef(loc, j, whole, OctaveClefValue(clef.value, clef.octave));
    }
    // The key from the clef's rectangle (the staff start when no clef was read, as treble).
    ShortRect area[kKeyEntries] = {};
    area[0] = box;
    positions[j].r[0] = box;
    const StaffContext context = StaffContextOf(page, j);
    const int key = FindKeySignature(1, clef.value ? clef.value : kClefValueTreble, area, context, buffers);
    r->keys[size_t(j)] = key;
    if (key) {
      LocAddKeySignature(loc, j, key & kKeyResultFlats ? 1 : 0, key & 0xFF, area);
      for (int k = 0; k < kKeyEntries; ++k) positions[j].r[1 + k] = area[k];
    }
  }
  // The time signatures of every system, voted on.
  r->votes.assign(size_t(std::max(0, CursorGetSystemCount(header, row))), TimeVote{});
  TimeSignaturePass(loc, header, row, page, positions, r->keys.data(), r->times.data(), buffers, r->votes.data(),
                    int(r->votes.size()));
  // Clef changes in the glyph groups after the start signs.
  for (int j = 0; clefChanges && j < staves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    const StavePositions& p = positions[j];
    const int from = std::max<int>(p.r[8].right, p.r[0].right) + page.unit;
    ShortRect spaces[128];
    const int n = FindGlyphSpaces(page, staff, from, buffers, spaces, 128);
    for (int k = 0; k < n; ++k) {
      int entered = 0;
      RecognizeClefChange(loc, page, staff, j, spaces[k], buffers, nullptr, &entered);
      r->changes[size_t(j)] += entered;
    }
  }
}

int LargestSystemBarCount(ScoreHeader* header, int row, const RecognitionPage& page) {
  if (!page.staffList || !page.barlines.bars) return 0;
  int most = 0, base = 0;
  for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    const int staves = CursorGetStaffCount(header, row);
    CursorLeaveSystem(header, row);
    if (base < page.staffList->count) most = std::max(most, BarlineArray::Count(page.barlines.bars->row(base)));
    base += std::max(0, staves);
  }
  return most;
}

namespace {

// The strokes of the bar after barline b alone in list 0, in the bar-scan form.
void sdScanBarAfter(const RecognitionPage& page, int j, const TrBufTable& buffers, const ShortRect& startSigns,
                    const BarRow& row, int b, int h) {
  const StaffContext context = StaffContextOf(page, j);
  for (int k = 0; k < 4; ++k) EmptyStrokeList(buffers.buffers[k]);
  BarRegions regions;
  regions.startSigns = startSigns;
  LinePoints points;
  if (!GetBarRegions(b + 1, context, points, regions, row)) return;
  for (ShortRect* r : {&regions.above, &regions.band, &regions.below})
    r->right = I16(std::min<int>(regions.above.left + 2 * h, r->right));
  ScanBarStart(context, buffers, regions);
}

// The clef changes in the bar between g and x; the last one's value, 0 when none.
int sdClefChangeInBar(CPageLocalizer& loc, const RecognitionPage& page, int j, int g, int x,
                      const TrBufTable& buffers) {
  const StaffRecord& staff = page.staffList->staves[j];
  ShortRect spaces[64];
  const int n = FindGlyphSpaces(page, staff, g, buffers, spaces, 64);
  int value = 0;
  for (int k = 0; k < n && spaces[k].left < x; ++k) {
    if (spaces[k].right > x) spaces[k].right = I16(x);
    int entered = 0;
    RecognizeClefChange(loc, page, staff, j, spaces[k], buffers, nullptr, &entered);
    const CSymbolList& clefs = loc.clefList;
    if (entered && clefs.GetCount() > 0)
      if (const auto* item = static_cast<const SignItem*>(clefs.GetItem(clefs.GetCount() - 1))) value = item->value & 0x7F;
  }
  return value;
}

// The latest key before slice b, a cancellation counting as no key.
int sdKeyBefore(const BarSigns* slices, int b, int j) {
  for (int k = b - 1; k >= 0; --k)
    if (slices[k].key[j]) return std::max(0, slices[k].key[j]);
  return 0;
}

// The time signatures after barline b of every system, voted on among the staves that reached it.
void sdVoteBarTimes(CPageLocalizer& loc, ScoreHeader* header, int row, const RecognitionPage& page, BarSigns& slice) {
  int base = 0;
  for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    const int staves = std::min(CursorGetStaffCount(header, row), page.staffList->count - base);
    CursorLeaveSystem(header, row);
    if (staves <= 0) continue;
    int times[kMaxStaves] = {}, reached = 0, kept = 0, first = -1;
    for (int i = 0; i < staves; ++i) {
      const int j = base + i;
      if (!slice.reached[j]) continue;
      times[reached++] = slice.grouped[j];
      if (slice.grouped[j] && first < 0) first = j;
    }
    TimeVote vote;
    const bool wins = reached > 0 && first >= 0 && TimeSignatureVote(times, reached, vote);
    for (int i = 0; i < reached; ++i) kept += wins && times[i] != 0;
    const bool keep = wins && 4 * kept >= reached;
    bool startNew = true;
    for (int i = 0; i < staves; ++i) {
      const int j = base + i;
      if (!slice.reached[j]) continue;
      StavePositions& p = slice.signs[j];
      const int n = slice.key[j] > 0 ? slice.key[j] & 0xFF : 0;
      if (!keep) {
        // The signs after the barline end with the key (or at the barline).
        if (slice.grouped[j]) p.r[8] = p.r[std::min(n, 8)];
        slice.grouped[j] = 0;
        continue;
      }
      if (!slice.grouped[j]) {
        p.r[8].left = slice.signs[first].r[8].left;
        p.r[8].right = slice.signs[first].r[8].right;
      }
      slice.grouped[j] = vote.isSign ? vote.sign : vote.upper << 8 | vote.lower;
      LocAddGroupedSign(loc, startNew ? 1 : 0, j, p.r[8], vote.b, vote.c);
      startNew = false;
    }
    base += staves;
  }
}

}  // namespace

void RecognizeBarSigns(CPageLocalizer& loc, RecognitionPage& page, ScoreHeader* header, int row,
                       const TrBufTable& buffers, BarSigns* slices, int maxBars) {
  if (!page.staffList || !page.barlines.bars || !slices) return;
  const int staves = std::min(page.staffList->count, kMaxStaves);
  const int u = page.unit;
  // The start of the music of every system: past the widest start signs of its staves.
  int base = 0;
  for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    const int n = std::min(CursorGetStaffCount(header, row), staves - base);
    CursorLeaveSystem(header, row);
    int X = 0;
    for (int j = base; j < base + n; ++j) {
      const StavePositions& p = slices[0].signs[j];
      const int k = slices[0].key[j] > 0 ? std::min(slices[0].key[j] & 0xFF, 8) : 0;
      X = std::max<int>(X, p.r[8].right > 0 ? p.r[8].right : k > 0 ? p.r[k].right : p.r[0].right);
    }
    // Only an entry that opens its staff stands before the music.
    for (int j = base; j < base + n; ++j) {
      BarlineEntry* entries = page.barlines.bars->row(j);
      const StaffRecord& staff = page.staffList->staves[j];
      if (BarlineArray::Count(entries) > 1 && std::abs(entries[1].left - staff.leftX) <= staff.spacing)
        entries[1].right = I16(std::max<int>(entries[1].right, X));
    }
    base += std::max(0, n);
  }
  // Every staff's bars.
  for (int j = 0; j < staves; ++j) {
    const StaffRecord& staff = page.staffList->staves[j];
    const int32_t* first = staff.sample(0);
    const int h = first[5] - first[1];
    const int xStart = staff.leftX, xEnd = staff.rightX;
    BarlineEntry* entries = page.barlines.bars->row(j);
    const int count = std::min(BarlineArray::Count(entries), maxBars + 2);
    const bool opens = count > 1 && std::abs(entries[1].left - xStart) <= staff.spacing;
    BarlineEntry spare[3];
    const BarRow scanRow = StemScanRow(page, j, spare);
    slices[0].reached[j] = true;
    for (int b = 1; b <= count; ++b) {
      BarSigns& slice = slices[b];
      const BarSigns& before = slices[b - 1];
      slice.clef[j] = before.clef[j];
      slice.grouped[j] = before.grouped[j];
      slice.signs[j] = before.signs[j];
      slice.key[j] = sdKeyBefore(slices, b, j);
      int g = slice.signs[j].r[8].right;
      if (g < -1) g = -g;
      int x = 0;
      if (b < count) x = entries[b].right;
      else if (xEnd - entries[b - 1].right < h / 4) break;
      else x = xEnd;
      slice.reached[j] = true;
      if (x - g > h / 2 + h / 4)
        if (const int clef = sdClefChangeInBar(loc, page, j, g, x, buffers)) slice.clef[j] = clef;
      slice.signs[j].r[0] = ShortRect{I16(x), I16(first[1]), I16(x + u), I16(first[5])};
      // The signs after a barline inside the staff (not the one that opens it, not the staff's end).
      const bool inside = b < count && !(b == 1 && opens) && x > xStart + h;
      if (x - g < 0 || !inside) {
        slice.key[j] = slice.grouped[j] = 0;
        if (!inside) slice.signs[j].r[8] = ShortRect{I16(x), I16(first[1]), I16(x), I16(first[5])};
        continue;
      }
      sdScanBarAfter(page, j, buffers, slices[0].signs[j].r[8], scanRow, b, h);
      if (!KeyAndTimeChangeAtBar(loc, page, j, x, slice.clef, slice.key, slice.grouped, slice.signs, buffers))
        slice.key[j] = slice.grouped[j] = 0;
    }
    for (int k = 0; k < 4; ++k) EmptyStrokeList(buffers.buffers[k]);
  }
  // The time signatures at the barlines, and the barlines' right x past the signs after them.
  for (int b = 1; b < maxBars; ++b) {
    sdVoteBarTimes(loc, header, row, page, slices[b]);
    for (int j = 0; j < staves; ++j) {
      BarlineEntry* entries = page.barlines.bars->row(j);
      const int right = slices[b].signs[j].r[8].right;
      if (slices[b].reached[j] && b < BarlineArray::Count(entries) && right > 0)
        entries[b].right = I16(std::max<int>(entries[b].right, right));
    }
  }
}

int RecognizeSymbols(RecognitionContext& context, ScoreHeader* header, RecognitionPage& page, PageJobRecord* job) {
  CPageLocalizer& loc = context.Localizer();
  struct Emptied {
    CPageLocalizer& loc;
    ~Emptied() { loc.Reset(); }
  } emptied{loc};
  if (!header || !page.staffList || page.staffList->count <= 0) return 0;
  const int staves = std::min(page.staffList->count, kMaxStaves);
  // The sign table: one slice for the staff starts and one after every barline.
  const int maxBars = std::max(0, LargestSystemBarCount(header, 0, page));
  sdBlock signs;
  signs.p = sdAllocate(context, sizeof(BarSigns) * size_t(maxBars + 3), 0);
  if (!signs.p) {
    ShowRecognitionMessage(page, "RecognizeSigns: Not enough memory.", "ERROR");
    return 0;
  }
  auto* slices = static_cast<BarSigns*>(signs.p);
  for (int b = 0; b < maxBars + 3; ++b) new (slices + b) BarSigns();
  // The work buffers.
  const int length = page.geometry.width + page.geometry.height;
  sdBlock work;
  work.p = sdAllocate(context, sizeof(int16_t) * size_t(kTrBufCount) * size_t(length), 1);
  if (!work.p) {
    ShowRecognitionMessage(page, "RecognizeChords: Not enough memory.", "ERROR");
    return 0;
  }
  std::memset(work.p, 0, sizeof(int16_t) * size_t(kTrBufCount) * size_t(length));
  TrBufTable buffers;
  buffers.length = length;
  for (int i = 0; i < kTrBufCount; ++i) buffers.buffers[i] = static_cast<int16_t*>(work.p) + size_t(i) * size_t(length);
  if (length >= kStrokeListValues)
    for (int i = 0; i < 8; ++i) EmptyStrokeList(buffers.buffers[i]);
  RecognitionProgress& progress = context.Progress();
  SymbolDriverObserver* observer = context.observer;
  SymbolDriverTrace* trace = observer ? observer->trace : nullptr;
  if (trace) *trace = SymbolDriverTrace{};
  try {
    sdPass([&] { SetUpLocalizerStaves(loc, page); });
    sdNumberSystemStaves(header, 0);
    // The signs at the start of every staff, then after every barline.
    StartSignsResult startSigns;
    sdPass([&] { RecognizeStartSigns(loc, page, header, 0, buffers, slices[0].signs, &startSigns, false); });
    for (int j = 0; j < staves && size_t(j) < startSigns.clefs.size(); ++j) {
      slices[0].clef[j] = startSigns.clefs[size_t(j)].value;
      slices[0].key[j] = startSigns.keys[size_t(j)];
      slices[0].grouped[j] = startSigns.times[size_t(j)];
    }
    sdPass([&] { RecognizeBarSigns(loc, page, header, 0, buffers, slices, maxBars); });
    // The fretboard diagrams, kept out of the scans that follow.
    sdPass([&] { sdFretboards(loc, header, page, buffers, trace ? &trace->fretboards : nullptr); });
    for (int i = 0; i < 4 && length >= kStrokeListValues; ++i) EmptyStrokeList(buffers.buffers[i]);
    if (!progress.OffsetPos(10)) return 0;
    if (::RunRegionDriver(loc, page, region_flags::kSymbolDriver, trace ? &trace->boxes : nullptr) < 0) return 0;
    const int locStaves = loc.CountStaves();
    if (trace) {
      trace->barRegions.resize(size_t(locStaves));
      trace->stemCandidates.resize(size_t(locStaves));
    }
    for (int s = 0; s < locStaves; ++s) {
      BarRegions regions;
      if (s < staves) regions.startSigns = slices[0].signs[s].r[8];
      sdPass([&] { ScanStaffBars(loc, page, s, buffers, regions, trace ? &trace->barRegions[size_t(s)] : nullptr); });
      const CBarRegionAnalyser& found = loc.barRegionAnalyser;
      for (int i = 0; trace && found.Stave() == s && i < found.FoundCount(); ++i)
        trace->stemCandidates[size_t(s)].push_back(found.Found(i));
    }
    sdPass([&] { LocSetStaveLinks(loc, header, 0); });
    sdPass([&] { LocRunStemPasses(loc, page); });
    sdPass([&] { LocCleanUpStems(loc, page); });
    if (!progress.SetPos(550)) return 0;
    if (job) job->headWidthOut = LocAverageHeadWidth(loc);
    if (job && job->image) sdPass([&] {
        const int heads = loc.MarkAndFindHeads(job, page);
        if (trace) trace->heads = heads;
      });
    sdPass([&] { loc.RunRegionPass(job, page); });
    sdPass([&] { loc.FindLineSymbols(job, page, &buffers); });
    if (!progress.SetPos(950)) return 0;
    if (observer) observer->BeforeOutput(SymbolDriverState{header, page, job, startSigns, slices, maxBars});
    sdPass([&] {
      const int output = LocOutputToScore(loc, header, 0, &page);
      if (trace) trace->output = output;
    });
  } catch (const sdOutOfMemory&) {
    return 0;
  }
  if (CursorGetDepth(header, 0) >= kDepthPart) PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
  sdPlaceText(context, header, page);
  return 1;
}
