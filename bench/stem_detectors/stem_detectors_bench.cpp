// The stem stage's detectors at every stem of engraved 300-dpi piano pages (the last one dense:
// eight systems): stave set-up with the beam traces, both flag counters, the six articulation
// detectors and the accidental search in front of a head at the stem's lower end. Target: under
// 30 ms a page on one core.
// The stems are the page's long vertical runs through each staff's middle space (the bar-region
// analysis proposes them in the program); the counters report what the detectors found. A
// second benchmark runs the head search and validation on the stems set up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/accidentals.h"
#include "recognition/symbols/articulations.h"
#include "recognition/symbols/flag_counting.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"

namespace {

// The two staff-finding pages and the dense page of eight piano systems.
const char* const kPages[] = {"piano_stems", "piano", "dense_piano"};
const char* const kPageDirs[] = {ORVANTA_PAGE_DATA, ORVANTA_PAGE_DATA, ORVANTA_SYMBOL_DATA};
constexpr int kPageCount = 3;

struct PreparedPage {
  TiffPage image;
  RecognitionPage page;
  std::vector<std::vector<int16_t>> candidates;  // per staff: count, then rectangles
};

PreparedPage& Prepared(int index) {
  static PreparedPage pages[kPageCount];
  PreparedPage& p = pages[index];
  if (!p.image.bits.empty()) return p;
  std::string error;
  const std::string path = std::string(kPageDirs[index]) + "/" + kPages[index] + ".tif";
  if (!LoadTiffPage(path, 0, p.image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return p;
  }
  SetUpPageStaves(p.page, p.image.bits.data(), p.image.width, p.image.height, p.image.dpi);
  const StaffList& list = *p.page.staffList;
  for (int i = 0; i < list.count; ++i) {
    const StaffRecord& staff = list.staves[i];
    const int S = staff.spacing;
    std::vector<int16_t> c = {0};
    // Per column, the runs within two spaces of the staff that are stem-long but not barline-like.
    struct Open {
      int left, top, bottom;
    };
    std::vector<Open> open, next;
    for (int x = staff.leftX; x <= staff.rightX + 1; ++x) {
      int32_t lines[6] = {x};
      GetStaffLinesAt(lines, staff);
      next.clear();
      for (int y = std::max(0, lines[1] - 2 * S), end = 0; x <= staff.rightX && y < lines[5] + 2 * S; y = end) {
        int start = y;
        if (NextColumnRun(p.page, start, end, x) != 0) {
          if (end <= y) break;
          continue;
        }
        const int length = end - start;
        if (length < 5 * S / 2 || length > 9 * S / 2 || (std::abs(start - lines[1]) <= 2 && std::abs(end - lines[5]) <= 4))
          continue;
        Open o{x, start, end};
        for (const Open& prev : open)
          if (prev.top < end && start < prev.bottom) o = Open{prev.left, std::min(prev.top, start), std::max(prev.bottom, end)};
        next.push_back(o);
      }
      for (const Open& prev : open) {
        bool continued = false;
        for (const Open& n : next) continued |= n.left == prev.left;
        if (!continued && x - prev.left <= S / 3)
          c.insert(c.end(), {I16(prev.left), I16(prev.top), I16(x), I16(prev.bottom)});
      }
      open.swap(next);
    }
    c[0] = I16((c.size() - 1) / 4);
    p.candidates.push_back(std::move(c));
  }
  return p;
}

// The page of the benchmark's argument, or null after marking the run skipped.
PreparedPage* PreparedOrSkip(benchmark::State& state) {
  PreparedPage& p = Prepared(static_cast<int>(state.range(0)));
  state.SetLabel(kPages[state.range(0)]);
  if (p.image.bits.empty() || !p.page.staffList) {
    state.SkipWithError("page not loaded");
    return nullptr;
  }
  return &p;
}

// Eleven work buffers of 4,096 values.
struct WorkTable {
  WorkTable() {
    for (int i = 0; i < 11; ++i) table.buffers[i] = store.data() + i * 4096;
    table.length = 4096;
  }
  std::vector<int16_t> store = std::vector<int16_t>(11 * 4096);
  TrBufTable table;
};

void BM_StemDetectors(benchmark::State& state) {
  PreparedPage* prepared = PreparedOrSkip(state);
  if (!prepared) return;
  PreparedPage& p = *prepared;
  const StaffList& list = *p.page.staffList;
  WorkTable buffers;
  TrBufTable& table = buffers.table;
  auto stave = std::make_unique<CLocStave>();
  int stems = 0, beamed = 0, flags = 0, marks = 0, accidentals = 0;
  for (auto _ : state) {
    stems = beamed = flags = marks = accidentals = 0;
    for (int i = 0; i < list.count; ++i) {
      const StaffRecord& staff = list.staves[i];
      const int S = staff.spacing, Wf = (13 * S + 5) / 10;
      stave->ResetStems();
      stave->params.Setup(staff, p.page.geometry.width, p.page.geometry.height, Wf, Wf);
      const std::vector<int16_t>& c = p.candidates[i];
      try {
        stave->SetUp(p.page, table, c.data(), static_cast<int>(c.size()));
      } catch (const CLocExc&) {
      }
      for (int k = 0; k < stave->StemCount(); ++k) {
        const CLocStem& s = stave->GetStem(k);
        ++stems;
        beamed += s.beamLinks[0].found || s.beamLinks[1].found;
        // Stem up when a head hangs left of its lower end: flags then hang from the upper half.
        int he = 0, hx = s.stem.left - 2;
        const bool up = NextRowRun(p.page, hx, he, s.stem.bottom - S / 4) == 0;
        const int middle = (s.stem.top + s.stem.bottom) / 2;
        const RECT freeEnd = up ? RECT{s.stem.left, s.stem.top, s.stem.right, middle}
                                : RECT{s.stem.left, middle, s.stem.right, s.stem.bottom};
        RECT box;
        flags += CountFlagsByCurves(p.page, freeEnd, up ? 1 : 0, box, stave->params);
        flags += CountFlagsByBands(p.page, freeEnd, up ? 1 : 0, box, stave->params);
        int32_t lines[6] = {s.stem.left};
        GetStaffLinesAt(lines, staff);
        const ShortRect area{I16(s.stem.left - Wf), I16(s.stem.top), I16(s.stem.right), I16(s.stem.bottom)};
        ArticulationInput in{area, S, Wf, lines[1], lines[5], {}, {}};
        in.edges = std::span<int16_t>(table.buffers[4], 4096);
        in.profile = std::span<int16_t>(table.buffers[5], 4096);
        ShortRect above, below;
        for (auto detect : {DetectFermata, DetectAccent, DetectSoftAccent, DetectTenuto, DetectStaccato, DetectBowings})
          marks += detect(p.page, in, above, below) != 0;
        ShortRect head{I16(s.stem.left - Wf), I16(s.stem.bottom - S / 2), I16(s.stem.left), I16(s.stem.bottom + S / 2)};
        int code = 0;
        accidentals += FindAccidentals(p.page, &head, nullptr, &code, 1, in.profile, AccidentalMeasures{S, 2});
      }
    }
  }
  state.counters["stems"] = stems;
  state.counters["beamed"] = beamed;
  state.counters["flags"] = flags;
  state.counters["marks"] = marks;
  state.counters["accidentals"] = accidentals;
}
BENCHMARK(BM_StemDetectors)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The head search and validation of every stem after set-up (set-up not timed). Target: under
// 100 ms a page on one core.
void BM_StemHeads(benchmark::State& state) {
  PreparedPage* prepared = PreparedOrSkip(state);
  if (!prepared) return;
  PreparedPage& p = *prepared;
  const StaffList& list = *p.page.staffList;
  WorkTable buffers;
  TrBufTable& table = buffers.table;
  std::vector<std::unique_ptr<CLocStave>> staves;
  for (int i = 0; i < list.count; ++i) {
    const StaffRecord& staff = list.staves[i];
    const int Wf = (13 * staff.spacing + 5) / 10;
    staves.push_back(std::make_unique<CLocStave>());
    staves.back()->params.Setup(staff, p.page.geometry.width, p.page.geometry.height, Wf, Wf);
    try {
      staves.back()->SetUp(p.page, table, p.candidates[i].data(), static_cast<int>(p.candidates[i].size()));
    } catch (const CLocExc&) {
    }
  }
  auto work = std::make_unique<CLocStem>();
  int stems = 0, kept = 0, heads = 0;
  for (auto _ : state) {
    stems = kept = heads = 0;
    for (auto& stave : staves) {
      CLocalizerBase params = stave->params;
      for (int k = 0; k < stave->StemCount(); ++k) {
        *work = stave->GetStem(k);
        ++stems;
        try {
          if (work->FindHeads(p.page, params, 0) && work->Validate(p.page, params, 0) == 0) {
            ++kept;
            heads += work->noteCount;
          }
        } catch (const CLocExc&) {
        }
      }
    }
  }
  state.counters["stems"] = stems;
  state.counters["kept"] = kept;
  state.counters["heads"] = heads;
}
BENCHMARK(BM_StemHeads)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
