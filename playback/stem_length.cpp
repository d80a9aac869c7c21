/*
 * Turns a stem's value and dots bytes into its sounding length. WrittenLength gives the nominal
 * value, ApplyTuplet scales it once for each tuplet reference in slot order, and a grace column
 * cuts the result last. ComputeStemLength runs these steps and leaves the length in the slot.
 */
#include "playback/stem_length.h"

#include "score/model/record_fields.h"

int32_t MeasureTicks(int numerator, int log2Denominator) {
  if (log2Denominator < 0 || log2Denominator > 8) return 0;
  // In 6/8 the shift is 3 + 2, so an eighth is 48 ticks and the measure 288.
  return numerator * (1536 >> (log2Denominator + 2));
}

uint32_t WrittenLength(uint8_t value, uint8_t dots, bool rest, int numerator, int log2Denominator,
                       bool* wholeMeasure) {
  if (wholeMeasure) *wholeMeasure = false;
  const uint32_t measure = static_cast<uint32_t>(MeasureTicks(numerator, log2Denominator)) * render::kUnitsPerTick;
  if (value & stem::kMeasureRest) return measure * (value & 0x7F);
  const int code = value & 0x0F;
  if (rest && log2Denominator >= 0 && log2Denominator < 16) {
    const int d = 1 << log2Denominator;
    // In 3/4 a code 2 rest takes the measure's length (3 <= 4); in 6/4 it keeps its written 384
    // ticks.
    if ((code == 1 && 2 * numerator <= d) || (code == 2 && numerator <= d)) {
      if (wholeMeasure) *wholeMeasure = true;
      return code == 1 ? 2 * measure : measure;
    }
  }
  if (code > 9) return 0;
  const uint32_t base = static_cast<uint32_t>(1536 >> code) * render::kUnitsPerTick;
  uint32_t length = 0;
  const int k = dots & stem::kDotMask;
  // Each dot adds half of the term before it: 96 ticks with one dot give 96 + 48.
  for (int i = 0; i <= k && i < 32; ++i) length += base >> i;
  return length;
}

uint32_t ApplyTuplet(uint32_t length, int n, int d) {
  if (n <= 0) return length;
  // Rounds to nearest: 100 with n 3 and d 2 is 201 / 3 = 67.
  return static_cast<uint32_t>((static_cast<uint64_t>(length) * static_cast<uint32_t>(d) + n / 2) /
                               static_cast<uint32_t>(n));
}

uint32_t ComputeStemLength(const uint8_t* records, PlaybackVoiceSlot& slot, const PlaybackColumn& column) {
  const uint8_t* s = records + slot.stem;
  const bool rest = (s[stem::kFlags] & stem::kNoteCountMask) == 0;
  bool whole = false;
  uint32_t length =
      WrittenLength(s[stem::kDuration], s[stem::kDots], rest, column.numerator, column.log2Denominator, &whole);
  if (whole) slot.flags |= kSlotWholeRest;
  for (int i = 0; i < slot.tupletCount; ++i) {
    const TupletRef& t = slot.tuplets[static_cast<size_t>(i)];
    const uint8_t* r = s + t.offsetAfterStem;
    if (t.kind & 1)
      length = ApplyTuplet(length, r[tuplet::kNumber], r[tuplet::kNormal]);
    else
      length = ApplyTuplet(length, r[tuplet_cont::kNumber], r[tuplet_cont::kNormal]);
  }
  if (column.grace) length = length / 4 ? length / 4 : 1;
  slot.length = length;
  return length;
}
