#include "recognition/page/page_setup.h"

#include <cstring>
#include <string>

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
// Black specks per million pixels from which a page counts as noisy.
constexpr int64_t kNoisySpecksPerMillion = 100;

}  // namespace

int DespeckleMusicPage(uint8_t* bits, int width, int height) {
  if (!bits || width <= 0 || height <= 0) return 0;
  const ptrdiff_t stride = ((width + 31) >> 3) & ~3;
  int interval = 0;
  // Lines are looked for up to the thickness they may have at the highest resolution.
  EstimateStaffIntervalOfRows(bits + (height - 1) * stride, -stride, width, height, 1, &interval, kMaxPageDpi);
  const int side = interval / kSpeckIntervalShare;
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
