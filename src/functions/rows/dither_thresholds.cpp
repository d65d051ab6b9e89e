#include "functions/rows/dither_thresholds.h"

namespace {

/* The 8x8 Bayer index matrix: the order in which a pixel of each 8x8 block
   rounds up as a blend moves from one value to the next. */
constexpr unsigned char kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

template <size_t kPixelBytes, size_t kLength>
constexpr void Lay(unsigned char (&rows)[8][kLength]) {
  for (size_t r = 0; r < 8; ++r) {
    for (size_t j = 0; j < kLength; ++j) {
      const bool colour = j % kPixelBytes < 3;
      rows[r][j] = colour ? static_cast<unsigned char>(2 * kBayer[r][j / kPixelBytes % 8] + 1) : 0;
    }
  }
}

constexpr DitherThresholds MakeThresholds() {
  DitherThresholds t{};
  Lay<3>(t.three);
  Lay<4>(t.four);
  return t;
}

}  // namespace

constinit const DitherThresholds kDitherThresholds = MakeThresholds();
