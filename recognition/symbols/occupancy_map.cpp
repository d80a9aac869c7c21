/*
 * Paints rectangles, row spans and slanted quadrilaterals as background into a one-bit page image
 * while keeping track of where the staff lines run. Init cuts the lines into short boxes and must
 * come before any painting, since it also binds the map to the job's rows. Painting either spares
 * those boxes or, with paintAll, goes through them and leaves it to RestoreStaffLines to ink them
 * again. The run-length page does not follow the image by itself: Reencode has to be called after
 * the last change.
 */
#include "recognition/symbols/occupancy_map.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"

void COccupancyMap::Clear() {
  state = 0;
  spans_.clear();
  groups_.clear();
}

void COccupancyMap::Free() {
  spans_ = {};
  groups_ = {};
  state = 0;
}

// Each staff yields (samples - 1) * 2^levels * 5 boxes; with 11 samples and 3 levels that is 10 *
// 8 * 5 = 400. paintAll is reset here, so a caller who wants it must set it afterwards.
void COccupancyMap::Init(PageJobRecord* pageJob, const StaffList& staves, int levels) {
  spans_.clear();
  groups_.clear();
  state = 1;
  paintAll = 0;
  step = 65535;
  job = pageJob;
  const BilevelPageImage image = job ? job->image : BilevelPageImage{};
  bits = image.rows;
  stride = image.stride;
  height = image.height;
  header = PageGeometryValues{static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height),
                              static_cast<uint16_t>(image.stride), static_cast<uint32_t>(image.bytes()), 1};

  levels = std::clamp(levels, 0, 8);
  const int t = 1 << levels;
  const int count = std::clamp<int>(staves.count, 0, kMaxStaves);
  size_t pieces = 0;
  for (int s = 0; s < count; ++s) {
    const int k = std::min(staves.staves[s].samples(), kMaxSamples);
    if (k > 1) pieces += static_cast<size_t>(k - 1) * t * 5;
  }
  try {
    spans_.reserve(pieces);
    groups_.reserve(count);
  } catch (const std::bad_alloc&) {
    spans_ = {};  // no pieces: painting spares nothing, restoring repaints nothing
    pieces = 0;
  }
  // Without pieces the step stays at 65535, and MarkRowSpan then paints in chunks of that width.
  if (pieces == 0) return;

  std::vector<POINT> p(t + 1);
  for (int s = 0; s < count; ++s) {
    const StaffRecord& staff = staves.staves[s];
    const int k = std::min(staff.samples(), kMaxSamples);
    const int margin = staff.barThreshold / 10;
    SpanGroup group{static_cast<int32_t>(spans_.size()), 0, INT32_MAX, INT32_MIN};
    for (int line = 1; line <= 5; ++line) {
      for (int i = 0; i + 1 < k; ++i) {
        const int32_t* a = staff.sample(i);
        const int32_t* b = staff.sample(i + 1);
        // Element 0 of a sample is its x, elements 1 to 5 are the y of the five lines there.
        p[0] = POINT{a[0], a[line]};
        p[t] = POINT{b[0], b[line]};
        // The points between two samples are found by halving. For t = 8 the first level sets
        // p[4], the second p[2] and p[6], the third the odd ones, so both neighbours are known
        // when a midpoint is taken.
        for (int level = 1; level <= levels; ++level) {
          const int d = t >> level;
          for (int j = d; j < t; j += 2 * d) {
            p[j].x = (p[j - d].x + p[j + d].x) >> 1;
            p[j].y = (p[j - d].y + p[j + d].y) >> 1;
          }
        }
        for (int j = 0; j < t; ++j) {
          const RECT r{p[j].x, std::min(p[j].y, p[j + 1].y) - margin, p[j + 1].x,
                       std::max(p[j].y, p[j + 1].y) + margin};
          spans_.push_back(r);
          step = std::min<int32_t>(step, r.right - r.left);
          group.top = std::min(group.top, r.top);
          group.bottom = std::max(group.bottom, r.bottom);
        }
      }
    }
    group.end = static_cast<int32_t>(spans_.size());
    if (group.end > group.begin) groups_.push_back(group);
  }
  // MarkRowSpan tests only the two ends of a chunk against a piece. Keeping the chunk narrower
  // than the narrowest piece ensures that no piece can lie unnoticed between them.
  step -= 2;
  if (step < 1) step = 1;
}

// Rows are stored bottom up and the highest bit of a byte is its leftmost pixel. Pixels a = 3 up
// to b = 6 in one byte give 0x1F & 0xFC = 0x1C, that is bits 3, 4 and 5. When b is a multiple of 8
// the byte at b / 8 is not touched, as it may lie past the row.
void COccupancyMap::PaintBits(int y, int a, int b, bool set) {
  if (!bits || y < 0 || y >= height) return;
  a = std::max(a, 0);
  b = std::min<int>(b, header.width);
  if (b <= a) return;
  uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * stride;
  const int first = a / 8, last = b / 8;
  auto apply = [set](uint8_t& byte, uint8_t mask) { byte = set ? byte | mask : byte & ~mask; };
  if (first == last) {
    apply(row[first], static_cast<uint8_t>((0xFF >> (a % 8)) & (0xFF << (8 - b % 8))));
    return;
  }
  apply(row[first], static_cast<uint8_t>(0xFF >> (a % 8)));
  if (last > first + 1) std::memset(row + first + 1, set ? 0xFF : 0x00, last - first - 1);
  if (b % 8) apply(row[last], static_cast<uint8_t>(0xFF << (8 - b % 8)));
}

void COccupancyMap::MarkRect(const RECT& r) {
  if (r.right - r.left <= 0) return;
  for (int y = r.top; y < r.bottom; ++y) MarkRowSpan(y, r.left, r.right);
}

void COccupancyMap::MarkRowSpan(int y, int x1, int x2) {
  if (!bits || y < 0 || y >= height) return;
  if (x1 < 0) x1 = 0;
  if (x2 < 0 || x1 >= header.width) return;
  if (x2 > header.width) x2 = header.width;
  // The staves whose pieces reach row y.
  const SpanGroup* near[kMaxStaves];
  int nearCount = 0;
  if (!paintAll)
    for (const SpanGroup& g : groups_)
      if (g.top <= y && y <= g.bottom && nearCount < kMaxStaves) near[nearCount++] = &g;
  // With a piece from 20 to 30 and a chunk of 8, the chunk 16..24 is cut to 16..20 and the chunk
  // 24..32 to 30..32, so the line between them keeps its ink.
  const int chunk = std::max(1, static_cast<int>(step));
  for (int c = x1; c < x2; c += chunk) {
    int start = c, end = std::min(c + chunk, x2);
    for (int g = 0; g < nearCount; ++g) {
      for (int i = near[g]->begin; i < near[g]->end; ++i) {
        const RECT& s = spans_[i];
        if (y < s.top || y > s.bottom) continue;
        if (start >= s.left && start < s.right) start = s.right;
        if (end > s.left && end <= s.right) end = s.left;
      }
    }
    if (end > start) PaintBits(y, start, end, true);
  }
}

// For each row, e is the offset from x1 at which the slanted top edge crosses it and f the same
// for the bottom edge, -1 when there is no crossing.
void COccupancyMap::MarkQuad(int x1, int top1, int bottom1, int x2, int top2, int bottom2) {
  const int W = x2 - x1;
  const int yTop = std::min(top1, top2), yBottom = std::max(bottom1, bottom2);
  const int mBottom = std::min(bottom1, bottom2);
  for (int y = yTop; y < yBottom; ++y) {
    const int c = y - yTop;
    int e = -1, f = -1;
    if (y >= std::min(top1, top2) && y <= std::max(top1, top2)) {
      if (top2 < top1) e = W - c * W / (top1 - top2);
      else if (top2 > top1) e = c * W / (top2 - top1);
    }
    if (y >= std::min(bottom1, bottom2) && y <= std::max(bottom1, bottom2)) {
      if (bottom2 < bottom1) f = W - (y - mBottom) * W / (bottom1 - bottom2);
      else if (bottom2 > bottom1) f = (y - mBottom) * W / (bottom2 - bottom1);
    }
    if (e >= 0 && f >= 0 && f < e) std::swap(e, f);
    // The bottom edge sinks to the right here, so the row is inside from the crossing to the right
    // side, and the crossing becomes the start.
    if (bottom1 <= y && y <= bottom2 && f >= 0 && e < 0) {
      e = f;
      f = -1;
    }
    // The top edge sinks to the right, so the row is inside from the left side up to the crossing.
    // With W = 20, top1 = 10 and top2 = 14, row 12 crosses at 2 * 20 / 4 = 10 and offsets 0 to 10
    // are painted.
    if (top1 <= y && y <= top2) {
      if (e < 0) e = 0;
      else if (f < 0) {
        f = e;
        e = 0;
      }
    } else if (e < 0) {
      e = 0;
    }
    if (f < 0) f = W;
    const int from = x1 + e > x2 ? x1 : x1 + e;
    MarkRowSpan(y, from, std::min(x1 + f, x2));
  }
}

// Inks the full boxes, bottom row included as in MarkRowSpan's test, whether or not the scan had
// ink at each pixel.
void COccupancyMap::RestoreStaffLines() {
  for (const RECT& s : spans_)
    for (int y = std::max<int>(s.top, 0); y <= s.bottom && y < height; ++y) PaintBits(y, s.left, s.right, false);
}

int COccupancyMap::Reencode(RecognitionPage& page) const {
  // The encoder gets only the page and the bits, so a page of another size or stride than the map
  // was built for is refused.
  if (!bits || page.geometry.width != header.width || page.geometry.height != header.height ||
      page.geometry.stride != header.stride)
    return 0;
  return ReencodeRunLengthPage(page, bits);
}

// Null also when the memory cannot be had, so callers must test the result.
std::unique_ptr<uint8_t[]> CopyPageImage(const COccupancyMap& map) {
  const BilevelPageImage image = map.job ? map.job->image : BilevelPageImage{};
  if (!image) return nullptr;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[image.bytes()]);
  if (copy) std::memcpy(copy.get(), image.rows, image.bytes());
  return copy;
}

// Only pointers change hands, and freeing either buffer stays with the caller. Without a job the
// caller gets its own rows back, so the exchange remains harmless.
uint8_t* SwapPageImage(COccupancyMap& map, uint8_t* rows) {
  if (!map.job) return rows;
  uint8_t* previous = map.job->image.rows;
  map.job->image.rows = rows;
  map.bits = rows;
  return previous;
}
