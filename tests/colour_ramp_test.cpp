// The ramp's arithmetic where the loaded library cannot show it: its
// division by multiplication for every divisor and dividend it serves, and
// its colours several steps at once for ramps as long as 2^32 - 2 steps,
// which only bitmaps of gigabytes would reach.
#include <gtest/gtest.h>

#include "functions/colour_ramps.h"
#include "functions/rows/kernels/ramp_lanes.h"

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

typedef uint32_t U4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));

// Forty colours from step t on, k at a time, each against the formula.
template <class U, class I>
void ExpectLanesLikeTheFormula(Colour start, Colour end, uint64_t n, uint64_t t) {
  constexpr size_t k = sizeof(U) / 4;
  Lanes<U, I> lanes = LanesOf<U, I>(LanesAt(start, end, n, t, k, 40), 40);
  const int64_t from[3] = {start.blue, start.green, start.red}, to[3] = {end.blue, end.green, end.red};
  for (uint64_t at = t; at < t + 40 && at < n; at += k, Step(lanes)) {
    uint32_t colour[k];
    std::memcpy(colour, &lanes.colour, sizeof colour);
    for (size_t i = 0; i < k && at + i < n; ++i) {
      uint32_t expected = 0;
      for (int c = 0; c < 3; ++c) expected |= uint32_t(from[c] + (to[c] - from[c]) * int64_t(at + i) / int64_t(n)) << 8 * c;
      ASSERT_EQ(colour[i], expected) << "step " << at + i << " of " << n << ", " << k << " lanes";
    }
  }
}

TEST(ColourRamp, LanesMatchTheFormulaForRampsOfAnyLength) {
  const Colour colours[][2] = {{{0, 0, 0}, {255, 255, 255}}, {{3, 128, 255}, {250, 129, 0}}, {{0, 0x7A, 0xFF}, {0xFF, 0x40, 0x20}}};
  const uint64_t big = uint64_t{1} << 31;
  for (uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{7}, uint64_t{64}, uint64_t{255}, uint64_t{256},
                     uint64_t{1000}, uint64_t{65537}, big - 1, big, big + 1, 2 * big - 2}) {
    for (uint64_t t : {uint64_t{0}, n / 2, n > 40 ? n - 40 : 0}) {
      for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << "n " << n << ", from step " << t);
        ExpectLanesLikeTheFormula<uint32_t, int32_t>(c[0], c[1], n, t);
        ExpectLanesLikeTheFormula<U4, I4>(c[0], c[1], n, t);
        ExpectLanesLikeTheFormula<U8, I8>(c[0], c[1], n, t);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
