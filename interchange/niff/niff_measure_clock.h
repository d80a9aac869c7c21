// Exact times of the time-slices of one staff while a score is exported: whole-note fractions that
// advance from chord column to chord column by the shortest stem and jump to the barlines.
#pragma once

#include <cstdint>

// A signed fraction of whole notes; the denominator is positive.
struct NiffTime {
  int32_t num = 0;
  int32_t den = 1;

  // Divided by the greatest common divisor of both parts.
  NiffTime Reduced() const;
  NiffTime operator+(const NiffTime& other) const;  // reduced
  // `factor` times the value: the numerator multiplied, the denominator kept.
  NiffTime Times(int32_t factor) const { return {num * factor, den}; }
  // Compared by value (cross-multiplied, signed).
  int Compare(const NiffTime& other) const;
  bool operator==(const NiffTime& other) const { return Compare(other) == 0; }
  bool operator<(const NiffTime& other) const { return Compare(other) < 0; }
  bool operator>(const NiffTime& other) const { return Compare(other) > 0; }
};

// The written duration of a "stem" record (a stem or a rest) in a measure of `measureLength`.
NiffTime GetNoteDuration(const uint8_t* stemRecord, const NiffTime& measureLength);

class CNiffMeasureClock {
 public:
  CNiffMeasureClock() { Reset(); }

  void Reset();
  // A stem or rest of the current chord column (not of a grace group).
  void AddStem(const uint8_t* stemRecord);
  // Ends the current column for a new chord column (0) or a barline (its measure number).
  void CloseColumn(int measureNumber);
  // Moves into the measure that a barline of measure number `measureNumber` and ending byte
  // `ending` opens.
  void PassBarline(int measureNumber, uint8_t ending);
  // The measure number a barline counts with: the stored number's absolute value, and for an
  // unnumbered barline (0, as the closing barline of a score) the measure after the current one.
  int BarlineNumber(int stored) const;

  NiffTime m_MeasureLength;
  NiffTime m_StemDuration;
  NiffTime m_PrevStemDuration;
  // The shortest duration of the column being closed; unset after every close, when it compares
  // greater than any duration.
  NiffTime m_Shortest;
  bool m_ShortestUnset = false;
  NiffTime m_Time;
  NiffTime m_MeasureStart;
  int32_t m_MeasureNumber = 1;
  NiffTime m_EndingStart;
  NiffTime m_EndingsEnd;
  bool m_FirstStem = true;
};
