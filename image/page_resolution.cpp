#include "image/page_resolution.h"

#include <algorithm>

#include "image/staff_interval_estimate.h"

namespace {

// Usual sizes in tenths of a millimetre: a staff space, the x-height of lyrics and text.
constexpr int kStaffSpaceTenths = 18;
constexpr int kXHeightTenths = 17;
constexpr int kTenthsPerInch = 254;

int ResolutionOfSize(int pixels, int tenths) {
  if (pixels <= 0) return 0;
  return std::clamp(pixels * kTenthsPerInch / tenths, kMinPageDpi, kMaxPageDpi);
}

}  // namespace

int ResolutionOfStaffInterval(int pixels) { return ResolutionOfSize(pixels, kStaffSpaceTenths); }
int ResolutionOfXHeight(int pixels) { return ResolutionOfSize(pixels, kXHeightTenths); }

int CheckedPageResolution(int dpi, int suggested, std::string* message) {
  if (PageResolutionInRange(dpi)) return dpi;
  const int used = suggested > 0 ? suggested : kFallbackPageDpi;
  if (message) {
    *message = (dpi > 0 ? "Page resolution " + std::to_string(dpi) + " dpi is outside " + std::to_string(kMinPageDpi) +
                              "-" + std::to_string(kMaxPageDpi) + " dpi"
                        : std::string("Page gives no resolution")) +
               ": recognised at " + std::to_string(used) + " dpi" +
               (suggested > 0 ? ", estimated from the page." : ", the page giving no estimate.");
  }
  return used;
}

int CheckedMusicPageResolution(int dpi, const uint8_t* top, ptrdiff_t step, int width, int height,
                               std::string* message) {
  if (PageResolutionInRange(dpi)) return dpi;
  // Lines are looked for up to the thickness they may have at the highest resolution.
  int interval = 0;
  EstimateStaffIntervalOfRows(top, step, width, height, 1, &interval, kMaxPageDpi);
  return CheckedPageResolution(dpi, ResolutionOfStaffInterval(interval), message);
}
