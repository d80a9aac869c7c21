/*
 * Works out which ornament a stem carries and splits a note into the short notes that play it.
 * GetStemOrnament reads the mark bytes, and its bits and tremolo unit fit the parameters of
 * OrnamentFigure, which picks a note count and spacing and fills the caller's array. Trills take
 * their count from GetTrillNoteCount.
 */
#include "playback/ornament_rendering.h"

#include <algorithm>

#include "playback/measure_table.h"
#include "score/model/record_fields.h"

namespace {

int BitLength(uint32_t v) {
  int n = 0;
  while (v) v >>= 1, ++n;
  return n;
}

}  // namespace

int GetTrillNoteCount(int32_t lengthTicks, int speed) {
  const int d = 9 - BitLength(static_cast<uint32_t>(lengthTicks) & 0x7FFFFFFFu);  // 9 bits: a whole note
  const int count = speed & 0x3F;
  switch (speed & 0xC0) {
    case 0x00: return d == 0 ? 12 : d == 1 ? 8 : d >= 2 && d <= 4 ? 4 : d >= 5 && d <= 7 ? 2 : 1;
    case 0x40: return std::max(count, 1);
    case 0x80: {
      // The count belongs to a quarter (d = 2): with 8, a whole note gets 32, a half 16 and an
      // eighth 4.
      int n = count;
      if (d == 0) n <<= 2;
      else if (d == 1) n <<= 1;
      else if (d >= 3 && d <= 7) n >>= d - 2;
      return std::max(n, 1);
    }
    default: return 1;
  }
}

StemOrnament GetStemOrnament(const uint8_t* s) {
  StemOrnament o;
  if (!s) return o;
  static constexpr struct {
    size_t field;
    uint8_t bits;
  } kMarks[] = {{stem::kMordent, kOrnamentLowerMordent}, {stem::kInvertedMordent, kOrnamentUpperMordent},
                {stem::kTurn, kOrnamentTurn}};
  // The first mark byte of 64 or more wins; the tremolo is read when none qualifies.
  for (const auto& m : kMarks) {
    const uint8_t b = s[m.field];
    if (b < 64) continue;
    o.bits = m.bits;
    o.accidental = (b & 0x02) ? 1 : (b & 0x04) ? 2 : (b & 0x08) ? 3 : 0;
    return o;
  }
  const int tremolo = s[stem::kTremolo] & 0x07;
  if (tremolo >= 1 && tremolo <= 4) {
    o.bits = kOrnamentTremolo;
    o.tremoloUnit = static_cast<uint8_t>(tremolo - 1);
  }
  return o;
}

int OrnamentFigure(int bits, int32_t start, int32_t length, int speed, int tremoloUnit, bool trillUp,
                   FigureNote* notes) {
  const int t = bits & kOrnamentMask;
  if (!t || !notes || length <= 0) return 0;
  const int32_t ticks = render::ToTicks(start + length) - render::ToTicks(start);
  int count = 1, divisor = 1;
  bool mordent = false, trill = false, tremolo = false;
  // A turn (0xA0) contains the tremolo and lower mordent bits, so it must be tested before both.
  if (t & kOrnamentTrill) {
    trill = true;
    count = divisor = GetTrillNoteCount(ticks, speed);
  } else if ((t & kOrnamentTurn) == kOrnamentTurn) {
    count = divisor = 5;
  } else if ((t & 0x60) == kOrnamentUpperMordent || (t & 0x60) == kOrnamentLowerMordent) {
    mordent = true;
    // Two notes of an eighth of the length each, then a last one of six eighths.
    count = 3;
    divisor = 8;
  } else if (t & kOrnamentTremolo) {
    tremolo = true;
    // Units 0 to 3 give 24, 12, 6 and 3 ticks; 96 ticks at unit 1 make 8 notes.
    const int32_t unit = std::max(1536 >> std::clamp(tremoloUnit + 6, 0, 30), 1);
    count = divisor = std::max((ticks + unit / 4) / unit, 1);
  } else {
    return 0;
  }
  count = std::min(count, kMaxFigureNotes);
  divisor = std::max(std::min(divisor, kMaxFigureNotes), 1);
  const int64_t share = length / divisor;
  const int32_t each = render::ToTicks(static_cast<int32_t>(start + share)) - render::ToTicks(start);
  for (int i = 0; i < count; ++i) {
    FigureNote& n = notes[i];
    // Converting each start from render units keeps rounding errors from adding up.
    n.start = render::ToTicks(static_cast<int32_t>(start + i * share));
    n.length = mordent && i == count - 1 ? each * 6 : tremolo ? std::max(each * 3 / 4, 1) : each;
    if (i % 2 == 0 || tremolo) n.pitch = FigureNote::kMain;
    else if (trill) n.pitch = trillUp ? FigureNote::kUpper : FigureNote::kLower;
    else if (mordent) n.pitch = (t & 0x60) == kOrnamentUpperMordent ? FigureNote::kUpper : FigureNote::kLower;
    else n.pitch = (i & 2) ? FigureNote::kUpper : FigureNote::kLower;
  }
  return count;
}
