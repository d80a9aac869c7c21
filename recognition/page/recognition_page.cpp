/*
 * Sets a page's derived values and owns the release of the blocks its passes allocate. SetValues
 * comes before encoding, which reads the geometry; the destructor ends in FreeBuffers.
 */
#include "recognition/page/recognition_page.h"

#include "recognition/page/barlines.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/staff_tracking.h"

void RecognitionPage::SetValues(int width, int height, int dpiGiven) {
  geometry.width = static_cast<uint16_t>(width);
  geometry.height = static_cast<uint16_t>(height);
  geometry.stride = static_cast<uint16_t>(((width + 31) >> 3) & 0xFFFC);
  geometry.size = static_cast<uint32_t>(geometry.stride) * geometry.height;
  geometry.polarity = 1;
  dpi = I16(dpiGiven <= 0 ? 300 : dpiGiven);
  // At 200 dpi the unit is 3 and the sixth of an inch 33, both rounded down.
  unit = I16(dpi >> 6);
  sixthInch = I16(dpi / 6);
}

void RecognitionPage::FreeBuffers() {
  FreeRunLengthPage(*this);
  FreeStaffList(*this);
  FreeBarlineArrays(*this);
  work.Free();  // left over when the staff finding failed
}

bool StaffWorkBlocks::Allocate(const RecognitionPage& page) {
  // Blocks already held are kept, so a repeated call only fills in what is missing. After a
  // failure the earlier blocks stay until Free.
  if (!trackHandle) trackHandle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, kTrackRecords * sizeof(TrackRecord));
  if (trackHandle && !tracks) tracks = static_cast<TrackRecord*>(MemLock(trackHandle));
  if (!tracks) {
    ShowRecognitionMessage(page, "Memory", "");
    return false;
  }
  if (!listHandle) listHandle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, sizeof(LongRunList));
  if (listHandle && !list) list = static_cast<LongRunList*>(MemLock(listHandle));
  if (!list) {
    ShowRecognitionMessage(page, "Can't allocate memory for longRuns", "MESSAGE", MessageIcon::None);
    return false;
  }
  // Unlike the other two, this block is only allocated here, not locked.
  if (!workHandle) workHandle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, kWorkBytes);
  if (!workHandle) {
    ShowRecognitionMessage(page, "Memory", "");
    return false;
  }
  return true;
}

void StaffWorkBlocks::Free() {
  for (HMEM h : {trackHandle, listHandle, workHandle})
    if (h) MemFree(h);
  *this = StaffWorkBlocks{};
}

ShortRect ClampedToPage(const RecognitionPage& page, int x0, int y0, int x1, int y1) {
  const PageGeometryValues& g = page.geometry;
  ShortRect r;
  r.left = I16(x0 < 0 ? 0 : x0);
  r.top = I16(y0 < 0 ? 0 : y0);
  // Only the far edges are limited above: x0 = 120, x1 = 130 on a width of 100 gives left 120,
  // right 100, an empty rectangle.
  r.right = I16(x1 > g.width ? g.width : x1);
  r.bottom = I16(y1 > g.height ? g.height : y1);
  return r;
}
