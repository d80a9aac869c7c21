#include "ocr/zone_specks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/despeckle.h"

namespace ocr {
namespace {

// A zone counts as speckled from one speck per this many pixels: a clean scan holds a few specks a
// page, impulse noise one every few dozen pixels.
constexpr int kSpeckledArea = 5000;

// The zone's pixels as bits, rows of whole bytes with a blank byte on each side and a blank row
// above and below; bits past the width are blank.
struct Pixels {
  int w, h, bytes;
  std::vector<uint8_t> bits;
  explicit Pixels(const ImageRecord* image)
      : w(GetImageWidth(image)),
        h(GetImageHeight(image)),
        bytes((w + 7) / 8),
        bits(static_cast<size_t>(bytes + 2) * (h + 2), 0) {
    const uint8_t last = static_cast<uint8_t>(0xFF00 >> (w - 8 * (bytes - 1)));
    for (int y = 0; y < h; ++y) {
      uint8_t* to = Row(y);
      std::copy_n(GetImageRow(image, y), bytes, to);
      if (bytes > 0) to[bytes - 1] &= last;
    }
  }
  uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(y + 1) * (bytes + 2) + 1; }
  const uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y + 1) * (bytes + 2) + 1; }
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h && ((Row(y)[x >> 3] >> (7 - (x & 7))) & 1);
  }
  // Whether one of the four 2 × 2 blocks holding (x, y) is all black.
  bool InBlock(int x, int y) const {
    for (int dy = -1; dy <= 0; ++dy)
      for (int dx = -1; dx <= 0; ++dx)
        if (At(x + dx, y + dy) && At(x + dx + 1, y + dy) && At(x + dx, y + dy + 1) && At(x + dx + 1, y + dy + 1))
          return true;
    return false;
  }
};

// Eight bytes of a row at once.
uint64_t Word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Byte i of a row of bits moved one pixel: each bit then holds the pixel on its left (right).
unsigned FromLeft(const uint8_t* row, int i) { return (row[i] >> 1) | ((row[i - 1] & 1u) << 7); }
unsigned FromRight(const uint8_t* row, int i) { return ((row[i] << 1) & 0xFFu) | (row[i + 1] >> 7); }

// A black pixel stuck on a letter's edge: in no black 2 × 2 block itself, its black neighbours (one
// to three) all on one side of it and each in a black block of the letter's body. The tip of a
// one-pixel stroke has neighbours in no block and stays.
bool StuckSpeck(const Pixels& p, int x, int y) {
  if (!p.At(x, y) || p.InBlock(x, y)) return false;
  int count = 0, above = 0, below = 0, left = 0, right = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if ((!dx && !dy) || !p.At(x + dx, y + dy)) continue;
      if (!p.InBlock(x + dx, y + dy)) return false;
      ++count;
      above += dy < 0, below += dy > 0, left += dx < 0, right += dx > 0;
    }
  return count > 0 && (above == count || below == count || left == count || right == count);
}

}  // namespace

const ImageRecord* ZoneWithoutSpecks(const ImageRecord* zone, ImageRecord& cleaned, bool* speckled) {
  if (speckled) *speckled = false;
  if (!zone || GetImageBitCount(zone) != 1) return zone;
  const int size = SpeckSizeFor(GetImageXResolution(zone));
  // Removing the specks from the copy counts them as counting the zone would: a group's pixels
  // decide for that group alone. A zone without any is not copied.
  if (CountSpecks(zone, size, 1) == 0 || CopyImage(&cleaned, zone) != 0) return zone;
  const int specks = RemoveSpecks(&cleaned, size);
  const double area = static_cast<double>(GetImageWidth(zone)) * GetImageHeight(zone);
  if (specks * static_cast<double>(kSpeckledArea) < area) return &cleaned;
  if (speckled) *speckled = true;
  // A speckled zone: the decisions read the zone as the lone specks left it. Eight pixels at a
  // time: the white ones that cut a stroke, and the black ones in no black 2 × 2 block, the only
  // ones that can be stuck specks (each of those is looked at alone).
  const Pixels p(&cleaned);
  const int bytes = p.bytes;
  // A white pixel cuts a stroke when it has black on both sides, left and right or above and
  // below: it is filled. Impulse noise of a scan whitens one pixel in forty or so; after blur and
  // threshold the hairlines of a small font are one pixel thick, so one such pixel breaks an arch
  // or a stem into two shapes that are read as two letters ("h" as "l!"). Letters a pixel apart are
  // joined too, which the splitting of touching shapes undoes, where a broken letter is seldom
  // mended. Measured on speckled 9-point lines in the training fonts at 200 dpi: two to four words
  // in a hundred more read than filling only white pixels closed on all four sides.
  // Byte i + 1 of `above` (`here`): the pixels of row y - 1 (y) at the top left of an all-black
  // 2 × 2 block.
  std::vector<uint8_t> above(static_cast<size_t>(bytes) + 2, 0), here(above.size(), 0);
  const auto blocksOf = [&](int y, std::vector<uint8_t>& out) {
    const uint8_t* a = p.Row(y);
    const uint8_t* b = p.Row(y + 1);
    for (int i = 0; i < bytes; ++i) {
      // Eight bytes with no pixel black in both rows start no block.
      if (i + 8 <= bytes && (Word(a + i) & Word(b + i)) == 0) {
        std::fill_n(out.begin() + i + 1, 8, uint8_t{0});
        i += 7;
        continue;
      }
      out[size_t(i) + 1] = static_cast<uint8_t>(a[i] & FromRight(a, i) & b[i] & FromRight(b, i));
    }
  };
  const uint8_t last = static_cast<uint8_t>(0xFF00 >> (p.w - 8 * (bytes - 1)));
  for (int y = 0; y < p.h; ++y) {
    std::swap(above, here);
    if (y == 0) std::fill(above.begin(), above.end(), uint8_t{0});
    blocksOf(y, here);
    const uint8_t* up = p.Row(y - 1);
    const uint8_t* mid = p.Row(y);
    const uint8_t* down = p.Row(y + 1);
    uint8_t* row = GetImageRow(&cleaned, y);
    for (int i = 0; i < bytes; ++i) {
      // A byte without black pixels changes only where black lies above and below: the blank
      // stretches of a page are passed over eight bytes at a time.
      while (i + 8 <= bytes && (Word(mid + i) | (Word(up + i) & Word(down + i))) == 0) i += 8;
      if (i >= bytes) break;
      if ((mid[i] | (up[i] & down[i])) == 0) continue;
      const unsigned b = mid[i];
      const unsigned valid = i + 1 < bytes ? 0xFFu : last;
      const unsigned breaks = ~b & ((FromLeft(mid, i) & FromRight(mid, i)) | (up[i] & down[i])) & valid;
      const unsigned inBlock = above[size_t(i) + 1] | FromLeft(above.data() + 1, i) | here[size_t(i) + 1] |
                               FromLeft(here.data() + 1, i);
      unsigned stuck = 0;
      for (unsigned loose = b & ~inBlock & 0xFFu; loose;) {
        const int k = 7 - std::countr_zero(loose);
        loose &= loose - 1;
        if (StuckSpeck(p, 8 * i + k, y)) stuck |= 0x80u >> k;
      }
      if (stuck | breaks) row[i] = static_cast<uint8_t>((row[i] & ~stuck) | breaks);
    }
  }
  // What the cuts left alone.
  RemoveSpecks(&cleaned, size);
  return &cleaned;
}

}  // namespace ocr
