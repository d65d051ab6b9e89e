/* sse2_tuning.h: how the SSE2 set (sse2.cpp) writes its rows, as measured;
   the plain set of a 64-bit build takes the same, since there the compiler
   makes the same 16-byte code of it (plain.cpp). */
#ifndef QUOREL_KERNELS_SSE2_TUNING_H
#define QUOREL_KERNELS_SSE2_TUNING_H

#include "functions/rows/kernels/row_runs.h"

namespace {

struct Sse2Tuning {
  /* Each figure is the time without it over the time with it, of
     quorel-bench at the SSE2 set (QUOREL_TEST_SIMD=sse2) on a Zen 5, rows 64
     high, 2027-01-03. Rows of up to 256 bytes are written whole (64²:
     vertical fills 2.3 against 2.9 times memset, dithered 4.1 against 5.2),
     and unrolled where that paid: one colour 1.04-1.55 (3-byte rows of 18
     to 255 bytes) and 1.03-1.09 (4-byte, 24 to 256); copies 1.02-1.13 up to
     159 bytes (3-byte; 0.96-0.97 from 192) and 1.03-1.08 up to 128 (4-byte,
     1.0 beyond); dithered rows 1.19-1.42 from 63 bytes (3-byte; 0.89-0.91
     up to 48) and 1.09-1.43 up to 172 (4-byte, 1.01 beyond). Copies of one
     row held in registers: 1.04-1.40 (4-byte), 1.07-1.23 (dithered 3-byte);
     held up to 1 KiB, 3-byte rows of 384-1020 bytes took 1.22-1.48 times
     as long as with the C library's copy, which paid 1.10-1.55 for rows of
     384-3072 bytes. */
  static constexpr size_t kWholeBytes = 256;
  static constexpr Unrolled kUnrolled = {.colours3 = {0, 256}, .colours4 = {0, 256}, .copies3 = {0, 160},
                                         .copies4 = {0, 128}, .dithers3 = {48, 256}, .dithers4 = {0, 176}};
  static constexpr size_t kHeldBytes3 = 256, kHeldBytes4 = 256;
  static constexpr size_t kLibraryCopyBytes = 256;
  /* Ramps no longer than the lanes stepped colour by colour: in lanes or
     not, runs of 2-4 measured within 5% (quorel-bench, Zen 5, 2027-01-03). */
  static constexpr size_t kSteppedColours = 4;
};

}  // namespace

#endif
