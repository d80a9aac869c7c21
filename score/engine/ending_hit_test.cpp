/*
 * Walks the barlines of each system's first staff and tests a square hook above those that carry
 * an ending number. The first hit ends the search; system 2 with offset 0x150 gives 0x20150.
 */
#include "score/engine/ending_hit_test.h"

#include "score/engine/staff_records.h"

int FindEndingAt(std::span<uint8_t* const> firstStaves, int x, int y) {
  for (size_t system = 0; system < firstStaves.size(); ++system) {
    uint8_t* stream = firstStaves[system];
    if (!stream) continue;
    const RECT staff = StreamStaffRect(stream);
    const int half = (staff.bottom - staff.top) / 2;
    int result = 0;
    ForEachStaffRecord(stream, [&](uint8_t* rec, int offset) {
      // The length is tested first because a barline record may be too short to hold the ending
      // byte.
      if (!RecordHasTag(rec, "barl") || rec[record::kLength] <= barline::kEnding ||
          (rec[barline::kEnding] & barline::kEndingNumberMask) == 0)
        return true;
      const int left = staff.left + RecordExtent(rec).right;
      const RECT hook{left, staff.top - half, left + half, staff.top};
      if (x >= hook.left && x < hook.right && y >= hook.top && y < hook.bottom) {
        result = static_cast<int>(system << 16) | offset;
        return false;
      }
      return true;
    });
    if (result) return result;
  }
  return 0;
}
