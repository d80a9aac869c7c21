#include "recognition/page/page_setup.h"

#include "recognition/page/page_values.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/staff_tracking.h"

int SetUpPageStaves(const uint8_t* bits, int width, int height, int dpi) {
  SetPageValues(width, height, dpi);
  if (!BuildRunBlocks(bits)) return 0;
  if (!AllocateStaffList()) return 0;
  return FindStaves();
}

void FreePageBuffers() {
  FreeRunLengthPage();
  FreeStaffList();
  TheStaffWorkBlocks().Free();  // left over when the staff finding failed
}
