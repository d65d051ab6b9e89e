/* dither_matrix.h: the dithering of a colour by the 8x8 threshold matrix
   (dither_thresholds.h).

   A dithered channel is base + 1 where frac + 2B + 1 reaches 128, else base
   (functions/colour_ramps.h), frac the 7 bits below the channel's value and
   2B + 1 the threshold of the matrix at the pixel. Rows and strips carry a
   step's colour as base and cut = 127 - frac, so that a pixel rounds up
   exactly where its threshold is above the cut: one signed comparison of
   bytes (both lie in 0..127) and one subtraction of its all-ones result. */
#ifndef QUOREL_KERNELS_DITHER_MATRIX_H
#define QUOREL_KERNELS_DITHER_MATRIX_H

#include <type_traits>

#include "functions/rows/dither_thresholds.h"
#include "functions/rows/kernels/vectors.h"

namespace {

/* The thresholds of matrix row `row`, from matrix column `column` on, for
   pixels of 3 or 4 bytes. */
QUOREL_INLINE const unsigned char* ThresholdsAt(size_t pixelBytes, size_t row, size_t column) {
  return pixelBytes == 3 ? kDitherThresholds.three[row & 7] + 3 * (column & 7)
                         : kDitherThresholds.four[row & 7] + 4 * (column & 7);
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
