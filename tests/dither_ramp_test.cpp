// The dithered ramp's arithmetic where the loaded library cannot show it:
// each step as a channel's value rounded down and the seven bits below it,
// several steps at once, for ramps as long as 2^32 - 2 steps, which only
// bitmaps of gigabytes would reach. Each channel at step t of n is
// V = 128 start + floor(128 d t / n), d = end - start: base V >> 7 and
// frac V & 127.
#include <gtest/gtest.h>

#include <vector>

#include "blend_oracle.h"
#include "functions/colour_ramps.h"
#include "functions/rows/kernels/ramp_lanes.h"

namespace {

typedef uint32_t U4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));

// Step t's base and frac, each channel in its byte, as the ramp packs them.
struct Split {
  uint32_t base, frac;
};

Split Formula(Colour start, Colour end, uint64_t n, uint64_t t) {
  const int64_t from[3] = {start.blue, start.green, start.red}, to[3] = {end.blue, end.green, end.red};
  Split s{0, 0};
  for (int c = 0; c < 3; ++c) {
    const int64_t v = 128 * from[c] + qt::FloorDivide(128 * (to[c] - from[c]) * int64_t(t), int64_t(n));
    s.base |= uint32_t(v >> 7) << 8 * c;
    s.frac |= uint32_t(v & 127) << 8 * c;
  }
  return s;
}

// Rising and falling channels, across the whole range and by one.
constexpr Colour kColours[][2] = {{{0, 0, 0}, {255, 255, 255}},
                                  {{255, 255, 255}, {0, 0, 0}},
                                  {{3, 128, 255}, {250, 129, 0}},
                                  {{0, 0x7A, 0xFF}, {0xFF, 0x40, 0x20}}};

// Short ramps, where lanes wrap their remainders exactly at n; ramps past
// step 131,587, where 128 |d| t outgrows 32 bits; ramps around 2^31 steps
// and up to 2^32 - 2, whose remainders fill 32 bits.
constexpr uint64_t kBig = uint64_t{1} << 31;
constexpr uint64_t kLengths[] = {1, 2, 3, 5, 7, 64, 255, 256, 1000, 65537, 140000, kBig - 1, kBig, kBig + 1, 2 * kBig - 2};

std::vector<uint64_t> StartsOf(uint64_t n) { return {0, n / 2, n > 40 ? n - 40 : 0}; }

// Forty steps from t on, k at a time in registers, each against the formula.
template <class U, class I>
void ExpectLanesLikeTheFormula(Colour start, Colour end, uint64_t n, uint64_t t) {
  constexpr size_t k = sizeof(U) / 4;
  DitherLanes<U, I> lanes = DitherLanesOf<U, I>(DitherLanesAt(start, end, n, t, k, 40), 40);
  for (uint64_t at = t; at < t + 40 && at < n; at += k, Step(lanes)) {
    uint32_t base[k], frac[k];
    std::memcpy(base, &lanes.base, sizeof base);
    std::memcpy(frac, &lanes.frac, sizeof frac);
    for (size_t i = 0; i < k && at + i < n; ++i) {
      const Split expected = Formula(start, end, n, at + i);
      ASSERT_EQ(base[i], expected.base) << "step " << at + i << " of " << n << ", " << k << " lanes";
      ASSERT_EQ(frac[i], expected.frac) << "step " << at + i << " of " << n << ", " << k << " lanes";
    }
  }
}

TEST(DitherRamp, LanesInRegistersMatchTheFormulaForRampsOfAnyLength) {
  for (uint64_t n : kLengths) {
    for (uint64_t t : StartsOf(n)) {
      for (const auto& c : kColours) {
        SCOPED_TRACE(testing::Message() << "n " << n << ", from step " << t);
        ExpectLanesLikeTheFormula<uint32_t, int32_t>(c[0], c[1], n, t);
        ExpectLanesLikeTheFormula<U4, I4>(c[0], c[1], n, t);
        ExpectLanesLikeTheFormula<U8, I8>(c[0], c[1], n, t);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// The run's first colours at every lane count, for runs of one colour, of
// fewer than the lanes, as many and more: stepped one lane at a time, and,
// from two colours on, filling the lanes.
template <class U, class I>
void ExpectFirstLanesLikeTheFormula(Colour start, Colour end, uint64_t n, uint64_t t) {
  constexpr size_t k = sizeof(U) / 4;
  for (size_t needed : {size_t{1}, size_t{2}, size_t{3}, k, size_t{40}}) {
    const DitherRamp run = DitherLanesAt(start, end, n, t, k, needed);
    for (bool inLanes : {false, true}) {
      if (inLanes && needed < 2) continue;
      constexpr size_t most = k > 3 ? k : 3;
      uint32_t base[most], frac[most];
      const size_t shown = inLanes ? (needed < k ? needed : k) : (needed < most ? needed : most);
      if (inLanes) {
        const DitherLanes<U, I> lanes = DitherLanesOf<U, I>(run, needed);
        std::memcpy(base, &lanes.base, sizeof lanes.base);
        std::memcpy(frac, &lanes.frac, sizeof lanes.frac);
      } else {
        DitherLanes<uint32_t, int32_t> one = DitherLanesOf<uint32_t, int32_t>(run, needed);
        for (size_t i = 0; i < shown; ++i, Step(one)) base[i] = one.base, frac[i] = one.frac;
      }
      for (size_t i = 0; i < shown && t + i < n; ++i) {
        const Split expected = Formula(start, end, n, t + i);
        ASSERT_EQ(base[i], expected.base) << "step " << t + i << " of " << n << ", lane " << i << " of " << k;
        ASSERT_EQ(frac[i], expected.frac) << "step " << t + i << " of " << n << ", lane " << i << " of " << k;
      }
    }
  }
}

TEST(DitherRamp, EveryLaneCountStartsAtTheFormula) {
  for (uint64_t n : kLengths) {
    for (uint64_t t : StartsOf(n)) {
      for (const auto& c : kColours) {
        SCOPED_TRACE(testing::Message() << "n " << n << ", from step " << t);
        ExpectFirstLanesLikeTheFormula<uint32_t, int32_t>(c[0], c[1], n, t);
        ExpectFirstLanesLikeTheFormula<U4, I4>(c[0], c[1], n, t);
        ExpectFirstLanesLikeTheFormula<U8, I8>(c[0], c[1], n, t);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
