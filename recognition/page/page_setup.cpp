#include "recognition/page/page_setup.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/despeckle.h"
#include "image/image_record.h"
#include "image/library_report.h"
#include "image/packed_dib.h"
#include "image/page_resolution.h"
#include "image/reduction.h"
#include "image/staff_interval_estimate.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/barlines.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_list.h"

int SetUpPageStaves(RecognitionPage& page, const uint8_t* bits, int width, int height, int dpi) {
  if (!PageResolutionInRange(dpi)) {
    // Rows are stored bottom-up.
    const ptrdiff_t stride = ((width + 31) >> 3) & ~3;
    const bool rows = bits && width > 0 && height > 0;
    std::string message;
    dpi = CheckedMusicPageResolution(dpi, rows ? bits + (height - 1) * stride : nullptr, -stride, width, height,
                                     &message);
    ShowRecognitionMessage(page, message, "WARNING", MessageIcon::Warning);
  }
  page.SetValues(width, height, dpi);
  if (!BuildRunBlocks(page, bits)) return 0;
  if (!AllocateStaffList(page)) return 0;
  const int found = FindStaves(page);
  if (!AllocateBarlineArrays(page)) return 0;
  if (!GetBarlines(page)) return 0;
  return found;
}

namespace {

// A speck holds at most (interval / kSpeckIntervalShare)^2 pixels. Impulse noise of a scan gives
// groups of one to a few pixels at 200-300 dpi, where the interval is 12-25 pixels; the smallest
// marks of an engraved page (staccato and augmentation dots, about a third of an interval across)
// hold ten times as many, so an eighth of the interval keeps every one of them.
constexpr int kSpeckIntervalShare = 8;
// From this interval on a speck is at least two pixels a side, where the eighth rounds to 2: cut
// to one pixel, the 15-pixel interval of 14 pt pages left the noise's pairs and triples on the page
// (tuned noisy copies: 30 played F1 0.926 -> 0.982, 33 0.838 -> 0.869, no page copy worse). The
// eighth rounded at larger intervals too (3 from 20) moved no page copy, so it stays cut there.
constexpr int kTwoPixelSpeckInterval = 12;
// The share of the page's height looked at again when the staff interval estimate found no staves.
constexpr int kShortPageRetryShare = 4;
// Black specks per million pixels from which a page counts as noisy.
constexpr int64_t kNoisySpecksPerMillion = 100;
// Impulse noise also flips single pixels on the edges of strokes: a lost one is a notch joined to
// the background, a gained one a bump joined to the stroke, so no speck removal finds either. On a
// noisy piano page they were nine tenths of what the noise still changed after the speck passes
// (1.4% of black pixels lost, 0.2% of the background gained). Read as an edge pixel's 8 neighbours,
// a notch in a straight edge has 5 black ones in one run, a bump 3; a pixel beside a stroke (3) or
// inside it (8) has neither, a gap between two strokes or a thin line two runs, and a shape's
// corner has its run of three about a diagonal neighbour. So a white pixel with at least
// kNotchNeighbours black neighbours in one run turns black, and a black pixel with at most
// 8 - kNotchNeighbours in one run white, corners kept. Only on a noisy page (a clean one keeps its
// pixels); a step the design's recognition does not have. Measured on the noisy copies of the tuned
// page set: played F1 0.546 -> 0.743 (notches alone 0.581; corners cut as well 0.710), clefs, keys
// and time signatures read as on the clean pages where noise had lost them. At 6 a notch needs a
// neighbour more, and under a quarter of the lost pixels came back.
constexpr int kNotchNeighbours = 5;

// Whether a ring of neighbours (bit 7 a diagonal one, on round the pixel to bit 0) holds three set
// pixels about a diagonal one: a corner of a shape, not a notch or a bump in an edge.
bool IsCorner(unsigned ring) { return ring == 0xC1u || ring == 0x70u || ring == 0x1Cu || ring == 0x07u; }

// The black neighbours of a 3x3 neighbourhood (three pixels a row, left one in bit 2) in order
// round its pixel: the row before left to right (bits 7 to 5), the right one, the row after right
// to left, the left one (bit 0).
unsigned Ring(unsigned above, unsigned middle, unsigned below) {
  return (above << 5) | ((middle & 1u) << 4) | ((below & 1u) << 3) | ((below & 2u) << 1) | ((below >> 2) << 1) |
         (middle >> 2);
}

// What smoothing does to a pixel, read from its 3x3 neighbourhood (`above`, `middle` and `below`
// three pixels each, left one in bit 2, black as set bits): 0 nothing, 1 it turns white (a bump),
// 2 it turns black (a notch).
uint8_t EdgeAction(unsigned above, unsigned middle, unsigned below) {
  const unsigned ring = Ring(above, middle, below);
  const unsigned next = ((ring << 1) | (ring >> 7)) & 0xFFu;
  if (std::popcount(~ring & next & 0xFFu) != 1) return 0;  // not one run of each
  // A black pixel's black neighbours, a white one's white ones.
  if (IsCorner((middle & 2u) ? ring : ~ring & 0xFFu)) return 0;
  const int near = std::popcount(ring);
  if (middle & 2u) return near <= 8 - kNotchNeighbours ? 1 : 0;
  return near >= kNotchNeighbours ? 2 : 0;
}

// EdgeAction of every neighbourhood, indexed by the row before, the pixel's row and the row after
// (three bits each, in that order from the high bits): a noisy page has edges nearly everywhere.
const std::array<uint8_t, 512>& EdgeActions() {
  static const std::array<uint8_t, 512> table = [] {
    std::array<uint8_t, 512> t{};
    for (unsigned n = 0; n < t.size(); ++n) t[n] = EdgeAction(n >> 6, (n >> 3) & 7u, n & 7u);
    return t;
  }();
  return table;
}

// Smooths the one-pixel notches and bumps of `source` into `bits` (both in the page's convention,
// a set bit background, rows of `stride` bytes); every decision reads the source. The outer rows
// and columns stay.
void SmoothEdgeNoise(uint8_t* bits, const uint8_t* source, ptrdiff_t stride, int width, int height) {
  const int rowBytes = (width + 7) / 8;
  const std::array<uint8_t, 512>& actions = EdgeActions();
  // The black pixels of a row's byte, none past the width or outside the row.
  const auto black = [&](const uint8_t* row, int i) -> unsigned {
    if (i < 0 || i >= rowBytes) return 0;
    unsigned b = static_cast<uint8_t>(~row[i]);
    if (i == rowBytes - 1 && (width & 7)) b &= 0xFFu << (8 - (width & 7));
    return b & 0xFFu;
  };
  for (int y = 1; y + 1 < height; ++y) {
    const uint8_t* rows[3] = {source + (y - 1) * stride, source + y * stride, source + (y + 1) * stride};
    uint8_t* out = bits + y * stride;
    // Whether a byte is background in all three rows (bits past the width count as ink here, which
    // only keeps a byte from being skipped).
    const auto blank = [&](int i) {
      return i < 0 || i >= rowBytes || (rows[0][i] & rows[1][i] & rows[2][i]) == 0xFFu;
    };
    // Eight bytes of the three rows at once: background in all of them.
    const auto blankWord = [&](int i) {
      uint64_t a, b, c;
      std::memcpy(&a, rows[0] + i, 8), std::memcpy(&b, rows[1] + i, 8), std::memcpy(&c, rows[2] + i, 8);
      return (a & b & c) == ~uint64_t{0};
    };
    bool blankBefore = true, blankHere = blank(0);
    for (int i = 0; i < rowBytes; ++i) {
      // Past a blank byte after a blank one, whole words of blank bytes go at once.
      if (blankBefore && blankHere)
        while (i + 9 <= rowBytes && blankWord(i + 1)) i += 8;
      const bool blankAfter = blank(i + 1);
      const bool skip = blankBefore && blankHere && blankAfter;
      blankBefore = blankHere;
      blankHere = blankAfter;
      if (skip) continue;  // most of a page: nothing black near
      // The 24 pixels around the byte in each of the three rows, black as set bits.
      const bool inner = i > 0 && i + 2 < rowBytes;  // no neighbour byte outside the row or past the width
      unsigned windows[3];
      bool any = false, solid = true;
      for (int k = 0; k < 3; ++k) {
        const uint8_t* row = rows[k];
        windows[k] = inner ? ~((unsigned(row[i - 1]) << 16) | (unsigned(row[i]) << 8) | row[i + 1]) & 0xFFFFFFu
                           : (black(row, i - 1) << 16) | (black(row, i) << 8) | black(row, i + 1);
        any = any || windows[k];
        solid = solid && windows[k] == 0xFFFFFFu;
      }
      if (!any || solid) continue;
      // A pixel changes only when its neighbours of its own colour are a run of at most 3 round
      // it, and such a run never holds two opposite neighbours: a black pixel that can change has
      // a white neighbour across and one up or down, a white one a black neighbour across and one
      // up or down. Pixels on straight edges, most of an edge's length, are passed over.
      const unsigned middle = (windows[1] >> 8) & 0xFFu, left = (windows[1] >> 9) & 0xFFu,
                     right = (windows[1] >> 7) & 0xFFu, up = (windows[0] >> 8) & 0xFFu,
                     down = (windows[2] >> 8) & 0xFFu;
      // The byte's pixels from x 1 to width - 2.
      const int first = i == 0 ? 1 : 0, last = std::min(8, width - 1 - i * 8);
      const unsigned inside = (0xFFu >> first) & (0xFF00u >> last);
      unsigned candidates = ((middle & ~(left & right) & ~(up & down)) | (~middle & (left | right) & (up | down))) &
                            inside;
      if (!candidates) continue;
      unsigned byte = out[i];
      for (; candidates; candidates &= candidates - 1) {
        const int b = 7 - std::countr_zero(candidates);
        const unsigned shift = 14 - b;
        const unsigned n = (((windows[0] >> shift) & 7u) << 6) | (((windows[1] >> shift) & 7u) << 3) |
                           ((windows[2] >> shift) & 7u);
        const unsigned bit = 0x80u >> b;
        switch (actions[n]) {
          case 1: {
            // A thin line broken by a one-pixel gap: its pixels on either side of the gap read as
            // bumps, and taking them widened the gap (a staff line cut beside a stem lost that
            // note's head on a noisy page). A pixel with two black ones on one side in its row and
            // a one-pixel gap then black on the other stays. Not in the design's recognition
            // either. Measured on the noisy copies of the tuned pages: played F1 of a verovio page
            // 0.037 -> 0.882 (one eighth's head), of another 0.884 -> 0.892, no other copy moved.
            const unsigned row = windows[1] >> (13 - b);  // x+2 at bit 0 up to x-2 at bit 4
            const bool bridges = ((row & 0x1Bu) == 0x19u) || ((row & 0x1Bu) == 0x13u);
            if (!bridges) byte |= bit;
            break;
          }
          case 2: byte &= ~bit; break;
          default: break;
        }
      }
      out[i] = static_cast<uint8_t>(byte);
    }
  }
}

// Whether a ring of neighbours (as Ring gives it) holds one pixel, a diagonal one: the white
// neighbours of a white pixel, or the black ones of a black pixel.
bool IsPocket(unsigned white) { return white == 0x80u || white == 0x20u || white == 0x08u || white == 0x02u; }

// Whether pixel (x, y) of a page (a set bit background) is black; pixels off the page are not.
bool BlackAt(const uint8_t* bits, ptrdiff_t stride, int width, int height, int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return !((bits[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1u);
}

// Changes, in `bits` (smoothed from `before`), each pixel beside a pixel the smoothing changed
// (filled when `filled`, else taken) that is still as that one was before and whose ring of black
// neighbours (as Ring gives it) `mends` accepts. Every decision reads the smoothed page, so the
// changes do not run on. `changes` is scratch, reused between pages.
template <typename Mends>
void MendBesideChanges(uint8_t* bits, const uint8_t* before, ptrdiff_t stride, int width, int height, bool filled,
                       std::vector<std::pair<int, int>>& changes, Mends mends) {
  changes.clear();
  const int rowBytes = (width + 7) / 8;
  for (int y = 1; y + 1 < height; ++y) {
    const uint8_t* now = bits + y * stride;
    const uint8_t* was = before + y * stride;
    for (int i = 0; i < rowBytes; ++i) {
      // Eight bytes with no pixel changed go at once.
      if (i + 8 <= rowBytes) {
        uint64_t a, b;
        std::memcpy(&a, was + i, 8), std::memcpy(&b, now + i, 8);
        if ((filled ? a & ~b : ~a & b) == 0) {
          i += 7;
          continue;
        }
      }
      const auto changed = static_cast<uint8_t>(filled ? was[i] & ~now[i] : ~was[i] & now[i]);
      for (unsigned left = changed; left; left &= left - 1) {
        const int x = i * 8 + 7 - std::countr_zero(left);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 1 || ny < 1 || nx + 1 >= width || ny + 1 >= height) continue;
            if (BlackAt(bits, stride, width, height, nx, ny) == filled) continue;
            const auto at = [&](int ox, int oy) {
              return BlackAt(bits, stride, width, height, nx + ox, ny + oy) ? 1u : 0u;
            };
            const unsigned above = (at(-1, -1) << 2) | (at(0, -1) << 1) | at(1, -1);
            const unsigned middle = (at(-1, 0) << 2) | at(1, 0);
            const unsigned below = (at(-1, 1) << 2) | (at(0, 1) << 1) | at(1, 1);
            if (mends(Ring(above, middle, below))) changes.emplace_back(nx, ny);
          }
      }
    }
  }
  for (const auto& [x, y] : changes) {
    uint8_t& byte = bits[y * stride + (x >> 3)];
    const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
    byte = filled ? static_cast<uint8_t>(byte & ~bit) : static_cast<uint8_t>(byte | bit);
  }
}

// Two noise pixels on a diagonal through a line's lower (or upper) rows leave a notch that one
// smoothing pass does not fill: the outer pixel has its black neighbours in two runs until the
// inner one is filled. Fills, in `bits` (smoothed from `before`), each white pixel beside a pixel
// the smoothing filled whose white neighbours are now the whole row before or after it: a notch in
// a level edge. Every decision reads the smoothed page, so fills do not run on. Not in the design's
// recognition either. A whole second smoothing pass that filled every level notch also filled
// those where no first-pass fill stood and lost a flag (page 01's noisy copy 0.936 -> 0.910).
// Measured on the noisy copies of the tuned pages (played F1): 14 0.086 -> 0.974 (a staff line
// cut under a flag had its box swallow a rest), 53 0.070 -> 0.865 (6/8 no longer read 4/8), 41
// 0.938 -> 1.000, 50 0.937 -> 0.979, 08 0.964 -> 0.969, 38 0.534 -> 0.543; one note lost on each
// of 09 (0.941 -> 0.938, a tie read as a slur), 39 (0.958 -> 0.955) and 42 (0.902 -> 0.900), both
// at beams' lower edges beside stems. Tune degraded 0.821 -> 0.834; clean pages unchanged.
// Two noise pixels on a diagonal inside a stroke's edge, the inner one touching a white area at
// its corner, are joined to it and so no speck; the smoothing fills the outer one, and the inner
// one is left a pocket, white with only that diagonal neighbour white, which split the row it
// lies in (an open head's outline cut by a white pixel: the hollow's row read one pixel wide, and
// the half note was lost). Beside a fill such a pocket is filled too. Pockets with two white
// neighbours, filled as well, ate into the hollows' slanted ends (noisy copies of the tuned and
// fresh pages, played F1 summed -0.27). Measured on the noisy copies, played F1: 38 .807 -> .829
// (a half note), 39 .958 -> .979, 35 .986 -> .995, 50 .979 -> .984, fresh 101 .992 -> .996, 106
// .881 -> .887; no copy worse, clean pages unchanged.
// `fills` is scratch, reused between pages.
void FillNotchesBesideFills(uint8_t* bits, const uint8_t* before, ptrdiff_t stride, int width, int height,
                            std::vector<std::pair<int, int>>& fills) {
  MendBesideChanges(bits, before, stride, width, height, true, fills, [](unsigned black) {
    const unsigned white = ~black & 0xFFu;
    return white == 0xE0u || white == 0x0Eu || IsPocket(white);
  });
}

// The same pair outside a stroke: two noise pixels on a diagonal, the inner one touching the
// stroke at its corner, are joined to it; the smoothing takes the outer one and leaves the inner
// one hanging by a corner (a black pixel whose one black neighbour is diagonal), which read as the
// start of a flag or bent a head's outline. Beside a pixel the smoothing took, such a pixel goes
// too. Taking as well those with two black neighbours (a diagonal and one beside it) moved more
// (fresh 125 .835 -> .971, 38 .829 -> .855) but cut a triplet's digit (fresh 101 .996 -> .979);
// with three (a level bump) a note group of page 08 read as a time signature (.982 -> .168).
// Measured on the noisy copies after the pocket fill above, played F1: 31 .957 -> .983, fresh 110
// .939 -> .980, 122 .944 -> .972, 116 .904 -> .912; no copy worse, clean pages unchanged.
// `clears` is scratch, reused between pages.
void ClearCornerPixelsBesideClears(uint8_t* bits, const uint8_t* before, ptrdiff_t stride, int width, int height,
                                   std::vector<std::pair<int, int>>& clears) {
  MendBesideChanges(bits, before, stride, width, height, false, clears, [](unsigned black) { return IsPocket(black); });
}

}  // namespace

int DespeckleMusicPage(uint8_t* bits, int width, int height) {
  if (!bits || width <= 0 || height <= 0) return 0;
  const ptrdiff_t stride = ((width + 31) >> 3) & ~3;
  int interval = 0;
  // Lines are looked for up to the thickness they may have at the highest resolution.
  EstimateStaffIntervalOfRows(bits + (height - 1) * stride, -stride, width, height, 1, &interval, kMaxPageDpi);
  // The estimate looks for staves below the page's top eighth, so on a short page whose one or two
  // systems stand above it (a tune of a few lines) it finds none, and the noise stayed on the page
  // (three noisy verovio pages of the tuned set played F1 0.015-0.077). Looked for again in the
  // page's top quarter, whose rows from an eighth of it down the estimate reads: those pages play
  // 0.904, 0.881 and 0.984 (their clean pages as before).
  if (interval == 0 && height >= 8 * kShortPageRetryShare)
    EstimateStaffIntervalOfRows(bits + (height - 1) * stride, -stride, width, height / kShortPageRetryShare, 1,
                                &interval, kMaxPageDpi);
  const int side = std::max(interval / kSpeckIntervalShare, interval >= kTwoPixelSpeckInterval ? 2 : 0);
  if (side < 1) return 0;
  // The speck removal reads a set bit as black; the page's set bit is background. Both store their
  // rows bottom-up with the same stride.
  // The copy stays with the thread: fresh memory is slow to touch, and pages come one after another.
  struct Copy {
    ImageRecord record{};
    ~Copy() { FreeImageData(&record); }
  };
  thread_local Copy copy;
  ImageRecord& inverse = copy.record;
  if (!inverse.dib || GetImageWidth(&inverse) != width || GetImageHeight(&inverse) != height) {
    FreeImageData(&inverse);
    if (CreateImage(&inverse, height, width, IMAGE_BILEVEL) != IMG_OK) return 0;
  }
  // Eight bytes at a time (rows are whole 32-bit words).
  const size_t bytes = size_t(stride) * size_t(height);
  const auto flip = [&](const uint8_t* from, uint8_t* to) {
    size_t i = 0;
    for (uint64_t v; i + 8 <= bytes; i += 8) {
      std::memcpy(&v, from + i, 8);
      v = ~v;
      std::memcpy(to + i, &v, 8);
    }
    for (; i < bytes; ++i) to[i] = static_cast<uint8_t>(~from[i]);
  };
  flip(bits, inverse.bits);
  const int specks = RemoveSpecks(&inverse, side * side);
  // A scan with impulse noise has white specks inside black as well, which break heads and beams:
  // those go too (the page's own bits read the other way round), but only on such a page. The
  // narrow gaps of clean engraved symbols are white groups of this size as well (filling them cost
  // 5 notes of 135 on a clean piano page), and a clean page has next to no black specks, a noisy
  // one thousands per million pixels.
  if (int64_t(specks) * 1000000 >= kNoisySpecksPerMillion * int64_t(width) * height) {
    // The copy turned back is the page without its black specks.
    flip(inverse.bits, inverse.bits);
    RemoveSpecks(&inverse, side * side);
    std::memcpy(bits, inverse.bits, bytes);
    SmoothEdgeNoise(bits, inverse.bits, stride, width, height);
    thread_local std::vector<std::pair<int, int>> fills;
    thread_local std::vector<std::pair<int, int>> clears;
    ClearCornerPixelsBesideClears(bits, inverse.bits, stride, width, height, clears);
    FillNotchesBesideFills(bits, inverse.bits, stride, width, height, fills);
  } else if (specks > 0) {
    flip(inverse.bits, bits);
  }
  return side;
}

namespace {

// A reduced pixel is black when at least half of its block was: strokes keep their share of the
// page, so lines and stems thin in step with the staff interval.
constexpr int kReductionLevel = 128;

}  // namespace

bool ReduceToWorkingResolution(BilevelPageImage& image, std::vector<uint8_t>& packed) {
  if (!image || !PageResolutionInRange(image.dpi)) return false;
  const ptrdiff_t stride = image.stride;
  int interval = 0;
  EstimateStaffIntervalOfRows(image.rows + (image.height - 1) * stride, -stride, image.width, image.height, 1,
                              &interval, image.dpi);
  if (interval <= kWorkingStaffInterval + kWorkingIntervalTolerance) return false;
  const int width = static_cast<int>(int64_t{image.width} * kWorkingStaffInterval / interval);
  const int height = static_cast<int>(int64_t{image.height} * kWorkingStaffInterval / interval);
  const int dpi = image.dpi * kWorkingStaffInterval / interval;
  if (width < 1 || height < 1) return false;
  // The image library reads a set bit as black, the page a set bit as background; both keep their
  // rows bottom-up with the same stride.
  ImageRecord source{};
  if (CreateImage(&source, image.height, image.width, IMAGE_BILEVEL) != IMG_OK) {
    FreeImageData(&source);
    return false;
  }
  uint8_t* to = GetImageBits(&source);
  for (size_t i = 0; i < image.bytes(); ++i) to[i] = static_cast<uint8_t>(~image.rows[i]);
  ImageRecord* reduced = ImgResizeToBilevel(&source, width, height, kReductionLevel);
  FreeImageData(&source);
  if (!reduced) return false;
  const size_t bytes = size_t(GetImageStride(reduced)) * size_t(height);
  std::vector<uint8_t> rows(GetImageBits(reduced), GetImageBits(reduced) + bytes);
  ImgDelete(reduced);
  for (uint8_t& b : rows) b = static_cast<uint8_t>(~b);
  std::vector<uint8_t> page = PackPageImage(width, height, dpi, rows.data());
  const BilevelPageImage made = BilevelPageImageOf(page.data());
  if (!made) return false;
  packed.swap(page);  // the buffer keeps its address
  image = made;
  return true;
}
