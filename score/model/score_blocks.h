// Byte layouts of the score blocks that are copied and stored byte for byte: score parts, pages,
// systems, staff tables, page formats, staff streams and the common record header. All values are
// little-endian; read and write them through the accessors below, never through wider pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"
#include "platform/geometry.h"
#include "platform/memory.h"

inline int16_t Get16(const uint8_t* p, size_t off) { return GetLE16s(p, off); }
inline uint16_t GetU16(const uint8_t* p, size_t off) { return GetLE16(p, off); }
inline void Put16(uint8_t* p, size_t off, int v) { PutLE16(p, off, static_cast<uint16_t>(v)); }
inline HMEM GetHandle(const uint8_t* p, size_t off) { return GetLE32(p, off); }
inline void PutHandle(uint8_t* p, size_t off, HMEM h) { PutLE32(p, off, h); }

// PageFormat: the page layout kept at score, part and page level.
namespace page_format {
constexpr size_t kSetMarker = 0, kSetup = 2, kSetup4 = 4, kSetup6 = 6, kDpi = 8, kSetup10 = 10, kWidth = 12,
                 kHeight = 14, kTopMargin = 16, kBottomMargin = 18, kLeftMargin = 20, kRightMargin = 22;
constexpr size_t kSize = 24;
}  // namespace page_format

// StaffTable: the staff set-up of a part or a system, 36 entries of 12 bytes.
namespace staff_table {
constexpr size_t kSet = 0, kLeftIndent = 2, kRightIndent = 4, kCount = 6, kEntries = 8;
constexpr size_t kEntrySize = 12, kMaxEntries = 36;
constexpr size_t kSize = kEntries + kMaxEntries * kEntrySize;
// Entry fields.
constexpr size_t kFlag = 0, kId = 1, kPosition = 2, kKind = 3, kVoiceInstruments = 4, kDistance = 8, kGroups = 10;
static_assert(kSize == 440);
inline uint8_t* Entry(uint8_t* table, int i) { return table + kEntries + kEntrySize * static_cast<size_t>(i); }
inline int Count(const uint8_t* table) { return GetU16(table, kCount); }
}  // namespace staff_table

// ScorePartBlock.
namespace part_block {
constexpr size_t kFlags = 0, kSystemType = 1, kAutoClef = 2, kOptions = 3, kPageFormat = 4, kStaffTable = 28,
                 kStaffDefinitions = 468, kVoiceRecords = 5724, kHeadingY = 7164, kHeadingOptions = 7166,
                 kVoiceLimit = 7167, kName = 7168, kShortName = 7296, kPageCount = 7312, kPages = 7314;
constexpr size_t kNameSize = 128, kShortNameSize = 16, kMaxPages = 64;
constexpr size_t kSize = 7570;
static_assert(kStaffTable + staff_table::kSize == kStaffDefinitions);
static_assert(kStaffDefinitions + 36 * 146 == kVoiceRecords && kVoiceRecords + 36 * 40 == kHeadingY);
static_assert(kPages + 4 * kMaxPages == kSize);
}  // namespace part_block

// PageBlock.
namespace page_block {
constexpr size_t kFlags = 0, kPageFormat = 2, kText = 26, kNumber = 282, kSystemCount = 284, kSystems = 286;
constexpr size_t kTextSize = 256, kMaxSystems = 36;
constexpr size_t kSize = 430;
static_assert(kPageFormat + page_format::kSize == kText && kText + kTextSize == kNumber);
static_assert(kSystems + 4 * kMaxSystems == kSize);
}  // namespace page_block

// SystemBlock.
namespace system_block {
constexpr size_t kFlags = 0, kStaffTable = 2, kRect = 442, kStaffCount = 450, kStaves = 452;
constexpr size_t kMaxStaves = 36;
constexpr size_t kSize = 596;
static_assert(kStaffTable + staff_table::kSize == kRect && kRect + sizeof(ShortRect) == kStaffCount);
static_assert(kStaves + 4 * kMaxStaves == kSize);
}  // namespace system_block

// StaffStream header; record offsets count from kRecords.
namespace stream {
constexpr size_t kFlags = 0, kKeptByte = 1, kUnused2 = 2, kLeftIndent = 4, kRightIndent = 6, kRect = 8,
                 kKeptValue = 16, kStaffNumber = 18, kFirstStaffNumber = 20, kStemCounts = 22, kCrossAbove = 30,
                 kCrossBelow = 32, kBlockSize = 34, kFree = 36, kRecordsEnd = 38, kSendOffset = 40,
                 kTextLength = 42;
constexpr size_t kRecords = 44;
constexpr int kInitialSize = 1024, kGrowStep = 1024;
// Block sizes and record offsets are kept in 16 bits: sizes unsigned, offsets signed.
constexpr int kMaxBlockSize = 63 * 1024;
constexpr int kMaxRecordsEnd = 32767;
}  // namespace stream

// Record header common to all record kinds.
namespace record {
constexpr size_t kTag = 0, kLength = 4, kFlags = 5, kXOffset = 6, kExtent = 8, kId = 16;
// The extent's sides (kinds with an extent).
constexpr size_t kLeft = 8, kTop = 10, kRight = 12, kBottom = 14;
constexpr size_t kHeaderSize = 16;
constexpr uint8_t kSelected = 0x01, kHidden = 0x02, kChanged = 0x08;
inline ShortRect* Extent(uint8_t* rec) { return reinterpret_cast<ShortRect*>(rec + kExtent); }
inline const ShortRect* Extent(const uint8_t* rec) { return reinterpret_cast<const ShortRect*>(rec + kExtent); }
}  // namespace record
