/*
 * Ranks overlapping tuplets so that enclosing brackets get higher levels, and works out the
 * heights of a bracket's ends. Each tuplet is counted against the others on its side of the staff,
 * the counts are sorted and numbered into levels in the placement byte, and only then is the place
 * callback run. ComputeTupletBracket is a separate step that keeps its results in the record.
 */
#include "score/engine/tuplet_layout.h"

#include <algorithm>
#include <cstdlib>

#include "score/engine/staff_records.h"

namespace {

// Returns null unless a record starts exactly at the offset; the walk ends once it has reached or
// passed it.
uint8_t* RecordAtOffset(uint8_t* stream, int offset) {
  uint8_t* found = nullptr;
  ForEachStaffRecord(stream, [&](uint8_t* rec, int at) {
    if (at == offset) found = rec;
    return at < offset;
  });
  return found;
}

void SetLevel(uint8_t* rec, int level) {
  // Keeps the kAbove bit and replaces the rest; a level of -1 is stored as 0.
  rec[tuplet::kPlacement] = static_cast<uint8_t>((rec[tuplet::kPlacement] & tuplet::kAbove) |
                                                 (std::clamp(level, 0, 127) & tuplet::kLevelMask));
}

}  // namespace

int CountOverlappingTuplets(uint8_t* stream, int tupletOffset) {
  uint8_t* self = RecordAtOffset(stream, tupletOffset);
  if (!self || !RecordHasTag(self, "tupl") || self[record::kLength] <= tuplet::kPlacement) return -1;
  const RECT staff = StreamStaffRect(stream);
  const int d = staff.bottom - staff.top;
  RECT band = RecordExtent(self);
  // The band is stretched over one whole side of the staff, so tuplets there meet whatever their
  // own heights.
  if (band.top > 0) {
    band.top = d;
    band.bottom = 8 * d;
  } else {
    band.top = -7 * d;
    band.bottom = 0;
  }
  int count = 0;
  bool met = false;
  ForEachStaffRecord(stream, [&](uint8_t* rec, int offset) {
    if (offset == tupletOffset || !RecordHasTag(rec, "tupl")) return true;
    RECT common;
    if (!IntersectRect(&common, RecordExtent(rec), band)) return true;
    met = true;
    // For a band 10..100, another tuplet at 20..60 counts, while one at 0..120 or of equal width
    // does not.
    if (common.left > band.left || common.right < band.right) ++count;
    return true;
  });
  SetLevel(self, count);
  return met ? count : -1;
}

int CompareTupletEntries(const void* a, const void* b) {
  return (*static_cast<const int32_t*>(a) >> 16) - (*static_cast<const int32_t*>(b) >> 16);
}

int ComputeTupletLevels(uint8_t* stream, int32_t* buffer) {
  if (!stream || !buffer) return 0;
  int found = 0;
  ForEachStaffRecord(stream, [&](uint8_t* rec, int offset) {
    if (!RecordHasTag(rec, "tupl")) return true;
    const int count = CountOverlappingTuplets(stream, offset);
    if (count < 0) return true;
    // Count 2 at offset 0x134 is packed as 0x20134. found keeps counting when the buffer is full,
    // so users of the buffer must cap it.
    if (found < tuplet::kLevelBufferSize) buffer[found] = (count << 16) | (offset & 0xFFFF);
    ++found;
    return true;
  });
  const int kept = std::min(found, tuplet::kLevelBufferSize);
  std::stable_sort(buffer, buffer + kept,
                   [](int32_t a, int32_t b) { return CompareTupletEntries(&a, &b) < 0; });
  int level = 0;
  for (int i = 0; i < kept; ++i) {
    // Levels have no gaps: counts 0, 0, 2, 5 become levels 0, 0, 1, 2.
    if (i > 0 && (buffer[i] >> 16) != (buffer[i - 1] >> 16)) ++level;
    if (uint8_t* rec = RecordAtOffset(stream, buffer[i] & 0xFFFF)) SetLevel(rec, level);
  }
  return found;
}

int RelevelAndPlaceTuplets(uint8_t* stream, const std::function<void(int)>& place) {
  int32_t buffer[tuplet::kLevelBufferSize];
  const int found = ComputeTupletLevels(stream, buffer);
  if (place)
    for (int i = 0; i < std::min(found, tuplet::kLevelBufferSize); ++i) place(buffer[i] & 0xFFFF);
  return found;
}

int ComputeTupletBracket(uint8_t* rec, RECT* out, int lineSpacing, int bracketHeight, uint16_t options) {
  const RECT extent = RecordExtent(rec);
  out->left = extent.left;
  out->right = extent.right;
  if (HasStoredEnds(rec, tuplet::kLeftY, tuplet::kRightY)) {
    out->top = Get16(rec, tuplet::kLeftY);
    out->bottom = Get16(rec, tuplet::kRightY);
    return 0;
  }
  const int s = lineSpacing;
  const bool reversed = rec[tuplet::kSlope] & tuplet::kSlopeReversed;
  int left, right;
  if (rec[tuplet::kPlacement] & tuplet::kAbove) {
    right = extent.bottom - bracketHeight - s / 2;
    if (options & tuplet::kOptionFlat) {
      // A flat bracket returns before StoreEnds, so its heights are not kept in the record.
      out->top = out->bottom = right;
      return 0;
    }
    // For an extent 20..60 with bracketHeight 10 and s = 8, right is 46 and left 28; the reversed
    // bit swaps them.
    left = extent.top + s;
    if (reversed) std::swap(left, right);
    if (options & tuplet::kOptionOffset) left -= s, right -= s;
  } else {
    left = extent.top + bracketHeight + s / 2;
    if (options & tuplet::kOptionFlat) {
      out->top = out->bottom = left;
      return 0;
    }
    right = extent.bottom - s;
    if (reversed) std::swap(left, right);
    if (options & tuplet::kOptionOffset) left += s, right += s;
  }
  out->top = left;
  out->bottom = right;
  StoreEnds(rec, tuplet::kLeftY, tuplet::kRightY, left, right);
  return 0;
}
