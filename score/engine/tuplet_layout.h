// Tuplet levels (enclosing brackets stand further from the staff) and bracket end heights.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_types.h"
#include "score/model/record_fields.h"

namespace tuplet {
constexpr size_t kFlags = kSlope;
// Bits of the document option word read by the bracket computation.
constexpr uint16_t kOptionOffset = 0x01, kOptionFlat = 0x02;
constexpr int kLevelBufferSize = 64;
}  // namespace tuplet

// Other tuplets of the staff that overlap this one's band without covering all of its width; -1
// when no other tuplet meets the band. The count (0 for -1) goes into the level bits.
int CountOverlappingTuplets(uint8_t* stream, int tupletOffset);

// Levels of every tuplet that overlaps another; the number of such tuplets. The buffer holds
// tuplet::kLevelBufferSize entries; tuplets beyond it keep their counts as levels.
int ComputeTupletLevels(uint8_t* stream, int32_t* buffer);

// Computes the levels and places every overlapping tuplet again through place(offset).
int RelevelAndPlaceTuplets(uint8_t* stream, const std::function<void(int)>& place);

// Order of the level entries (count << 16 | offset): by count.
int CompareTupletEntries(const void* a, const void* b);

// The bracket's y at its left end (top) and right end (bottom); left and right are the extent's.
// lineSpacing is the unscaled line spacing, bracketHeight the height of the bracket number glyph,
// options the document option word. Automatic ends are stored into the record. Returns 0.
int ComputeTupletBracket(uint8_t* record, RECT* out, int lineSpacing, int bracketHeight, uint16_t options);
