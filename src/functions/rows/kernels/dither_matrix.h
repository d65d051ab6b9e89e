/* dither_matrix.h: the 8x8 threshold matrix of the dithered blend, laid out
   for the row writers, and the dithering of a colour by it.

   A dithered channel is base + 1 where frac + 2B + 1 reaches 128, else base
   (functions/colour_ramps.h), frac the 7 bits below the channel's value and
   2B + 1 the threshold of the matrix at the pixel. Rows and strips carry a
   step's colour as base and cut = 127 - frac, so that a pixel rounds up
   exactly where its threshold is above the cut: one signed comparison of
   bytes (both lie in 0..127) and one subtraction of its all-ones result. */
#ifndef QUOREL_KERNELS_DITHER_MATRIX_H
#define QUOREL_KERNELS_DITHER_MATRIX_H

#include <type_traits>

#include "functions/rows/kernels/vectors.h"

namespace {

/* The 8x8 Bayer index matrix: the order in which a pixel of each 8x8 block
   rounds up as a blend moves from one value to the next. */
constexpr unsigned char kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

/* Each matrix row's thresholds 2B + 1, byte by byte as pixels of 3 or 4
   bytes hold them (0 in a 4-byte pixel's fourth byte), repeated so that a
   64-byte vector fits after any starting column (up to 21 or 28 bytes) and
   any offset in the period (up to 23 or 31). */
template <size_t kPixelBytes>
struct Thresholds {
  static constexpr size_t kPeriod = 8 * kPixelBytes;
  static constexpr size_t kLength = kPixelBytes == 3 ? 5 * kPeriod : 4 * kPeriod;
  alignas(64) unsigned char row[8][kLength];
};

template <size_t kPixelBytes>
constexpr Thresholds<kPixelBytes> MakeThresholds() {
  Thresholds<kPixelBytes> t{};
  for (size_t r = 0; r < 8; ++r) {
    for (size_t j = 0; j < Thresholds<kPixelBytes>::kLength; ++j) {
      const bool colour = j % kPixelBytes < 3;
      t.row[r][j] = colour ? static_cast<unsigned char>(2 * kBayer[r][j / kPixelBytes % 8] + 1) : 0;
    }
  }
  return t;
}

constexpr Thresholds<3> kThresholds3 = MakeThresholds<3>();
constexpr Thresholds<4> kThresholds4 = MakeThresholds<4>();

/* The thresholds of matrix row `row`, from matrix column `column` on, for
   pixels of 3 or 4 bytes. */
QUOREL_INLINE const unsigned char* ThresholdsAt(size_t pixelBytes, size_t row, size_t column) {
  return pixelBytes == 3 ? kThresholds3.row[row & 7] + 3 * (column & 7) : kThresholds4.row[row & 7] + 4 * (column & 7);
}

/* Each byte of base, one more where the threshold is above the cut: the
   shared way, which a set may take for its own (its Dither). A word adds
   the threshold to 127 - cut and takes each byte's carry: bytes never
   carry into each other. */
template <class W>
QUOREL_INLINE W DitherBytes(W base, W cut, W thresholds) {
  if constexpr (std::is_integral_v<W>) {
    constexpr W units = static_cast<W>(~W{0}) / 255, sevens = units * 0x7F;
    return static_cast<W>(base + ((((sevens - cut) + thresholds) >> 7) & units));
  } else {
    typedef signed char Bytes __attribute__((vector_size(sizeof(W))));
    typedef unsigned char UBytes __attribute__((vector_size(sizeof(W))));
    const Bytes up = __builtin_bit_cast(Bytes, thresholds) > __builtin_bit_cast(Bytes, cut);
    return __builtin_bit_cast(W, __builtin_bit_cast(UBytes, base) - __builtin_bit_cast(UBytes, up));
  }
}

/* One colour, with the threshold of its pixel. */
QUOREL_INLINE PackedColour DitherColour(PackedColour base, PackedColour cut, unsigned threshold) {
  return base + ((((0x7F7F7Fu - cut) + threshold * 0x010101u) >> 7) & 0x010101u);
}

}  // namespace

#endif
