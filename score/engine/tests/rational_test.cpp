/*
 * Checks fraction arithmetic on unsigned numerator and denominator pairs, where results stay
 * unreduced unless Reduce is called, and checks that zero denominators are tolerated.
 */
#include <gtest/gtest.h>

#include "score/engine/rational.h"

TEST(Rational, ReduceGcdAndArithmetic) {
  CRational a(6, 8);
  EXPECT_EQ(a.Reduce(), 1);
  EXPECT_EQ(a.Numerator(), 3u);
  EXPECT_EQ(a.Denominator(), 4u);
  EXPECT_EQ(a.Reduce(), 0) << "already reduced";

  EXPECT_EQ(CRational::Gcd(0, 7), 7u);
  EXPECT_EQ(CRational::Gcd(7, 0), 7u);
  EXPECT_EQ(CRational::Gcd(12, 18), 6u);

  // Sums use the least common denominator but are not reduced afterwards: 1/4 + 1/6 is 3/12 + 2/12
  // = 5/12, while 1/2 + 1/2 stays 2/2.
  const struct {
    uint32_t n1, d1, n2, d2, sumN, sumD;
  } sums[] = {{1, 4, 1, 6, 5, 12}, {1, 2, 1, 2, 2, 2}, {3, 8, 1, 4, 5, 8}};
  for (const auto& c : sums) {
    CRational r(c.n1, c.d1);
    r.Add(c.n2, c.d2);
    EXPECT_EQ(r.Numerator(), c.sumN) << c.n1 << "/" << c.d1 << " + " << c.n2 << "/" << c.d2;
    EXPECT_EQ(r.Denominator(), c.sumD) << c.n1 << "/" << c.d1 << " + " << c.n2 << "/" << c.d2;
  }

  EXPECT_TRUE(CRational(2, 4).Equals(1, 2));
  EXPECT_TRUE(CRational(1, 3).IsLess(1, 2));
  EXPECT_TRUE(CRational(1, 2).IsGreater(1, 3));
  EXPECT_FALSE(CRational(1, 2).IsLess(2, 4));

  CRational product;
  CRational(2, 3).Multiply(product, CRational(3, 4));
  EXPECT_EQ(product.Numerator(), 6u);
  EXPECT_EQ(product.Denominator(), 12u);
  // The result overwrites the earlier 6/12 with 3/8, which Invert then turns into 8/3.
  CRational::MultiplyInt(product, 3, CRational(1, 8));
  EXPECT_EQ(product.Numerator(), 3u);
  product.Invert();
  EXPECT_EQ(product.Numerator(), 8u);
  EXPECT_EQ(product.Denominator(), 3u);
}

TEST(Rational, ZeroDenominatorsDoNotTrap) {
  CRational r(1, 0);
  // Nothing is expected of the sum; the test passes this step if no division by zero stops it.
  r.Add(1, 0);
  EXPECT_FALSE(CRational(1, 0).IsLess(1, 0));
  EXPECT_EQ(CRational(0, 0).Reduce(), 0);
}
