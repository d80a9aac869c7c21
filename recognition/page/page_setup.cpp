#include "recognition/page/page_setup.h"

#include "recognition/page/barlines.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_list.h"

int SetUpPageStaves(RecognitionPage& page, const uint8_t* bits, int width, int height, int dpi) {
  page.SetValues(width, height, dpi);
  if (!BuildRunBlocks(page, bits)) return 0;
  if (!AllocateStaffList(page)) return 0;
  const int found = FindStaves(page);
  if (!AllocateBarlineArrays(page)) return 0;
  if (!GetBarlines(page)) return 0;
  return found;
}
