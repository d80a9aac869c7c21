/*
 * Splits a bilevel image into shapes, the groups of set pixels that touch along a side or a
 * corner, and returns them as a list. Blobify sends a bilevel image straight to BlobifyBINARY and
 * thresholds a gray one first. There a Labeller scans the rows from the top, gives each set pixel
 * the smallest label among its neighbours already seen, and merges two shapes when a pixel joins
 * them. A label is also the index into the shapes array, so merging leaves null slots, which are
 * skipped when the list is built.
 */
#include "ocr/blobify.h"

#include <algorithm>

#include "image/threshold.h"
#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"

namespace ocr {

uint16_t* AllocTab(size_t n) {
  auto* labels = static_cast<uint16_t*>(OcrMalloc(n * sizeof(uint16_t)));
  if (!labels) {
    ReportLibraryError("AllocTab", "Out of memory while allocating %zu elements for shapes array", n);
    return nullptr;
  }
  std::fill(labels, labels + n, kNoLabel);
  return labels;
}

// labels must cover the whole image here, because a point is found at y * width + x, unlike in
// Labeller's two-row table. On success the absorbed shape is freed and its slot is null, so the
// caller must drop any pointer to it.
int MergeShapeLabels(ShapeRecord** shapes, uint16_t keep, uint16_t absorb, uint16_t* labels, int32_t width) {
  ShapeRecord* absorbed = shapes[absorb];
  for (int32_t i = 0; i < absorbed->count; ++i)
    labels[static_cast<size_t>(absorbed->points[i].y) * width + absorbed->points[i].x] = keep;
  if (MixShapes(absorbed, shapes[keep]) != 0) return -1;
  FreeShape(absorbed);
  shapes[absorb] = nullptr;
  return 0;
}

namespace {

// The state of one labelling pass. Only the labels of the row above and the row being labelled
// are looked at: the table holds those two rows (row y at y % 2), each cleared as it is reused,
// where a table of the whole image cost a page's worth of stores and page faults a zone.
class Labeller {
 public:
  Labeller(const ImageRecord* image, uint16_t* labels, ShapeRecord** shapes, int32_t limit)
      : image_(image),
        w_(GetImageWidth(image)),
        h_(GetImageHeight(image)),
        labels_(labels),
        shapes_(shapes),
        limit_(limit) {}

  // Labels the whole image; false on a failure that voids the result. Stops early (true) at the limit.
  bool Run() {
    for (int32_t y = 0; y < h_ && !full_; ++y) {
      // Row y reuses the store of row y - 2, whose old labels would otherwise pass for neighbours.
      std::fill_n(labels_ + Row(y), w_, kNoLabel);
      const uint8_t* row = GetImageRow(image_, y);
      for (int32_t byte = 0; byte * 8 < w_ && !full_; ++byte) {
        if (row[byte] == 0) continue;
        // Stops at the image width inside the last byte: at width 10, byte 1 gives only x = 8 and
        // 9, and the padding bits are ignored.
        const int32_t end = std::min(w_, byte * 8 + 8);
        for (int32_t x = byte * 8; x < end && !full_; ++x) {
          if (!(row[byte] & (0x80 >> (x & 7)))) continue;
          if (!Label(x, y)) return false;
        }
      }
    }
    return true;
  }

  int32_t issued() const { return next_; }

 private:
  size_t Row(int32_t y) const { return static_cast<size_t>(y & 1) * w_; }
  uint16_t At(int32_t x, int32_t y) const {
    if (x < 0 || x >= w_ || y < 0) return kNoLabel;
    return labels_[Row(y) + x];
  }

  // Shape `absorb` joins `keep`; its points in the two rows held take keep's label.
  bool Merge(uint16_t keep, uint16_t absorb, int32_t y) {
    ShapeRecord* absorbed = shapes_[absorb];
    for (int32_t i = 0; i < absorbed->count; ++i) {
      const ShapePoint& p = absorbed->points[i];
      // Older rows are no longer in the table; writing their points would overwrite labels of the
      // newer rows that share the store.
      if (p.y >= y - 1) labels_[Row(p.y) + p.x] = keep;
    }
    if (MixShapes(absorbed, shapes_[keep]) != 0) return false;
    FreeShape(absorbed);
    shapes_[absorb] = nullptr;
    return true;
  }

  bool Label(int32_t x, int32_t y) {
    uint16_t v;
    if (w_ == 1) {
      v = At(x, y - 1);
    } else if (y == 0) {
      v = At(x - 1, y);
    } else if (x == 0) {
      v = std::min(At(x, y - 1), At(x + 1, y - 1));
    } else if (x == w_ - 1) {
      v = std::min({At(x - 1, y), At(x - 1, y - 1), At(x, y - 1)});
    } else {
      const uint16_t l = At(x - 1, y), ul = At(x - 1, y - 1), u = At(x, y - 1), ur = At(x + 1, y - 1);
      // Taking the minimum relies on kNoLabel comparing higher than each issued label.
      v = std::min({l, ul, u, ur});
      if (v != kNoLabel) {
        // At most one other label can differ from v. A set pixel above touches the other three, so
        // all share a label already; without it, left and upper left touch each other and only the
        // upper right can belong to another shape. With left 5 and upper right 3, v is 3 and shape
        // 5 is absorbed.
        uint16_t t = kNoLabel;
        if (l != kNoLabel && l != v)
          t = l;
        else if (ul != kNoLabel && ul != v)
          t = ul;
        else if (ur != kNoLabel && ur != v)
          t = ur;
        if (t != kNoLabel && !Merge(v, t, y)) return false;
      }
    }
    if (v == kNoLabel) return Start(x, y);
    if (BAddPoint(x, shapes_[v], y) != 0) return false;
    labels_[Row(y) + x] = v;
    return true;
  }

  bool Start(int32_t x, int32_t y) {
    // Reaching the limit is not a failure: Run stops and the shapes found so far are still
    // returned.
    if (next_ >= limit_) {
      ReportLibraryMessage("BlobifyBINARY", 1, "To much shapes (%d)", next_);
      full_ = true;
      return true;
    }
    shapes_[next_] = BAllocShapestruct(x, y);
    if (!shapes_[next_]) return false;
    labels_[Row(y) + x] = static_cast<uint16_t>(next_);
    ++next_;
    return true;
  }

  const ImageRecord* image_;
  int32_t w_;
  int32_t h_;
  uint16_t* labels_;
  ShapeRecord** shapes_;
  int32_t limit_;
  int32_t next_ = 0;
  bool full_ = false;
};

void FreeShapes(ShapeRecord** shapes, int32_t n) {
  for (int32_t i = 0; i < n; ++i) FreeShape(shapes[i]);
  OcrFree(shapes);
}

}  // namespace

ShapeList* BlobifyBINARY(const ImageRecord* image) {
  if (!GetImageBits(image)) return nullptr;
  const int64_t w = GetImageWidth(image), h = GetImageHeight(image);
  const int32_t limit = static_cast<int32_t>(std::min<int64_t>(kMaxShapes, (std::max<int64_t>(w, 2) * std::max<int64_t>(h, 2) + 3) / 4));
  uint16_t* labels = AllocTab(static_cast<size_t>(w * std::min<int64_t>(h, 2)));
  if (!labels) return nullptr;
  auto* shapes = static_cast<ShapeRecord**>(OcrCalloc(limit, sizeof(ShapeRecord*)));
  if (!shapes) {
    ReportLibraryError("BlobifyBINARY", "Out of memory (1)");
    OcrFree(labels);
    return nullptr;
  }
  Labeller labeller(image, labels, shapes, limit);
  const bool ok = labeller.Run();
  OcrFree(labels);
  const int32_t issued = labeller.issued();
  if (!ok) {
    FreeShapes(shapes, issued);
    return nullptr;
  }

  int32_t survivors = 0;
  for (int32_t i = 0; i < issued; ++i) {
    ShapeRecord* s = shapes[i];
    if (!s) continue;
    ++survivors;
    // Trims spare capacity. A failure is only reported, and the shape is still listed.
    if (s->capacity > s->count && GrowShapePoints(s, s->count) != 0)
      ReportLibraryError("AdjustMemoryShape", "Out of memory");
  }
  ShapeList* list = NewShapeList();
  if (!list) {
    ReportLibraryError("BlobifyBinary", "Out of memory error");
    FreeShapes(shapes, issued);
    return nullptr;
  }
  if (survivors > 0) {
    list->items = static_cast<ShapeRecord**>(OcrMalloc(survivors * sizeof(ShapeRecord*)));
    if (!list->items) {
      ReportLibraryError("BlobifyBinary", "Out of memory error (2)");
      // The list holds no shapes yet, so they are freed separately.
      FreeShapeList(list);
      FreeShapes(shapes, issued);
      return nullptr;
    }
    list->capacity = survivors;
  }
  for (int32_t i = 0; i < issued; ++i) {
    if (!shapes[i]) continue;
    shapes[i]->refCount = 1;
    list->items[list->count++] = shapes[i];
  }
  // Only the pointer array goes; the shapes themselves now belong to the list.
  OcrFree(shapes);
  return list;
}

ShapeList* Blobify(const ImageRecord* image) {
  switch (GetImageType(image)) {
    case IMAGE_BILEVEL:
      return BlobifyBINARY(image);
    case IMAGE_GRAY: {
      ImageRecord bilevel{};
      if (ThresholdImage(&bilevel, image, 127) != IMG_OK) return nullptr;
      // The shapes keep their own points, so the temporary image can be freed before the list is
      // returned.
      ShapeList* list = BlobifyBINARY(&bilevel);
      FreeImageData(&bilevel);
      return list;
    }
    default:
      ReportLibraryError("Blobify", "Not supported for this image type");
      return nullptr;
  }
}

}  // namespace ocr
