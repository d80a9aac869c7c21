/*
 * Finds the barlines of a page from column profiles, the ink counts of the columns in a rectangle.
 * GetBarlines runs the passes in a fixed order: a threshold per staff, pieces in the gaps between
 * joined staves, group tracing, then the staves that tracing left alone. In the passes here,
 * FindProfileRuns turns a profile into runs of high columns, a classifier judges each run, and
 * AppendBarline stores the result in the staff's row. The passes share one context, so a new
 * default Columns call overwrites the previous profile and a new run search replaces the previous
 * runs. AllocateBarlineArrays has to succeed first, otherwise GetBarlines returns 0.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "recognition/page/barline_profiles.h"
#include "recognition/page/barlines.h"
#include "recognition/page/line_tracing.h"
#include "recognition/page/recognition_messages.h"

using namespace barline_profiles;

namespace {

constexpr char kBarlinesNoMemory[] = "Get barlines: Not enough memory";
constexpr int kMaxProfileRows = 2000;

// Entry 0 of a row is not a barline but is included in the count, so a zeroed row reads as 1 and
// its first barline lands at index 1.
int RowCount(const BarlineEntry* row) { return std::max(1, BarlineArray::Count(row)); }

// Pass 1: the barline threshold of every staff.
void SetThresholds(BarlineContext& c) {
  StaffList& list = *c.page.staffList;
  const int u = c.page.unit;
  ProfileHistogramRecord histogram;
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& s = list.staves[i];
    // Fallback for a staff whose band is too tall or yields no profile; below 4 units the half
    // would drop to 1 or 0, so 2 is used.
    int T = u < 4 ? 2 : u / 2;
    const ShortRect band = StaffBand(c.page, s);
    if (band.bottom - band.top < kMaxProfileRows) {
      const Prof p = Columns(c, band);
      if (p.ok()) {
        const int peak = ProfileHistogram(band, p.v, histogram);
        histogram.spacing = I16(s.spacing);
        histogram.peak = I16(peak);
        T = HistogramPeakValue(histogram);
      }
    }
    s.barThreshold = T;
  }
}

// Pass 2: barline pieces in the gap above every staff joined to the previous one.
void FindGapPieces(BarlineContext& c) {
  StaffList& list = *c.page.staffList;
  const RecognitionPage& page = c.page;
  const int u = page.unit, H = page.geometry.height;
  for (int i = 1; i < list.count; ++i) {
    StaffRecord& s = list.staves[i];
    StaffRecord& above = list.staves[i - 1];
    if (!(s.group & 8)) continue;
    SetCurrent(c, i);
    const int l = s.spacing;
    const ShortRect band = StaffBand(page, s);
    // In a sample, [1] is the height of the top staff line and [5] that of the bottom one. Both
    // ends of the staff are compared because it may be tilted.
    const int upperLow = std::min(above.sample(0)[5], above.lastSample()[5]);
    const int upperHigh = std::max(above.sample(0)[5], above.lastSample()[5]);
    const int lowerTop = std::max(s.sample(0)[1], s.lastSample()[1]);
    const int lowerHigh = std::min(s.sample(0)[1], s.lastSample()[1]);
    int top = std::max(0, upperLow - u), bottom = std::min(H, lowerTop + u);
    const int height = bottom - top;
    // A tall gap is trimmed towards its middle. The second step uses the height left after the
    // first: with l = 20 and height 160, top moves down 20, then bottom moves up (140 - 80) / 4 =
    // 15, leaving 125 rows.
    if (page.dpi > 192 && lowerHigh - upperHigh > 2 * l && height > 4 * l) {
      const int excess = height - 4 * l;
      top += excess / 4;
      bottom -= (bottom - top - 4 * l) / 4;
    }
    const ShortRect gap = Clamp(c, band.left, top, band.right, bottom);
    const Prof p = Columns(c, gap);
    if (!p.ok()) continue;
    const int h = gap.bottom - gap.top;
    // At low resolution the mean pulls the level down: with h = 100 and mean 10 it is (10 + 50) /
    // 2 = 30, against 50 at higher resolution.
    const int level = page.dpi <= 192 ? (p.mean + h / 2) / 2 : h / 2;
    FindProfileRuns(level, gap, p.v, c.runs);
    BarlineEntry* row = c.gaps.row(i);
    BarlineArray::SetCount(row, 1);
    const int leftEnd = s.leftX;
    bool startDone = false;
    for (int k = 1; k <= c.runs.count(); ++k) {
      BarlineEntry e;
      e.top = gap.top;
      e.bottom = gap.bottom;
      const int x = c.runs.x(k), w = c.runs.width(k);
      if (x + w <= leftEnd - u / 2) {
        // Runs ending left of the staff are stored whatever the classifier says; its verdict
        // merely decides between kBarTooWide and kind 0.
        const int kind = ClassifyGapPiece(c, k, RowCount(row), l, e);
        e.kind = I16(kind == 2 || kind == 4 ? kBarTooWide : 0);
        AppendBarline(row, e);
        continue;
      }
      // Just the first run not left of the staff can be the start line. If it begins beyond
      // leftEnd + u, it is handled as an ordinary run and later ones are not tried.
      if (!startDone) {
        startDone = true;
        if (x <= leftEnd + u) {
          const int forced = std::max(2 * u, 6);
          if (w > forced) {
            // The run is rewritten in the shared list because the classifier is handed its index,
            // not its position. With u = 5 a wide run becomes 10 columns starting at leftEnd - 5.
            c.runs.v[2 * k] = I16(leftEnd - forced / 2);
            c.runs.v[2 * k + 1] = I16(forced);
          }
          const int kind = ClassifyGapPiece(c, k, RowCount(row), l, e);
          e.kind = I16(kind == 0 ? kBarStartLine : kind);
          AppendBarline(row, e);
          continue;
        }
      }
      if (w >= l) continue;
      const int kind = ClassifyGapPiece(c, k, RowCount(row), l, e);
      if (kind != 0) AppendBarline(row, e);
    }
    // The count includes entry 0, so this asks for at least two pieces, those left of the staff
    // included.
    if (RowCount(row) - 1 >= 2) {
      above.barlineFlags |= 4;
      s.barlineFlags |= 8;
    }
  }
}

// Pass 3: the barlines of every staff the group tracing left alone.
void FindStaffBarlines(BarlineContext& c) {
  StaffList& list = *c.page.staffList;
  const RecognitionPage& page = c.page;
  const int u = page.unit;
  int groupFirst = 0, processed = 0;
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& s = list.staves[i];
    if (!(s.links & 8)) {
      groupFirst = i;
      processed = 0;
    }
    if (s.barlineFlags & 2) continue;
    SetCurrent(c, i);
    const int l = s.spacing, T = s.barThreshold;
    const ShortRect band = StaffBand(page, s);
    const Prof p = Columns(c, band);
    if (!p.ok()) continue;
    if (FindProfileRuns(StaffBarlineLevel(page, s), band, p.v, c.runs) == 0) continue;
    ++processed;
    BarlineEntry* row = c.bars.row(i);
    // Entries already in the row are kept; new ones go after them.
    if (BarlineArray::Count(row) < 1) BarlineArray::SetCount(row, 1);
    const int b = (T >> 3) + l;
    const int leftEnd = s.leftX;
    const bool joined = (s.links & (4 | 8)) != 0;
    for (int k = 1; k <= c.runs.count(); ++k) {
      const int x = c.runs.x(k), w = c.runs.width(k);
      BarlineEntry e;
      if (x <= leftEnd - (u + 2) / 4 - 2 * u) {
        if (w < 1000) {
          // Called for what it writes into e; the verdict is dropped and the entry is stored as
          // kind 0.
          ClassifyBarlineCandidate(c, k, RowCount(row), b, e);
          e.kind = 0;
          AppendBarline(row, e);
        }
      } else if (2 * x < 2 * leftEnd + 3 * u && w < 4 * u) {
        // Start region: x less than 1.5 units right of the staff's left end. The test is doubled
        // to avoid rounding: with u = 5 an offset of 7 passes and 8 does not. Runs of 4 units or
        // more match neither this branch nor the next and are dropped.
        int kind = ClassifyBarlineCandidate(c, k, RowCount(row), b, e);
        if (kind != 0) {
          if (kind != kBarStartLine) e.kind = kBarStartRegion;
          // A wide run here may have merged with neighbouring ink, so its box is replaced by one
          // unit from the staff's left end.
          if (w > 2 * u) {
            e.left = I16(leftEnd);
            e.right = I16(leftEnd + u);
          }
          AppendBarline(row, e);
        }
      } else if (w < 4 * u) {
        const int kind = joined ? ClassifyBarlineCandidate(c, k, RowCount(row), b, e)
                                : ClassifyLoneStaffCandidate(c, k, RowCount(row), b, e);
        // A short thin line (kind 1, the staff's start line) clear of the start region is no
        // barline but a stroke of an accidental. Departs from the design, which keeps it: in a
        // choir whose barlines stop at each staff the key's sharps (strokes 2.2 spaces high, the
        // rule's bound T + 1.5 spaces) outvoted the real first barline in the group's alignment.
        // Measured: choir-sharps crop 39 -> 49 of 52 notes (in time 13 -> 49), page 05 (SATB)
        // 110 -> 119 of 122; no page of the set loses a note.
        if (kind == kBarStartLine && e.left - 4 * u >= leftEnd) continue;
        if (kind != 0) {
          e.kind = I16(kind);
          AppendBarline(row, e);
        }
      }
    }
    // A clear bit 4 marks the last staff of a group, so the group's rows are filled before they
    // are aligned. The range given to UnifyBarlineWidths excludes its end, hence i + 1.
    if (!(s.links & 4) && processed > 0) {
      AlignGroupBarlines(c, nullptr);
      UnifyBarlineWidths(c, groupFirst, i + 1);
    }
  }
}

// Slot size of the profile buffer: one count per column or row of the page.
int SlotSize(const RecognitionPage& page) {
  // TakeProfile gives no profile for a rectangle longer than a slot, so a slot must hold both the
  // page's width and its height.
  return std::max<int>(page.geometry.stride * 8, page.geometry.height) + 8;
}

}  // namespace

// Returns false and leaves the row unchanged when it is full. The passes above ignore the result,
// so further candidates are dropped.
bool AppendBarline(BarlineEntry* row, const BarlineEntry& entry) {
  const int n = RowCount(row);
  if (n >= kBarlineRowEntries) return false;
  row[n] = entry;
  BarlineArray::SetCount(row, n + 1);
  return true;
}

// Accepts j from 1 to the count; j equal to the count appends. With count 4 and j = 2, entries 2
// and 3 move to 3 and 4 and the count becomes 5.
bool InsertBarline(BarlineEntry* row, int j, const BarlineEntry& entry) {
  const int n = RowCount(row);
  if (n >= kBarlineRowEntries || j < 1 || j > n) return false;
  std::memmove(row + j + 1, row + j, sizeof(BarlineEntry) * (n - j));
  row[j] = entry;
  BarlineArray::SetCount(row, n + 1);
  return true;
}

// Entry 0 cannot be removed, and an index outside the row is ignored. With count 5 and j = 2,
// entries 3 and 4 move down and slot 4 is cleared.
void RemoveBarline(BarlineEntry* row, int j) {
  const int n = RowCount(row);
  if (j < 1 || j >= n) return;
  std::memmove(row + j, row + j + 1, sizeof(BarlineEntry) * (n - j - 1));
  row[n - 1] = BarlineEntry{};
  BarlineArray::SetCount(row, n - 1);
}

// May be called again: existing blocks are reused and zeroed. It stops at the first failure, but
// handles and pointers obtained so far stay in the page for FreeBarlineArrays.
bool AllocateBarlineArrays(RecognitionPage& page) {
  BarlineBlocks& b = page.barlines;
  struct Block {
    HMEM& handle;
    void** words;
    size_t bytes;
    const char* text;
  };
  void* bars = b.bars;
  void* gaps = b.gaps;
  void* runs = b.runs;
  Block blocks[] = {{b.barsHandle, &bars, sizeof(BarlineArray), "Can't lock memory for barlines on page"},
                    {b.gapsHandle, &gaps, sizeof(BarlineArray), "Can't lock memory for SpaceBarLines on page"},
                    {b.runsHandle, &runs, sizeof(BarlineCandidateList), "Memory"}};
  bool ok = true;
  for (Block& block : blocks) {
    if (!block.handle) block.handle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, block.bytes);
    // Locks only when no pointer is held, so a repeated call adds no second lock.
    if (block.handle && !*block.words) *block.words = MemLock(block.handle);
    if (!*block.words) {
      ShowRecognitionMessage(page, block.text, "ERROR");
      ok = false;
      break;
    }
    std::memset(*block.words, 0, block.bytes);
  }
  b.bars = static_cast<BarlineArray*>(bars);
  b.gaps = static_cast<BarlineArray*>(gaps);
  b.runs = static_cast<BarlineCandidateList*>(runs);
  return ok;
}

void FreeBarlineArrays(RecognitionPage& page) {
  BarlineBlocks& b = page.barlines;
  for (HMEM h : {b.barsHandle, b.gapsHandle, b.runsHandle})
    if (h) MemFree(h);
  // Drops the handles and pointers to freed memory, so a later allocation starts afresh.
  b = BarlineBlocks{};
}

int StaffBarlineLevel(const RecognitionPage& page, const StaffRecord& s) {
  const int T = s.barThreshold;
  // About 1.9 times the threshold: T = 40 gives 80 - 5 = 75. Above 192 dpi the level is at least
  // two staff spacings, so a spacing of 40 raises it to 80.
  const int level = I16(2 * T - T / 8);
  return page.dpi > 192 ? std::max<int>(level, 2 * s.spacing) : level;
}

// Takes the higher end of the top line and the lower end of the bottom line, so a tilted staff
// fits, then adds one unit above and below. The result is clamped to the page.
ShortRect StaffBand(const RecognitionPage& page, const StaffRecord& s) {
  const int u = page.unit, l = s.spacing;
  const int32_t* first = s.sample(0);
  const int32_t* last = s.lastSample();
  return ClampedToPage(page, first[0] - 4 * l, std::min(first[1], last[1]) - u, s.rightX + 2 * l,
                       std::max(first[5], last[5]) + u);
}

// Stores run n, counted from 1, as start and width at v[2n] and v[2n + 1], and returns twice the
// number of runs. With r.left = 100, level 5 and profile 0 5 6 0 7, the runs are (101, 2) and
// (104, 1) and the result is 4. Runs past kMaxCandidateRuns are ignored.
int FindProfileRuns(int level, const ShortRect& r, const int16_t* profile, BarlineCandidateList& list) {
  int n = 0;
  const int width = r.right - r.left;
  for (int c = 0; c < width && n < kMaxCandidateRuns;) {
    if (profile[c] < level) {
      ++c;
      continue;
    }
    int e = c;
    while (e < width && profile[e] >= level) ++e;
    ++n;
    list.v[2 * n] = I16(r.left + c);
    list.v[2 * n + 1] = I16(e - c);
    c = e;
  }
  list.v[0] = I16(2 * n);
  list.v[1] = 0;
  return 2 * n;
}

namespace {

// The profile buffer of a pass over the page, freed on every path.
class ProfileBuffer {
 public:
  // On failure words() stays null, which callers must check, and the handle is cleared so the
  // destructor does not free it again.
  explicit ProfileBuffer(const RecognitionPage& page) : page_(page), slotSize_(SlotSize(page)) {
    handle_ = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, static_cast<size_t>(slotSize_) * kSlotCount * sizeof(int16_t));
    if (handle_) words_ = static_cast<int16_t*>(MemLock(handle_));
    if (!words_) {
      ShowRecognitionMessage(page, kBarlinesNoMemory, "ERROR");
      if (handle_) MemFree(handle_);
      handle_ = 0;
    }
  }
  ~ProfileBuffer() {
    if (handle_) MemFree(handle_);
  }
  ProfileBuffer(const ProfileBuffer&) = delete;
  ProfileBuffer& operator=(const ProfileBuffer&) = delete;

  int16_t* words() const { return words_; }
  int slotSize() const { return slotSize_; }
  // Unlocks and frees the buffer; false after the "Memory" message.
  bool Release() {
    const bool stillLocked = MemUnlock(handle_);
    const bool freed = MemFree(handle_) == 0;
    // Cleared even if the free failed, so the destructor makes no second attempt. The pointer from
    // words() must not be used after this.
    handle_ = 0;
    if (stillLocked || !freed) {
      ShowRecognitionMessage(page_, "Memory", "");
      return false;
    }
    return true;
  }

 private:
  const RecognitionPage& page_;
  int slotSize_;
  HMEM handle_ = 0;
  int16_t* words_ = nullptr;
};

bool HasBarlineBlocks(const RecognitionPage& page) {
  return page.staffList && page.barlines.bars && page.barlines.gaps && page.barlines.runs;
}

}  // namespace

int GetBarlines(RecognitionPage& page) {
  if (!HasBarlineBlocks(page)) return 0;
  ProfileBuffer buffer(page);
  if (!buffer.words()) return 0;
  BarlineContext c{{page, buffer.words(), buffer.slotSize()}, *page.barlines.bars, *page.barlines.gaps,
                   *page.barlines.runs};
  // Passes append to rows, so results of an earlier run must go first. The run list needs no
  // clearing, since FindProfileRuns rewrites its header.
  std::memset(static_cast<void*>(&c.bars), 0, sizeof(BarlineArray));
  std::memset(static_cast<void*>(&c.gaps), 0, sizeof(BarlineArray));
  // Thresholds come first because StaffBarlineLevel reads them in the later staff pass.
  SetThresholds(c);
  FindGapPieces(c);
  MergeGapBarlines(c);
  TraceGroupBarlines(c);
  FindStaffBarlines(c);
  CompactBarlineRows(c);
  FindStaffStartMarks(c);
  // A failed release returns 0 even though the rows have been filled.
  return buffer.Release() ? 1 : 0;
}

// Works on the rows as they stand, without clearing them, so GetBarlines has to run before it. The
// alignment is the one used per group, here given the list of systems.
int AlignSystemBarlines(RecognitionPage& page, const std::vector<int>& systems) {
  if (!HasBarlineBlocks(page)) return 0;
  ProfileBuffer buffer(page);
  if (!buffer.words()) return 0;
  BarlineContext c{{page, buffer.words(), buffer.slotSize()}, *page.barlines.bars, *page.barlines.gaps,
                   *page.barlines.runs};
  AlignGroupBarlines(c, &systems);
  return buffer.Release() ? 1 : 0;
}

int IsEndLinePiece(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& window, int level) {
  // A slot holds the window's longer side plus a margin: a 40 by 200 window with unit 10 gives 200
  // + 80 + 8 = 288 values. The local buffer makes the test independent of the page's barline
  // blocks.
  const int slotSize = std::max<int>(window.right - window.left, window.bottom - window.top) + 8 * page.unit + 8;
  std::vector<int16_t> buffer(static_cast<size_t>(slotSize) * kSlotCount);
  // The test reads profiles only.
  BarlineProfileBuffer c{page, buffer.data(), slotSize};
  // The first argument's type selects the overload that takes a profile buffer, so this does not
  // call itself.
  return ::IsEndLinePiece(c, staff, window, level);
}
