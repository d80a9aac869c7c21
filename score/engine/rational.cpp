/*
 * Keeps fractions as unsigned pairs that stay unreduced until Reduce is called. Adding and
 * comparing both go through Scaled, which brings two values to a common denominator, and Scaled
 * and Reduce rely on Gcd.
 */
#include "score/engine/rational.h"

#include <utility>

uint32_t CRational::Gcd(uint32_t a, uint32_t b) {
  // Gcd(12, 18) runs through the pairs (18, 12), (12, 6) and (6, 0) and gives 6.
  if (b == 0) return a;
  if (a == 0) return b;
  // Euclid's remainders give the same divisor as repeated subtraction, in far fewer steps.
  while (b != 0) a = std::exchange(b, a % b);
  return a;
}

int CRational::Reduce() {
  const uint32_t g = Gcd(numerator_, denominator_);
  // Covers 0 as well, which Gcd gives for 0/0, so the divisions below never divide by zero.
  if (g <= 1) return 0;
  numerator_ /= g;
  denominator_ /= g;
  return 1;
}

// The product is complete before it is assigned, so `result` may be this object, as in MultiplyBy.
CRational& CRational::Multiply(CRational& result, const CRational& other) const {
  result = CRational(numerator_ * other.numerator_, denominator_ * other.denominator_);
  return result;
}

CRational& CRational::MultiplyBy(const CRational& other) { return Multiply(*this, other); }

CRational& CRational::MultiplyInt(CRational& result, uint32_t factor, const CRational& value) {
  result = CRational(factor * value.numerator_, value.denominator_);
  return result;
}

// Zero turns into a fraction with denominator 0, which Scaled and Add accept.
void CRational::Invert() { std::swap(numerator_, denominator_); }

void CRational::Scaled(uint32_t numerator, uint32_t denominator, uint32_t* mine, uint32_t* theirs) const {
  const uint32_t g = Gcd(denominator_, denominator);
  // A zero denominator on both sides has no common multiple: compare the numerators as they are.
  if (g == 0) {
    *mine = numerator_;
    *theirs = numerator;
    return;
  }
  // 1/4 against 1/6 has g = 2 and lcm = 12, giving 3 and 2. With one zero denominator the lcm is
  // 0: 5/0 against 1/4 gives 5 and 0.
  const uint32_t lcm = denominator * denominator_ / g;
  *mine = denominator_ ? lcm / denominator_ * numerator_ : numerator_;
  *theirs = denominator ? lcm / denominator * numerator : numerator;
}

CRational& CRational::Add(uint32_t numerator, uint32_t denominator) {
  const uint32_t g = Gcd(denominator_, denominator);
  // With both denominators 0 there is nothing to add over, and the value stays unchanged.
  if (g == 0) return *this;
  const uint32_t lcm = denominator * denominator_ / g;
  uint32_t mine = 0, theirs = 0;
  Scaled(numerator, denominator, &mine, &theirs);
  numerator_ = mine + theirs;
  denominator_ = lcm;
  return *this;
}

bool CRational::Equals(uint32_t numerator, uint32_t denominator) const {
  uint32_t mine = 0, theirs = 0;
  Scaled(numerator, denominator, &mine, &theirs);
  return mine == theirs;
}

bool CRational::IsGreater(uint32_t numerator, uint32_t denominator) const {
  uint32_t mine = 0, theirs = 0;
  Scaled(numerator, denominator, &mine, &theirs);
  return mine > theirs;
}

bool CRational::IsLess(uint32_t numerator, uint32_t denominator) const {
  uint32_t mine = 0, theirs = 0;
  Scaled(numerator, denominator, &mine, &theirs);
  return mine < theirs;
}
