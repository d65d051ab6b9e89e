/* dither_thresholds.h: the 8x8 threshold matrix of the dithered blend as the
   row writers read it, one table for every set of them (it is data: any
   set's instructions read it alike). */
#ifndef QUOREL_DITHER_THRESHOLDS_H
#define QUOREL_DITHER_THRESHOLDS_H

#include <cstddef>

/* Each matrix row's thresholds 2B + 1, B its entry of the 8x8 Bayer matrix,
   byte by byte as pixels of 3 or 4 bytes hold them (0 in a 4-byte pixel's
   fourth byte), repeated so that a 64-byte vector fits after any starting
   column (up to 21 or 28 bytes) and any offset in the period of 8 pixels
   (up to 23 or 31). */
struct DitherThresholds {
  static constexpr size_t kLength3 = 5 * 24, kLength4 = 4 * 32;
  alignas(64) unsigned char three[8][kLength3];
  alignas(64) unsigned char four[8][kLength4];
};

extern const DitherThresholds kDitherThresholds; /* dither_thresholds.cpp */

#endif
