#include "image/despeckle.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "image/library_report.h"

namespace {

struct Window {
  const ImageRecord* image;
  int width;
  int height;

  bool Black(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return GetBilevelPixel(GetImageRow(image, y), x);
  }

  // Whether the black pixel at (x, y) is a speck: no black neighbour, or at most three black
  // pixels in the 5-by-5 window around it.
  bool IsSpeck(int x, int y) const {
    int near = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && Black(x + dx, y + dy) && ++near > 3) return false;
    if (near == 0) return true;
    int total = near;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if ((std::abs(dx) == 2 || std::abs(dy) == 2) && Black(x + dx, y + dy) && ++total > 3) return false;
    return true;
  }
};

}  // namespace

int Despeckle(ImageRecord* result, const ImageRecord* bilevel) {
  if (GetImageType(bilevel) != IMAGE_BILEVEL) {
    ReportLibraryMessage("Despeckle", 1, "Image type not supported");
    return IMG_UNSUPPORTED;
  }
  const int status = CopyImage(result, bilevel);
  if (status != IMG_OK) {
    ReportLibraryMessage("Despeckle", 1, "Pb copy image");
    return status;
  }
  const Window source{bilevel, GetImageWidth(bilevel), GetImageHeight(bilevel)};
  const int w = source.width;
  const int h = source.height;
  for (int y = 2; y < h - 2; ++y) {
    const uint8_t* row = GetImageRow(bilevel, y);
    uint8_t* out = GetImageRow(result, y);
    for (int i = 0; i < (w + 7) / 8; ++i) {
      if (!row[i]) continue;
      for (int x = i * 8; x < i * 8 + 8; ++x)
        if (x >= 2 && x < w - 2 && GetBilevelPixel(row, x) && source.IsSpeck(x, y)) ClearBilevelPixel(out, x);
    }
  }
  const int edgeRows[] = {0, 1, h - 2, h - 1};
  const int edgeCols[] = {0, 1, w - 2, w - 1};
  for (int y : edgeRows)
    for (int x : edgeCols)
      if (source.Black(x, y) && source.IsSpeck(x, y)) ClearBilevelPixel(GetImageRow(result, y), x);
  return IMG_OK;
}

namespace {

// The groups of at most `maxPixels` set pixels, up to `limit` of them; `clear` clears each one found.
int FindSpecks(const ImageRecord* image, int maxPixels, bool clear, int limit = INT_MAX) {
  if (!image || GetImageBitCount(image) != 1 || maxPixels < 1) return 0;
  const int w = GetImageWidth(image), h = GetImageHeight(image);
  // Rows by their step from row 0, as GetImageRow finds them, without a call for each pixel.
  uint8_t* const top = GetImageRow(image, 0);
  const ptrdiff_t step = GetImageRowStep(image);
  const auto rowAt = [&](int y) { return top + static_cast<ptrdiff_t>(y) * step; };
  const auto black = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && GetBilevelPixel(rowAt(y), x);
  };
  // A group is held while it is followed; one pixel more than a speck proves it is not one.
  std::vector<std::pair<int, int>> group;
  group.reserve(static_cast<size_t>(maxPixels) + 1);
  // A byte whose eight pixels lie in a solid block of 3 rows by 3 bytes (72 pixels, all inside the
  // image) holds no speck smaller than that: on a noisy page's background pass this skips most of it.
  const bool solidBlocksSkip = maxPixels < 72;
  const int wholeBytes = w / 8;
  // The set pixels of a row (none for a row outside the image) at x - 1, x and x + 1 as bits 2, 1
  // and 0, read from its bytes at once away from the image's sides.
  const auto WindowBits = [&](const uint8_t* r, int x) -> unsigned {
    if (!r) return 0;
    const int i = x >> 3;
    if (i > 0 && i + 1 < wholeBytes) {
      const unsigned window = (unsigned{r[i - 1]} << 16) | (unsigned{r[i]} << 8) | r[i + 1];
      return (window >> (14 - (x & 7))) & 7u;
    }
    unsigned bits = 0;
    for (int dx = -1; dx <= 1; ++dx) bits = (bits << 1) | (x + dx >= 0 && x + dx < w && GetBilevelPixel(r, x + dx));
    return bits;
  };
  const auto WindowCount = [&](const uint8_t* r, int x) {
    constexpr int kSetOf[8] = {0, 1, 1, 2, 1, 2, 2, 3};  // a call to popcount without the instruction
    return kSetOf[WindowBits(r, x)];
  };
  // Eight bytes of a row at once: the clear or solid stretches of a page are passed over a word at a
  // time rather than a byte at a time (each skipped byte is one the byte tests would skip).
  const int rowBytes = (w + 7) / 8;
  const auto word = [](const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  // Lone pixels (impulse noise is mostly these) are told 64 at a time, as a row's followed pixels
  // first reach a word: sixty-four pixels of a row from byte 8k, the first the highest bit, none
  // past the width.
  const auto Pixels64 = [&](const uint8_t* r, int k) -> uint64_t {
    if (!r) return 0;
    const int first = 8 * k;
    uint64_t v = 0;
    if (first + 8 <= wholeBytes) {
      std::memcpy(&v, r + first, 8);
      return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    }
    for (int b = 0; b < 8; ++b) {
      const int at = first + b;
      const unsigned bits = at < wholeBytes ? r[at] : at < rowBytes ? r[at] & (0xFF00u >> (w & 7)) : 0u;
      v |= uint64_t{bits & 0xFFu} << (56 - 8 * b);
    }
    return v;
  };
  // The pixels of word k whose left or right neighbour is set, the sides reaching into the next
  // words; with the word's own set pixels, those of a row that neighbour a pixel above or below.
  const auto Sides = [&](const uint8_t* r, int k, uint64_t v) -> uint64_t {
    if (!r) return 0;
    const uint64_t before = k > 0 ? r[8 * k - 1] & 1u : 0u;
    const uint64_t after = 8 * k + 8 < rowBytes ? r[8 * k + 8] >> 7 : 0u;
    return (v >> 1) | (v << 1) | (before << 63) | after;
  };
  const auto Spread = [&](const uint8_t* r, int k) __attribute__((always_inline)) -> uint64_t {
    const uint64_t v = Pixels64(r, k);
    return v | Sides(r, k, v);
  };
  int found = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = GetImageRow(image, y);
    const uint8_t* above = y > 0 ? GetImageRow(image, y - 1) : nullptr;
    const uint8_t* below = y + 1 < h ? GetImageRow(image, y + 1) : nullptr;
    int loneWord = -1;  // the word of the row whose lone pixels are told, in `lone`
    uint64_t lone = 0;
    for (int x = 0; x < w; ++x) {
      int i = x >> 3;
      // The set pixels of x's byte from x on, but for the lone ones.
      unsigned ahead = row[i] & (0xFFu >> (x & 7));
      if (ahead && i >> 3 != loneWord) {
        // Every lone pixel of the word lies at x or after it: the pixels before x in it were clear
        // or in a run or block passed over. Each is a group of one; where the limit falls among
        // them they are followed one by one.
        const int k = i >> 3;
        const uint64_t here = Pixels64(row, k);
        lone = 0;
        // Only a pixel without a neighbour in the word's own row can be one: the runs of the ink
        // and of a set background are passed on that alone.
        if (here & ~((here >> 1) | (here << 1))) {
          lone = here & ~(Sides(row, k, here) | Spread(above, k) | Spread(below, k)) & (~uint64_t{0} >> (x & 63));
          int count = 0;
          for (uint64_t rest = lone; rest; rest &= rest - 1) ++count;
          if (found + int64_t{count} >= limit) {
            lone = 0;
          } else if (count) {
            found += count;
            if (clear && 8 * k + 8 <= rowBytes) {
              uint64_t bytes = std::endian::native == std::endian::little ? __builtin_bswap64(lone) : lone;
              bytes = word(row + 8 * k) & ~bytes;
              std::memcpy(rowAt(y) + 8 * k, &bytes, 8);
            } else if (clear) {
              for (int b = 8 * k; b < rowBytes; ++b) rowAt(y)[b] &= static_cast<uint8_t>(~(lone >> (56 - 8 * (b - 8 * k))));
            }
          }
        }
        loneWord = k;
      }
      ahead &= ~static_cast<unsigned>(lone >> (56 - 8 * (i & 7))) & 0xFFu;
      if (!ahead) {
        while (i + 9 <= rowBytes && word(row + i + 1) == 0) i += 8;
        x = (i << 3) | 7;
        continue;
      }
      if (solidBlocksSkip && above && below && i > 0 && i + 1 < wholeBytes && (x & 7) == 0) {
        bool solid = true;
        for (const uint8_t* r : {above, row, below}) solid = solid && r[i - 1] == 0xFF && r[i] == 0xFF && r[i + 1] == 0xFF;
        if (solid) {
          // The next byte is solid too while the column of bytes after it is.
          while (i + 10 <= wholeBytes && (word(above + i + 2) & word(row + i + 2) & word(below + i + 2)) == ~uint64_t{0})
            i += 8;
          while (i + 2 < wholeBytes && above[i + 2] == 0xFF && row[i + 2] == 0xFF && below[i + 2] == 0xFF) ++i;
          x = (i << 3) | 7;
          continue;
        }
      }
      // On to the first of them (set bits past the width end the row).
      x = (i << 3) + std::countl_zero(static_cast<uint8_t>(ahead));
      if (x >= w) break;
      // A group holds at least the set pixels of the 3 × 3 window around any of its pixels; a lone
      // pixel is a group of one, first in row order, whatever the size (impulse noise is mostly
      // these), told before its run and column are followed.
      const int near = WindowCount(above, x) + WindowCount(row, x) + WindowCount(below, x);
      if (near == 1) {
        ++found;
        if (clear) ClearBilevelPixel(rowAt(y), x);
        if (found >= limit) return found;
        continue;
      }
      // A run of more set pixels than a speck holds, across or down, is in no speck: across, the
      // whole run is passed over (on a noisy page's background pass most pixels lie in such runs).
      int runEnd = x + 1;
      while (runEnd < w && runEnd - x <= maxPixels && GetBilevelPixel(row, runEnd)) ++runEnd;
      int runStart = x;
      while (runStart > 0 && runEnd - runStart <= maxPixels && GetBilevelPixel(row, runStart - 1)) --runStart;
      if (runEnd - runStart > maxPixels) {
        // Whole set bytes at a time, then pixel by pixel (the background of an inverted page).
        while (runEnd < w && GetBilevelPixel(row, runEnd)) {
          if ((runEnd & 7) == 0 && runEnd + 64 <= w && word(row + (runEnd >> 3)) == ~uint64_t{0})
            runEnd += 64;
          else if ((runEnd & 7) == 0 && runEnd + 8 <= w && row[runEnd >> 3] == 0xFF)
            runEnd += 8;
          else
            ++runEnd;
        }
        x = runEnd - 1;
        continue;
      }
      // The whole run lies in x's group: whatever x's group proves to be, the run is done with it.
      const int runLast = runEnd - 1;
      int down = 1;
      for (int yy = y - 1; yy >= 0 && down <= maxPixels && black(x, yy); --yy) ++down;
      for (int yy = y + 1; yy < h && down <= maxPixels && black(x, yy); ++yy) ++down;
      if (down > maxPixels) {
        x = runLast;
        continue;
      }
      if (near > maxPixels) {
        x = runLast;
        continue;
      }
      group.assign(1, {x, y});
      for (size_t next = 0; next < group.size() && static_cast<int>(group.size()) <= maxPixels; ++next) {
        const auto [gx, gy] = group[next];
        // The set pixels of each row of the 3 × 3 window at once (the group is the same whatever
        // the order its pixels are found in).
        for (int ny = std::max(gy - 1, 0); ny <= std::min(gy + 1, h - 1); ++ny)
          for (unsigned bits = WindowBits(rowAt(ny), gx); bits; bits &= bits - 1) {
            const int nx = gx + 1 - std::countr_zero(bits);
            if (std::find(group.begin(), group.end(), std::pair<int, int>{nx, ny}) == group.end()) group.push_back({nx, ny});
          }
      }
      x = runLast;
      if (static_cast<int>(group.size()) > maxPixels) continue;
      // Counted once: from its first pixel in row order.
      const auto [fx, fy] = group.front();
      bool first = true;
      for (const auto& p : group) first = first && (p.second > fy || (p.second == fy && p.first >= fx));
      if (!first) continue;
      ++found;
      if (clear)
        for (const auto& p : group) ClearBilevelPixel(rowAt(p.second), p.first);
      if (found >= limit) return found;
    }
  }
  return found;
}

}  // namespace

int RemoveSpecks(ImageRecord* bilevel, int maxPixels) { return FindSpecks(bilevel, maxPixels, true); }

int CountSpecks(const ImageRecord* bilevel, int maxPixels, int limit) {
  return limit < 1 ? 0 : FindSpecks(bilevel, maxPixels, false, limit);
}

int SpeckSizeFor(int dpi) {
  // The dot of an i in 9-point text is about 3 × 3 pixels at 200 dpi and grows with the square of
  // the resolution; a speck is at most a third of it.
  const double scale = dpi > 0 ? dpi / 200.0 : 1.0;
  return std::max(1, static_cast<int>(3 * scale * scale + 0.5));
}
