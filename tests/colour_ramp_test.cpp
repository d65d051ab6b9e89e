// The ramp's division by multiplication, checked against the division for
// every divisor it serves and every dividend up to and past its bound: the
// fills reach only some of these pairs.
#include <gtest/gtest.h>

#include "functions/colour_ramp.h"

namespace {

TEST(ColourRamp, DivisionMatchesForEverySmallDivisorAndDividend) {
  for (uint64_t b = 1; b < 300; ++b) {
    for (uint64_t a = 0; a < 70000; ++a) {
      uint64_t quotient = 0, remainder = 0;
      DivideInto(a, b, &quotient, &remainder);
      if (quotient != a / b || remainder != a % b) FAIL() << a << " / " << b;
    }
  }
  for (uint64_t a : {uint64_t{1} << 32, (uint64_t{1} << 40) - 1, uint64_t{255} * ((uint64_t{1} << 32) - 2)}) {
    for (uint64_t b : {uint64_t{3}, uint64_t{255}, uint64_t{256}, (uint64_t{1} << 32) - 2}) {
      uint64_t quotient = 0, remainder = 0;
      DivideInto(a, b, &quotient, &remainder);
      EXPECT_EQ(quotient, a / b) << a << " / " << b;
      EXPECT_EQ(remainder, a % b) << a << " / " << b;
    }
  }
}

}  // namespace
