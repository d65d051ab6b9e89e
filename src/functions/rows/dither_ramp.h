/* dither_ramp.h: the colours of a dithered blend, step by step.

   A dithered channel at step t of n, at a pixel whose 8x8 matrix entry is B,
   is start + floor((128 d t + (2B + 1) n) / (128 n)), d = end - start. With
   V = 128 start + floor(128 d t / n), a value of 15 bits, that is
   (V + 2B + 1) >> 7: the channel's value rounded down (V >> 7) plus one
   where its seven bits below (V & 127) and the threshold 2B + 1 reach 128.

   So the ramp gives each step as two colours, `base` (V >> 7 of each
   channel) and `frac` (V & 127), which the row writers combine with the
   matrix (kernels/patterns.h). V rounds toward minus infinity for falling
   channels too, so a step moves every channel by floor(128 d k / n) and a
   remainder: when the remainder wraps, the channel moves one unit up,
   whatever its direction. */
#ifndef QUOREL_DITHER_RAMP_H
#define QUOREL_DITHER_RAMP_H

#include "functions/rows/colour_ramp.h"

/* The run from step t of a ramp over n steps, `lanes` at a time, as
   LaneRamp but in two colours a step. */
struct DitherRamp {
  PackedColour base[kMaxLanes];    /* V >> 7 of each channel */
  PackedColour frac[kMaxLanes];    /* V & 127 */
  int32_t remainder[3][kMaxLanes]; /* 128 d (t + i) mod n of each channel, less 2^31 */
  int32_t limit[3];                /* a remainder above this wraps in the next step: n - part - 1, less 2^31 */
  uint32_t part[3];                /* 128 d lanes mod n */
  uint32_t baseWhole, fracWhole;   /* floor(128 d lanes / n) of each channel, split as V is */
  uint32_t n;
};

/* floor(a / n) and a - n floor(a / n), which lies in [0, n). */
inline void FloorDivide(int64_t a, uint64_t n, int64_t* quotient, uint64_t* remainder) {
  uint64_t q, r;
  DivideInto(static_cast<uint64_t>(a < 0 ? -a : a), n, &q, &r);
  if (a >= 0) {
    *quotient = static_cast<int64_t>(q);
    *remainder = r;
  } else if (r == 0) {
    *quotient = -static_cast<int64_t>(q);
    *remainder = 0;
  } else {
    *quotient = -static_cast<int64_t>(q) - 1;
    *remainder = n - r;
  }
}

/* The run from step t of a ramp over n steps (n < 2^32), `lanes` at a time
   (at most kMaxLanes), for `needed` colours. */
inline DitherRamp DitherLanesAt(Colour start, Colour end, uint64_t n, uint64_t t, size_t lanes, size_t needed) {
  const int32_t from[3] = {start.blue, start.green, start.red};
  const int32_t to[3] = {end.blue, end.green, end.red};
  const size_t set = needed < lanes ? needed : lanes;
  DitherRamp run;
  run.baseWhole = run.fracWhole = 0;
  run.n = static_cast<uint32_t>(n);
  for (size_t i = 0; i < set; ++i) run.base[i] = run.frac[i] = 0;
  for (int c = 0; c < 3; ++c) {
    const int64_t a = 128 * int64_t{to[c] - from[c]};
    const int shift = 8 * c;
    int64_t quotient, step = 0;
    uint64_t rest, part = 0;
    FloorDivide(a * static_cast<int64_t>(t), n, &quotient, &rest); /* |a t| < 2^47 */
    int64_t value = 128 * from[c] + quotient;
    if (set > 1) FloorDivide(a, n, &step, &part);
    // Lane by lane, one step apart.
    for (size_t i = 0; i < set; ++i) {
      run.base[i] += static_cast<uint32_t>(value >> 7) << shift;
      run.frac[i] += static_cast<uint32_t>(value & 127) << shift;
      run.remainder[c][i] = LessHalfRange(rest);
      const bool wraps = rest + part >= n;
      rest = rest + part - (wraps ? n : 0);
      value += step + (wraps ? 1 : 0);
    }
    if (needed <= lanes) continue;
    int64_t whole;
    uint64_t lanePart;
    FloorDivide(a * static_cast<int64_t>(lanes), n, &whole, &lanePart);
    run.baseWhole += static_cast<uint32_t>(whole >> 7) << shift; /* modulo 2^32, as LaneRamp's whole */
    run.fracWhole += static_cast<uint32_t>(whole & 127) << shift;
    run.part[c] = static_cast<uint32_t>(lanePart);
    run.limit[c] = LessHalfRange(n - lanePart - 1);
  }
  return run;
}

#endif
