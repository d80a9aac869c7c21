#include "recognition/page/page_setup.h"

#include <string>

#include "image/page_resolution.h"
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
