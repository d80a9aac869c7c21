// Automatic threshold, rotation and skew of a 300-dpi A4 page (2480 × 3508).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "image/image_api.h"
#include "image/image_record.h"
#include "image/rotation.h"
#include "image/skew.h"
#include "image/threshold.h"

namespace {

// Draws synthetic pages of music and times the image operations on them. MusicPage makes the
// two-level page that the rotation, skew and TIFF benchmarks use directly, and GrayPage turns such
// a page into a noisy gray one for the two threshold benchmarks. The random generators have fixed
// seeds, so each run sees the same pixels. Input pages are made outside the timed loops, while
// result images are made and freed inside them.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// Staves tilted by `degrees`, with note-like blobs, as a scanned page of music.
ImageRecord MusicPage(double degrees) {
  // The caller frees the page. Nothing here clips to the image, so tilt and margins must keep all
  // pixels inside.
  ImageRecord page{};
  CreateImage(&page, kHeight, kWidth, IMAGE_BILEVEL);
  SetImageXResolution(&page, 300);
  SetImageYResolution(&page, 300);
  const double slope = std::tan(degrees * M_PI / 180);
  std::mt19937 random(1);
  for (int top = 250; top + 200 < kHeight; top += 300) {
    for (int line = 0; line < 5; ++line)
      for (int x = 150; x < kWidth - 150; ++x) {
        // The tilt turns about the middle column. At 1.15 degrees the slope is about 0.02, so a
        // line runs from 22 rows above its level at x = 150 to 22 rows below it at the right end.
        const int y0 = top + 25 * line + static_cast<int>(std::lround((x - kWidth / 2) * slope));
        for (int y = y0; y < y0 + 3; ++y) SetBilevelPixel(GetImageRow(&page, y), x);
      }
    for (int note = 0; note < 60; ++note) {
      const int cx = 200 + static_cast<int>(random() % (kWidth - 400));
      const int cy = top - 40 + static_cast<int>(random() % 180);
      // Fills an ellipse with half axes 12 and 9, tested in whole numbers: at dx = 12, dy = 0 both
      // sides are 11664 and the pixel is set, at dy = 1 the left side is 11808 and it is not.
      for (int y = cy - 9; y <= cy + 9; ++y)
        for (int x = cx - 12; x <= cx + 12; ++x)
          if ((x - cx) * (x - cx) * 81 + (y - cy) * (y - cy) * 144 <= 81 * 144) SetBilevelPixel(GetImageRow(&page, y), x);
    }
  }
  return page;
}

ImageRecord GrayPage() {
  ImageRecord page = MusicPage(0.7);
  ImageRecord gray{};
  CreateImage(&gray, kHeight, kWidth, IMAGE_GRAY);
  std::mt19937 random(2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int base = GetBilevelPixel(GetImageRow(&page, y), x) ? 40 : 215;
      // The noise is -15 to 15, so ink lies in 25 to 55 and paper in 200 to 230; neither can
      // overflow the byte, and the level 128 used below separates them.
      GetImageRow(&gray, y)[x] = static_cast<uint8_t>(base + static_cast<int>(random() % 31) - 15);
    }
  FreeImageData(&page);
  return gray;
}

void BM_AutoThresholdLevel(benchmark::State& state) {
  ImageRecord gray = GrayPage();
  for (auto _ : state) benchmark::DoNotOptimize(AutoThresholdLevel(&gray));
  FreeImageData(&gray);
}
BENCHMARK(BM_AutoThresholdLevel)->Unit(benchmark::kMillisecond);

void BM_ThresholdImage(benchmark::State& state) {
  ImageRecord gray = GrayPage();
  for (auto _ : state) {
    ImageRecord bilevel{};
    ThresholdImage(&bilevel, &gray, 128);
    FreeImageData(&bilevel);
  }
  FreeImageData(&gray);
}
BENCHMARK(BM_ThresholdImage)->Unit(benchmark::kMillisecond);

// Arguments: angle in tenths of a degree, 1 for the forward-mapping rotation.
void BM_Rotate(benchmark::State& state) {
  ImageRecord page = MusicPage(0);
  // The argument 15 gives 1.5 degrees, 900 gives 90 and 1800 gives 180.
  const double angle = state.range(0) / 10.0;
  for (auto _ : state) {
    ImageRecord turned{};
    if (state.range(1)) Rotate(&turned, &page, angle, 1);
    else RotateAnyAngle(1, &turned, &page, angle);
    FreeImageData(&turned);
  }
  FreeImageData(&page);
}
BENCHMARK(BM_Rotate)->Args({15, 1})->Args({15, 0})->Args({900, 1})->Args({1800, 1})->Unit(benchmark::kMillisecond);

void BM_DeskewBinary(benchmark::State& state) {
  ImageRecord page = MusicPage(1.15);
  double angle = 0;
  for (auto _ : state) benchmark::DoNotOptimize(angle = Deskew(&page));
  // Reports the angle of the last pass, to be held against the 1.15 degrees drawn into the page.
  state.counters["degrees"] = angle;
  FreeImageData(&page);
}
BENCHMARK(BM_DeskewBinary)->Unit(benchmark::kMillisecond);

// Writing and reading back one page as a CCITT Group 4 TIFF file.
void BM_TiffG4RoundTrip(benchmark::State& state) {
  ImageRecord page = MusicPage(0.4);
  char name[] = "/tmp/orvanta-bench-XXXXXX";
  // mkstemp fills in the X's in place, hence the writable array; only the name is needed, so the
  // descriptor is closed at once.
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  for (auto _ : state) {
    ImgSave(name, &page, IMG_FORMAT_TIFF_G4);
    ItemList* pages = ImgReadTiffFile(name, 0);
    benchmark::DoNotOptimize(pages);
    ImgFreeList(pages);
  }
  std::remove(name);
  FreeImageData(&page);
}
BENCHMARK(BM_TiffG4RoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
