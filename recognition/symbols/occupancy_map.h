// Wipes found symbols out of the page image (by setting bits: a clear bit is ink) so that the later
// passes see what is left, then repaints the staff lines the wiping cut and re-encodes the
// run-length page from the changed image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/page/page_job.h"
#include "recognition/page/recognition_page.h"

struct StaffList;

class COccupancyMap {
 public:
  void Clear();
  // Builds the map for the job's page image: staff-line pieces of 1 / 2^levels of a sample interval.
  void Init(PageJobRecord* job, const StaffList& staves, int levels);
  void Free();

  // Rows top .. bottom - 1 between left and right; nothing when right - left <= 0.
  void MarkRect(const RECT& r);
  // Row y from x1 up to x2, sparing the staff-line pieces unless paintAll is set.
  void MarkRowSpan(int y, int x1, int x2);
  // The quadrilateral with vertical sides x = x1 (top1..bottom1) and x = x2 (top2..bottom2).
  void MarkQuad(int x1, int top1, int bottom1, int x2, int top2, int bottom2);
  void RestoreStaffLines();
  // Encodes the page's run-length blocks again from the painted image; 1 on success, 0 when the
  // page does not match the map.
  int Reencode(RecognitionPage& page) const;

  const std::vector<RECT>& Spans() const { return spans_; }

  uint8_t state = 0;
  PageJobRecord* job = nullptr;
  uint8_t* bits = nullptr;
  int32_t stride = 0;
  int32_t height = 0;
  int32_t step = 0;
  uint8_t paintAll = 0;
  PageGeometryValues header;

 private:
  friend uint8_t* SwapPageImage(COccupancyMap& map, uint8_t* image);
  void PaintBits(int y, int a, int b, bool set);

  std::vector<RECT> spans_;
  // Per staff: its pieces [begin, end) and the rows they cover, so a row skips far staves.
  struct SpanGroup {
    int32_t begin, end, top, bottom;
  };
  std::vector<SpanGroup> groups_;
};

// A heap copy of the rows of the job's current page image; null without one.
std::unique_ptr<uint8_t[]> CopyPageImage(const COccupancyMap& map);
// The job's page image takes `rows` (same size) and the map paints into them; returns the rows the
// image had.
uint8_t* SwapPageImage(COccupancyMap& map, uint8_t* rows);

// Exchanges the rows of the job's image with `image` for a scope and back on every exit.
class ScopedPageImageSwap {
 public:
  ScopedPageImageSwap(COccupancyMap& map, uint8_t*& image) : map_(map), image_(image) {
    image_ = SwapPageImage(map_, image_);
  }
  ~ScopedPageImageSwap() { image_ = SwapPageImage(map_, image_); }
  ScopedPageImageSwap(const ScopedPageImageSwap&) = delete;
  ScopedPageImageSwap& operator=(const ScopedPageImageSwap&) = delete;

 private:
  COccupancyMap& map_;
  uint8_t*& image_;
};
