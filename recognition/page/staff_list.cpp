/*
 * Owns the page's staff list and answers where a staff's lines lie at a given x by interpolating
 * between samples. AllocateStaffList must succeed before the list is used. The lookup counts on
 * samples with rising x, which CleanSamples restores, and EstimateStaffSkew compares the first and
 * last samples of long staves.
 */
#include "recognition/page/staff_list.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "recognition/page/recognition_messages.h"

// Memory is allocated and locked only when missing, but the contents are reset on each call.
bool AllocateStaffList(RecognitionPage& page) {
  if (!page.staffListBlock) page.staffListBlock = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, sizeof(StaffList));
  if (page.staffListBlock && !page.staffList) page.staffList = static_cast<StaffList*>(MemLock(page.staffListBlock));
  if (!page.staffList) {
    ShowRecognitionMessage(page, "Memory", "");
    return false;
  }
  *page.staffList = StaffList{};
  return true;
}

void FreeStaffList(RecognitionPage& page) {
  if (page.staffListBlock) MemFree(page.staffListBlock);
  page.staffListBlock = 0;
  page.staffList = nullptr;
}

int GetStaffLinesAt(int32_t* values, const StaffRecord& staff) {
  const int x = values[0];
  const int n = staff.samples();
  if (n <= 0) return 0;
  if (x <= staff.leftX) {
    std::memcpy(values, staff.sample(0), 6 * sizeof(int32_t));
    return 0;
  }
  if (x >= staff.rightX) {
    std::memcpy(values, staff.sample(n - 1), 6 * sizeof(int32_t));
    return 0;
  }
  int k = 1;
  while (k < n - 1 && staff.sample(k)[0] < x) ++k;
  const int32_t* a = staff.sample(k - 1);
  const int32_t* b = staff.sample(k);
  const int dx = b[0] - a[0];
  // Between (100, 50) and (200, 54), x = 150 gives 50 + 4 * 50 / 100 = 52. When leftX or rightX
  // lies beyond the samples, the nearest segment is prolonged.
  for (int j = 1; j <= 5; ++j) values[j] = dx ? a[j] + (b[j] - a[j]) * (x - a[0]) / dx : a[j];
  return 1;
}

int GetCurrentStaffLinesAt(const RecognitionPage& page, int32_t* values) {
  const StaffList* list = page.staffList;
  if (!list || list->current < 0 || list->current >= list->count) return 0;
  return GetStaffLinesAt(values, list->staves[list->current]);
}

void CleanSamples(StaffList& list) {
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& staff = list.staves[i];
    for (int k = 1; k < staff.samples();) {
      if (staff.sample(k)[0] > staff.sample(k - 1)[0]) {
        ++k;
        continue;
      }
      const int last = staff.samples() - 1;
      // k stays put, so the sample moved in is checked against the same predecessor: x values 10,
      // 30, 25, 40 become 10, 30, 40.
      std::memmove(staff.sample(k), staff.sample(k + 1), 6 * sizeof(int32_t) * (last - k));
      std::memset(staff.sample(last), 0, 6 * sizeof(int32_t));
      --staff.sampleCount;
    }
    if (staff.samples() > 0) staff.rightX = staff.lastSample()[0];
  }
}

int EstimateStaffSkew(const RecognitionPage& page, StaffList& list) {
  const int longStaff = 16 * page.sixthInch;
  int rising = 0, falling = 0, level = 0;
  int drifts[kMaxStaves] = {};  // short staves count as level
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& staff = list.staves[i];
    if (staff.rightX - staff.leftX > longStaff && staff.samples() > 0)
      drifts[i] = staff.drift = staff.lastSample()[1] - staff.sample(0)[1];
    const int drift = drifts[i];
    if (drift > 15) ++rising;
    else if (drift < -15) ++falling;
    else ++level;
  }
  // A direction needs near agreement: no staff against it, or one against more than three, or two
  // against more than six. Level and short staves count against both directions.
  int direction = 0;
  const int notFalling = rising + level, notRising = level + falling;
  if (notFalling == 0 && falling > 0) direction = -1;
  else if (notRising == 0 && rising > 0) direction = 1;
  else if ((notFalling <= 1 && falling > 3) || (notFalling <= 2 && falling > 6)) direction = -1;
  else if ((notRising <= 1 && rising > 3) || (notRising <= 2 && rising > 6)) direction = 1;
  if (direction == 0) return 0;
  long sum = 0;
  int f = 0;
  for (int i = 0; i < list.count; ++i) {
    const StaffRecord& staff = list.staves[i];
    const int drift = drifts[i];
    if (direction * drift <= 15) continue;
    const int length = staff.rightX - staff.leftX;
    // Rounded columns per pixel of drift, with the drift's sign: length 2000 and drift 20 give
    // 2010 / 20 = 100, and drift -20 gives -100.
    sum += (length + std::abs(drift) / 2) / drift;
    ++f;
  }
  if (f == 0) return 0;
  return static_cast<int>(direction > 0 ? (sum + f / 2) / f : (sum - f / 2) / f);
}
