/*
 * Tracks musical time as exact fractions, with m_Time counting inside the measure and
 * m_MeasureStart from the beginning. The stems of a column are added one by one, and closing the
 * column advances the time by the shortest of them. At a barline, CloseColumn has to run before
 * PassBarline, because it needs the old measure number.
 */
#include "interchange/niff/niff_measure_clock.h"

#include <cstdlib>
#include <numeric>

#include "score/model/record_fields.h"

NiffTime NiffTime::Reduced() const {
  const int32_t g = std::gcd(num, den);
  // Also catches 0/0, whose divisor is 0.
  if (g <= 1) return *this;
  return {num / g, den / g};
}

NiffTime NiffTime::operator+(const NiffTime& other) const {
  const int64_t g = std::gcd(static_cast<int64_t>(den), static_cast<int64_t>(other.den));
  if (g == 0) return *this;
  // 1/4 + 1/6 is summed over 12 as 3 + 2, giving 5/12.
  const int64_t lcm = static_cast<int64_t>(den) / g * other.den;
  const int64_t sum = static_cast<int64_t>(num) * (lcm / den) + static_cast<int64_t>(other.num) * (lcm / other.den);
  const int64_t d = std::gcd(sum, lcm);
  return d > 1 ? NiffTime{static_cast<int32_t>(sum / d), static_cast<int32_t>(lcm / d)}
               : NiffTime{static_cast<int32_t>(sum), static_cast<int32_t>(lcm)};
}

int NiffTime::Compare(const NiffTime& other) const {
  const int64_t a = static_cast<int64_t>(num) * other.den;
  const int64_t b = static_cast<int64_t>(other.num) * den;
  return a < b ? -1 : a > b ? 1 : 0;
}

NiffTime GetNoteDuration(const uint8_t* rec, const NiffTime& measureLength) {
  const uint8_t value = rec[stem::kDuration];
  const int dots = rec[stem::kDots] & stem::kDotMask;
  const bool rest = (rec[stem::kFlags] & stem::kNoteCountMask) == 0;
  const int code = value & 0x0F;
  NiffTime d;
  if (value & stem::kMeasureRest) {
    d = measureLength.Times(value & stem::kDurationMask);
  } else if (code == 1) {
    d = measureLength.Times(2);
  } else if (code == 2 && rest) {
    d = measureLength;  // a whole rest fills its measure
  } else if (code >= 2) {
    // Code 2 gives 1/1 and code 4 gives 1/4; only code 0 falls through to the last branch, as 4/1.
    d = {1, 1 << (code - 2)};
  } else {
    d = {1 << (2 - code), 1};
  }
  const int32_t plain = d.num;
  // One dot turns 1/4 into 3/8, two turn it into 7/16.
  for (int i = 0; i < dots; ++i) {
    d.den *= 2;
    d.num = 2 * d.num + plain;
  }
  return d.Reduced();
}

void CNiffMeasureClock::Reset() {
  m_MeasureLength = {4, 4};
  m_StemDuration = {};
  m_PrevStemDuration = {};
  m_Shortest = {};
  m_ShortestUnset = false;
  m_Time = {};
  m_MeasureStart = {};
  m_MeasureNumber = 1;
  m_EndingStart = {};
  m_EndingsEnd = {};
  m_FirstStem = true;
}

void CNiffMeasureClock::AddStem(const uint8_t* rec) {
  // Each call folds in the stem before it, and CloseColumn folds in the last one: after 1/4 and
  // 1/8 the column advances by 1/8.
  if (m_FirstStem) {
    m_FirstStem = false;
  } else if (m_ShortestUnset || m_PrevStemDuration < m_Shortest) {
    m_Shortest = m_PrevStemDuration;
    m_ShortestUnset = false;
  }
  m_StemDuration = GetNoteDuration(rec, m_MeasureLength);
  // A stem at the very end of a full measure takes no time.
  if (m_Time == m_MeasureLength) m_StemDuration = {};
  m_PrevStemDuration = m_StemDuration;
}

void CNiffMeasureClock::CloseColumn(int n) {
  if (m_ShortestUnset || m_PrevStemDuration < m_Shortest) {
    m_Shortest = m_PrevStemDuration;
    m_ShortestUnset = false;
  }
  if (n != 0) {
    // The numbers overrule the stems: in measure 1, n = 2 puts the time at one full measure
    // whatever the stems added up to.
    m_Time = m_MeasureLength.Times(n - m_MeasureNumber);
  } else {
    m_Time = m_Time + m_Shortest;
    if (m_Time > m_MeasureLength) m_Time = m_MeasureLength;
  }
  m_ShortestUnset = true;
  m_StemDuration = {};
  m_PrevStemDuration = {};
  m_FirstStem = true;
}

int CNiffMeasureClock::BarlineNumber(int stored) const {
  // A stored 0 means the next number, so in measure 4 it gives 5.
  return stored != 0 ? std::abs(stored) : m_MeasureNumber + 1;
}

void CNiffMeasureClock::PassBarline(int n, uint8_t e) {
  n = std::abs(n);
  // Uses the old number, so it must precede the update; a step from 5 to 8 adds three lengths.
  m_MeasureStart = m_MeasureStart + m_MeasureLength.Times(n - m_MeasureNumber);
  m_MeasureNumber = n;
  m_Time = {};
  const bool numbered = (e & barline::kEndingNumberMask) != 0;
  if (numbered && e < 16) {
    // The first ending begins.
    m_EndingStart = m_MeasureStart;
    m_EndingsEnd = {};
  } else if (numbered) {
    // One ending ends and the next starts where the first did.
    if (m_MeasureStart > m_EndingsEnd) m_EndingsEnd = m_MeasureStart;
    m_MeasureStart = m_EndingStart;
  } else if (e >= 16) {
    // The last ending ends: time goes on after the longest.
    if (m_MeasureStart < m_EndingsEnd) m_MeasureStart = m_EndingsEnd;
    m_EndingsEnd = {};
  }
}
