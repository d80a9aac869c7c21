/*
 * Cuts a bilevel page into zones and reads them one after another. OcrPageZones takes out specks,
 * lets DetectZones fill a list and passes its records to AreaOcrDeskewed. DetectZones groups inked
 * tiles into shapes, drops and merges some, orders the rest and calls itself on a crop of each
 * with tiles one pixel smaller, until a zone is low, passes as a paragraph or the tiles get too
 * fine. When the grid, the shapes or the merging fail, the image goes into the list uncut, so its
 * text is still read.
 */
#include "ocr/page_zones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/library_report.h"
#include "image/profiles.h"
#include "image/tiff_file.h"
#include "ocr/blobify.h"
#include "ocr/image_list.h"
#include "ocr/library_report.h"
#include "ocr/reading_context.h"
#include "ocr/shape_list.h"
#include "ocr/zone_ocr.h"
#include "ocr/zone_specks.h"

namespace ocr {

namespace {

// The tile grid of an image: one pixel per tile, black when the tile holds ink, with the tile's
// black pixel count beside it.
struct TileGrid {
  ImageRecord image{};
  std::vector<int32_t> black;
  int32_t width = 0, height = 0;
  // Frees the image on every way out of a DetectZones round; a copied grid would free it twice, so
  // grids go by reference.
  ~TileGrid() { FreeImageData(&image); }
};

// The black pixels of each byte value.
constexpr auto kBitsSet = [] {
  std::array<uint8_t, 256> n{};
  for (int b = 0; b < 256; ++b) n[b] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(b)));
  return n;
}();

bool BuildTileGrid(const ImageRecord* source, int32_t tw, int32_t th, TileGrid& grid) {
  const int32_t w = GetImageWidth(source), h = GetImageHeight(source);
  // Rounded up, so a partial tile at the edge counts: 100 pixels in tiles of 24 make 5.
  grid.width = (w + tw - 1) / tw;
  grid.height = (h + th - 1) / th;
  if (CreateImage(&grid.image, grid.height, grid.width, IMAGE_BILEVEL) != IMG_OK) return false;
  grid.black.assign(static_cast<size_t>(grid.width) * grid.height, 0);
  // The tile of each byte of a row whose eight pixels lie in one tile and inside the width (its
  // ink counted at once), else -1.
  const int32_t bytes = (w + 7) / 8;
  std::vector<int32_t> byteTile(static_cast<size_t>(bytes));
  // With tiles of 12, byte 0 (pixels 0 to 7) lies in tile 0, but byte 1 (8 to 15) straddles tiles
  // 0 and 1 and gets -1.
  for (int32_t xb = 0; xb < bytes; ++xb)
    byteTile[xb] = xb * 8 + 7 < w && xb * 8 / tw == (xb * 8 + 7) / tw ? xb * 8 / tw : -1;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = GetImageRow(source, y);
    int32_t* counts = &grid.black[static_cast<size_t>(y / th) * grid.width];
    for (int32_t xb = 0; xb < bytes; ++xb) {
      if (!row[xb]) continue;
      if (byteTile[xb] >= 0) {
        counts[byteTile[xb]] += kBitsSet[row[xb]];
        continue;
      }
      // Stops at the width, so padding bits in the last byte are not counted as ink.
      for (int32_t x = xb * 8; x < std::min(w, xb * 8 + 8); ++x)
        if (GetBilevelPixel(row, x)) ++counts[x / tw];
    }
  }
  for (int32_t gy = 0; gy < grid.height; ++gy) {
    uint8_t* row = GetImageRow(&grid.image, gy);
    for (int32_t gx = 0; gx < grid.width; ++gx)
      if (grid.black[static_cast<size_t>(gy) * grid.width + gx]) SetBilevelPixel(row, gx);
  }
  return true;
}

// Removes vertical bars and sparse zones.
void PurgeZones(ShapeList* zones, const TileGrid& grid, int32_t tw, int32_t th, int32_t imageWidth,
                int32_t imageHeight) {
  // Runs from the end, so a removal does not shift the zones still to be tested.
  for (int32_t i = zones->count - 1; i >= 0; --i) {
    const ShapeRecord* z = zones->items[i];
    const int32_t w = ShapeWidth(z), h = ShapeHeight(z), n = z->count;
    bool keep;
    // Whole-number division: 11 tiles high by 1 wide is removed, while 21 by 2 gives 10 and goes
    // on to the next tests.
    if (h / w > 10) {
      keep = false;
    } else if (n >= w * h / 2 && w / h <= 10 && w * h > 16) {
      // A large zone that fills at least half its box stays without its ink being counted.
      keep = true;
    } else {
      // Edge tiles add only their part inside the image to the area, or zones at the right and
      // bottom would seem too sparse.
      int64_t black = 0, area = 0;
      for (int32_t p = 0; p < n; ++p) {
        const ShapePoint& t = z->points[p];
        black += grid.black[static_cast<size_t>(t.y) * grid.width + t.x];
        area += static_cast<int64_t>(std::min(tw, imageWidth - t.x * tw)) * std::min(th, imageHeight - t.y * th);
      }
      // Ink above 4 % of the zone's tiles keeps it. Lines of a light face are sparse: rendered
      // lines in the training fonts made zones of 8 to 10 % (clean at 300 dpi as well as blurred
      // and speckled at 200 dpi), where zones of stray specks hold 0 to 2 %. Above 10 %, as the
      // rule stood, 4 of 300 clean 300-dpi lines and 23 of 300 speckled 9-point lines at 200 dpi
      // were dropped unread; above 4 % they are read (clean words from 96-98 % to 99 %).
      keep = area > 0 && black * 100 / area > 4;
    }
    if (!keep) RemoveShapeAt(zones, i);
  }
}

// Allows four tiles of overhang on each side.
bool Within(const ShapeRecord* inner, const ShapeRecord* outer) {
  return inner->minX >= outer->minX - 4 && inner->maxX <= outer->maxX + 4 && inner->minY >= outer->minY - 4 &&
         inner->maxY <= outer->maxY + 4;
}

bool ShouldMerge(const ShapeRecord* r, const ShapeRecord* q, int32_t tw, int32_t th) {
  const double ov = VerticalOverlap(r, q), oh = HorizontalOverlap(r, q);
  if (ov > 0.8) {
    // Empty tiles between the two, whichever is on the left: 5..10 and 13..20 give max(3, -15) - 1
    // = 2. Negative when they share columns.
    const int32_t gap = std::max(q->minX - r->maxX, r->minX - q->maxX) - 1;
    const auto small = [&](const ShapeRecord* s) {
      // Measured in pixels against the whole page's width, not the crop's, so the limit stays the
      // same at deeper levels.
      return th * ShapeHeight(s) < 50 || tw * ShapeWidth(s) < Reading().pageWidth / 6;
    };
    if (gap >= 0 && gap <= 4 && (small(r) || small(q))) return true;
  }
  if (Within(r, q) || Within(q, r)) return true;
  return (ov > 0.6 && oh > 0.1) || (oh > 0.6 && ov > 0.1);
}

// 0, or -1 when memory ran out.
int MergeZones(ShapeList* zones, int32_t tw, int32_t th) {
  // Passes repeat until one merges nothing, because a zone that grew may now meet one tested
  // before it. Each merge removes a zone, so this ends.
  for (bool merged = true; merged;) {
    merged = false;
    for (int32_t i = 0; i < zones->count; ++i) {
      for (int32_t j = i + 1; j < zones->count; ++j) {
        if (!ShouldMerge(zones->items[i], zones->items[j], tw, th)) continue;
        ShapeRecord* into = zones->items[i];
        const ShapeRecord* from = zones->items[j];
        // Only a shape that nobody else holds, with no image or attachment, may be changed in
        // place; otherwise a new shape takes its slot.
        if (into->refCount == 1 && !into->image && !into->attached) {
          // Taken in where it is, its room doubling: a zone that takes in many others on a noisy
          // page is not copied whole at each of them.
          const int32_t total = into->count + from->count;
          if (into->capacity < total && GrowShapePoints(into, std::max(total, 2 * into->capacity)) != 0) return -1;
          if (MixShapes(from, into) != 0) return -1;
        } else {
          ShapeRecord* both = AddShapes(into, from);
          if (!both) return -1;
          ReplaceShapeAt(zones, i, both);
        }
        RemoveShapeAt(zones, j);
        merged = true;
        // The loop's ++j restarts at i + 1, since the grown zone may now take in zones it was
        // refused before.
        j = i;
      }
    }
  }
  return 0;
}

// Returns -1 once all zones are chosen, which ends ReadingOrder.
int32_t Topmost(const ShapeList* zones, const std::vector<bool>& chosen) {
  int32_t best = -1;
  for (int32_t i = 0; i < zones->count; ++i) {
    if (chosen[i]) continue;
    const ShapeRecord* z = zones->items[i];
    if (best < 0) {
      best = i;
      continue;
    }
    const ShapeRecord* b = zones->items[best];
    // A zone must start more than two tiles higher to win; side by side on one row, the left one
    // wins.
    if (z->minY < b->minY - 2 || (VerticalOverlap(z, b) > 0.5 && z->minX < b->minX)) best = i;
  }
  return best;
}

// Distance in tiles from the zone just read to a candidate: below it, the larger of the left-edge
// shift and the vertical gap; right of it on the same row, the gap between them.
int32_t ZoneDistance(const ShapeRecord* p, const ShapeRecord* c) {
  if (c->minY > p->maxY) return std::max(std::abs(c->minX - p->minX), c->minY - p->maxY);
  if (VerticalOverlap(c, p) > 0.8 && c->minX > p->maxX) return c->minX - p->maxX;
  // The large value rules out a direct step. What remains lies wholly above and does not start
  // beyond the right edge; its 0 makes such a passed-over zone come next.
  if (c->maxY >= p->minY || c->minX > p->maxX) return 1000000;
  return 0;
}

// Follows the nearest zone while it is within four tiles, else starts again at the topmost one
// left. Every index comes out exactly once.
std::vector<int32_t> ReadingOrder(const ShapeList* zones) {
  std::vector<int32_t> order;
  std::vector<bool> chosen(zones->count, false);
  int32_t current = Topmost(zones, chosen);
  while (current >= 0) {
    order.push_back(current);
    chosen[current] = true;
    int32_t next = -1, nearest = 0;
    for (int32_t i = 0; i < zones->count; ++i) {
      if (chosen[i]) continue;
      const int32_t d = ZoneDistance(zones->items[current], zones->items[i]);
      if (next < 0 || d < nearest) {
        next = i;
        nearest = d;
      }
    }
    if (next >= 0 && nearest > 4) next = Topmost(zones, chosen);
    current = next;
  }
  return order;
}

// The zone's tiles copied out of the source into a new image; false when memory ran out.
bool CropZone(const ImageRecord* source, const ShapeRecord* zone, int32_t tw, int32_t th, ImageRecord& crop) {
  const int32_t w = GetImageWidth(source), h = GetImageHeight(source);
  if (CreateImage(&crop, ShapeHeight(zone) * th, ShapeWidth(zone) * tw, IMAGE_BILEVEL) != IMG_OK) return false;
  GetImageHeader(&crop)->biXPelsPerMeter = GetImageHeader(source)->biXPelsPerMeter;
  GetImageHeader(&crop)->biYPelsPerMeter = GetImageHeader(source)->biYPelsPerMeter;
  const int32_t x0 = zone->minX * tw, y0 = zone->minY * th;
  UpdateImageTransform(source, &crop, -x0, -y0, 0);
  // Only the zone's own tiles are copied, so ink of a neighbour inside the same bounding box stays
  // out.
  for (int32_t p = 0; p < zone->count; ++p) {
    const ShapePoint& t = zone->points[p];
    const int32_t xs = t.x * tw, xe = std::min(w, (t.x + 1) * tw);
    for (int32_t y = t.y * th; y < std::min(h, (t.y + 1) * th); ++y) {
      const uint8_t* from = GetImageRow(source, y);
      uint8_t* to = GetImageRow(&crop, y - y0);
      // Up to a byte of the crop at a time: the source's pixels x .. x + n - 1.
      for (int32_t x = xs; x < xe;) {
        // `at` is the bit position in the crop's byte. With x0 = 20 and x = 40, at is 4 and n is
        // 4: the high half of source byte 5 goes to the low half of crop byte 2.
        const int32_t at = (x - x0) & 7, n = std::min(8 - at, xe - x);
        unsigned window = static_cast<unsigned>(from[x >> 3]) << 8;
        // The second byte is read only when the run crosses into it, so the last byte of a row is
        // not overrun.
        if ((x & 7) + n > 8) window |= from[(x >> 3) + 1];
        const unsigned bits = ((window << (x & 7)) >> 8) & (0xFF00u >> n) & 0xFFu;
        if (bits) to[(x - x0) >> 3] |= static_cast<uint8_t>(bits >> at);
        x += n;
      }
    }
  }
  return true;
}

void DumpZone(const ImageRecord* image, int32_t level) {
  ReadingContext& r = Reading();
  if (!r.trace || r.zoneDumpFolder.empty()) return;
  char name[48];
  // The number advances even when saving fails; the zone is still read.
  std::snprintf(name, sizeof name, "/area%d-%d.tif", level, r.zoneDumps++);
  const std::string path = r.zoneDumpFolder + name;
  if (SaveTiffG4(path.c_str(), image) != 0) {
    ++r.zoneDumpFailures;
    ReportLibraryMessage("DetectZones", 1, "Cannot save %s\n", path.c_str());
  }
}

// After 1 the list's record shares the pixels and the caller must not free them; after 0 they
// remain the caller's.
int AddFinal(const ImageRecord* image, int32_t level, ItemList* list) {
  DumpZone(image, level);
  return PutInShell(list, image) == 0 ? 1 : 0;
}

}  // namespace

// Splits the rows into runs with more than 16 black pixels. Without a profile the answer is
// kParagraphOther, so cutting goes on.
int ParagraphTest(const ImageRecord* image) {
  int32_t* rows = VertHisto(image);
  if (!rows) return kParagraphOther;
  const int32_t h = GetImageHeight(image);
  int32_t lines = 0, widestGap = 0, gap = 0;
  int64_t black = 0;
  bool failed = false;
  for (int32_t y = 0; y < h; ++y) black += rows[y];
  for (int32_t y = 0; y < h && !failed;) {
    if (rows[y] <= 16) {
      // Blank rows above the first line do not count, nor does the bottom margin, as a gap is
      // compared only when another run begins.
      if (lines > 0) ++gap;
      ++y;
      continue;
    }
    int32_t end = y, peak = 0;
    for (; end < h && rows[end] > 16; ++end) peak = std::max(peak, rows[end]);
    // A run of 64 rows or more is too tall for a line and rules out a paragraph; the image can
    // still pass as a picture by its total ink.
    if (end - y > 63) {
      failed = true;
      lines = 0;
      break;
    }
    widestGap = std::max(widestGap, gap);
    gap = 0;
    // Thinner or fainter runs are no lines, yet they end the gap before them.
    if (end - y > 7 && peak >= 100) ++lines;
    y = end;
  }
  ImgFreeMemory(rows);
  if (lines >= 2 && widestGap < 64) return kParagraph;
  if (black > 0.8 * static_cast<double>(h) * GetImageWidth(image)) return kPicture;
  return kParagraphOther;
}

void SetOcrZoneDumpFolder(const std::string& folder) {
  ReadingContext& r = Reading();
  r.zoneDumpFolder = folder;
  r.zoneDumps = 0;
  r.zoneDumpFailures = 0;
}

int OcrZoneDumpFailures() { return Reading().zoneDumpFailures; }

int DetectZones(const ImageRecord* image, int32_t level, int32_t tw, int32_t th, ItemList* list) {
  if (level == 1) {
    Reading().pageWidth = GetImageWidth(image);
    Reading().pageHeight = GetImageHeight(image);
  }
  // Another round tries the same image with finer tiles. Tiles shrink by one per level, so the
  // cutting ends: from 24 at level 1 they reach 8 at level 17.
  for (;;) {
    if (level >= 2) {
      if (GetImageHeight(image) < 500) return AddFinal(image, level, list);
      const int outcome = ParagraphTest(image);
      if (outcome == kParagraph) return AddFinal(image, level, list);
      if (outcome == kPicture) {
        // A crop is freed by the calling level after the 0, so the receiver cannot keep this
        // pointer.
        if (GetOutputMode() != kOutputChars) SendOutput(kOutImage, reinterpret_cast<intptr_t>(image));
        return 0;
      }
    }
    if (tw < 9 || th < 9) return AddFinal(image, level, list);
    TileGrid grid;
    if (!BuildTileGrid(image, tw, th, grid)) return AddFinal(image, level, list);
    ShapeList* zones = Blobify(&grid.image);
    if (!zones) return AddFinal(image, level, list);
    PurgeZones(zones, grid, tw, th, GetImageWidth(image), GetImageHeight(image));
    if (MergeZones(zones, tw, th) != 0) {
      FreeShapeList(zones);
      return AddFinal(image, level, list);
    }
    const int32_t n = zones->count;
    // A single zone separates nothing, so no crop is made.
    if (n == 1) {
      FreeShapeList(zones);
      ++level;
      --tw;
      --th;
      continue;
    }
    // So many pieces below the page level count as overcut, and the image is kept whole. With no
    // zones at all, the loop below adds nothing.
    if (n > 25 && level >= 2) {
      FreeShapeList(zones);
      return AddFinal(image, level, list);
    }
    for (const int32_t i : ReadingOrder(zones)) {
      ImageRecord crop{};
      if (!CropZone(image, zones->items[i], tw, th, crop)) {
        FreeImageData(&crop);
        // Only this zone is lost; the others are still read.
        continue;
      }
      // On 1 the list holds the crop's pixels, and FreeImageList releases them later.
      if (DetectZones(&crop, level + 1, tw - 1, th - 1, list) == 0) FreeImageData(&crop);
    }
    FreeShapeList(zones);
    return 0;
  }
}

void OcrPageZones(ImageRecord* page) {
  if (ReportProgress(5)) return;
  // 8 % of the resolution: 300 gives tiles of 24. At 100 it gives 8, which DetectZones does not
  // cut, so the page is read as one zone.
  const int32_t tw = std::max(8, GetImageXResolution(page) * 8 / 100);
  const int32_t th = std::max(8, GetImageYResolution(page) * 8 / 100);
  ItemList* zones = NewImageList();
  if (!zones) return;
  // Specks would be taken for ink of pictures and zones: they go before the page is cut.
  ImageRecord cleaned{};
  bool speckled = false;
  const int whole = DetectZones(ZoneWithoutSpecks(page, cleaned, &speckled), 1, tw, th, zones);
  // Its zones, cut from the cleaned page, are read as speckled.
  Reading().speckledPage = speckled;
  const auto release = [&] {
    // Reset on every way out, or the next page in this reading would count as speckled.
    Reading().speckledPage = false;
    // A page added whole shares pixels the list does not own, so only the records go. Otherwise
    // the list owns its crops.
    if (whole == 1)
      FreeImageListShallow(zones);
    else
      FreeImageList(zones);
    FreeImageData(&cleaned);
  };
  const int32_t n = zones->count;
  for (int32_t i = 0; i < n; ++i) {
    // The zones share 10 to 100 evenly: four of them end at 32, 55, 77 and 100.
    const int32_t lo = 10 + 90 * i / n, hi = 10 + 90 * (i + 1) / n;
    if (ReportProgress(lo)) return release();
    AreaOcrDeskewed(zones->items[i], lo, hi);
  }
  ReportProgress(100);
  release();
}

}  // namespace ocr
