// Exact fractions of durations and time positions. Arithmetic is unsigned 32-bit and wraps; values
// are kept as they come and reduced only on request.
#pragma once

#include <cstdint>

class CRational {
 public:
  CRational() = default;
  CRational(uint32_t numerator, uint32_t denominator) : numerator_(numerator), denominator_(denominator) {}

  uint32_t Numerator() const { return numerator_; }
  uint32_t Denominator() const { return denominator_; }

  // Greatest common divisor; 0 only when both are 0.
  static uint32_t Gcd(uint32_t a, uint32_t b);
  // 1 when the fraction was divided by a common divisor above 1, else 0.
  int Reduce();
  CRational& Multiply(CRational& result, const CRational& other) const;
  CRational& MultiplyBy(const CRational& other);
  static CRational& MultiplyInt(CRational& result, uint32_t factor, const CRational& value);
  void Invert();
  // Adds over the least common denominator without reducing.
  CRational& Add(uint32_t numerator, uint32_t denominator);
  bool Equals(uint32_t numerator, uint32_t denominator) const;
  bool IsGreater(uint32_t numerator, uint32_t denominator) const;
  bool IsLess(uint32_t numerator, uint32_t denominator) const;

 private:
  // Both numerators over the least common denominator of the two values.
  void Scaled(uint32_t numerator, uint32_t denominator, uint32_t* mine, uint32_t* theirs) const;

  uint32_t numerator_ = 0;
  uint32_t denominator_ = 1;
};
