/* colour_ramps.h: where the row writers' ramps (rows/row_writers.h) start,
   without a division per step.

   The plain blend's channel at step t of n is start + (d * t) / n, the
   quotient truncated toward zero, so every value lies between the two
   colours and leans toward the first. The three channels travel together
   in one word, blue, green and red in bytes 0..2: each stays within 0..255,
   so adding a signed change to each channel's byte, as one sum modulo 2^32,
   gives exactly the packed new values. Each channel keeps the remainder of
   its division; when it wraps, the channel moves one more unit.

   A dithered channel at step t of n, at a pixel whose 8x8 matrix entry is
   B, is start + floor((128 d t + (2B + 1) n) / (128 n)). With
   V = 128 start + floor(128 d t / n), a value of 15 bits, that is
   (V + 2B + 1) >> 7: the channel's value rounded down (V >> 7) plus one
   where its seven bits below (V & 127) and the threshold 2B + 1 reach 128.
   So the dithered ramp gives each step as two colours, base (V >> 7 of each
   channel) and frac (V & 127), which the row writers combine with the matrix
   (rows/kernels/dither_matrix.h). V rounds toward minus infinity for falling
   channels too, so a step moves every channel by floor(128 d k / n) and a
   remainder: when the remainder wraps, the channel moves one unit up,
   whatever its direction.

   Both start here, for as many lanes as the set steps at once; the sets
   step them (rows/kernels/ramp_lanes.h). */
#ifndef QUOREL_COLOUR_RAMPS_H
#define QUOREL_COLOUR_RAMPS_H

#include <cstddef>
#include <cstdint>

#include "functions/rows/row_writers.h"

/* ceil(2^32 / n) for n from 1 to 255: (a * kReciprocals.of[n]) >> 32 is
   a / n for every a below 2^16, as the error a * (kReciprocals.of[n] * n -
   2^32) stays below 2^24 <= 2^32 / n. */
struct Reciprocals {
  uint64_t of[256];
};
constexpr Reciprocals MakeReciprocals() {
  Reciprocals r{};
  for (uint64_t n = 1; n < 256; ++n) r.of[n] = ((uint64_t{1} << 32) + n - 1) / n;
  return r;
}
inline constexpr Reciprocals kReciprocals = MakeReciprocals();

/* a / b and a % b: none where a < b; by a multiplication where the divisor
   is below 256 and a below 2^16, as in the whole and part of |d| / n; in
   32 bits where both fit; a 64-bit division costs several times as much. */
inline void DivideInto(uint64_t a, uint64_t b, uint64_t* quotient, uint64_t* remainder) {
  if (a < b) {
    *quotient = 0;
    *remainder = a;
  } else if (b < 256 && a < (uint64_t{1} << 16)) {
    *quotient = (a * kReciprocals.of[b]) >> 32;
    *remainder = a - *quotient * b;
  } else if (((a | b) >> 32) == 0) {
    uint32_t a32 = static_cast<uint32_t>(a), b32 = static_cast<uint32_t>(b);
    *quotient = a32 / b32;
    *remainder = a32 % b32;
  } else {
    *quotient = a / b;
    *remainder = a % b;
  }
}

/* A remainder as the ramps keep it: less 2^31, modulo 2^32 (row_writers.h). */
inline int32_t LessHalfRange(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) ^ 0x80000000u); }

/* The moves a run of `needed` colours takes, for a set of `lanes` lanes (a
   power of two, at most kMaxLanes): of 1, 2, 4 .. steps for the lanes it
   fills (the move of one step also steps a short run colour by colour), and
   of `lanes` steps where it steps them on; none for one colour. */
inline size_t MovesFor(size_t lanes, size_t needed) {
  size_t moves = 0;
  while ((size_t{1} << moves) < needed && (size_t{1} << moves) < lanes) ++moves;
  return needed > lanes ? moves + 1 : moves;
}

/* The move of 2^j steps from that of 2^(j - 1), as a quotient and
   remainder of n: twice each, the remainder brought back below n (it is
   below 2n) with one more in the quotient. */
template <class Quotient>
inline void Double(Quotient* whole, uint64_t* part, uint64_t n) {
  *whole *= 2;
  *part *= 2;
  if (*part >= n) {
    *part -= n;
    *whole += 1;
  }
}

/* The plain run from step t of a ramp over n steps (n < 2^32), for a set of
   `lanes` lanes and `needed` colours. */
inline LaneRamp LanesAt(Colour start, Colour end, uint64_t n, uint64_t t, size_t lanes, size_t needed) {
  const int32_t from[3] = {start.blue, start.green, start.red};
  const int32_t to[3] = {end.blue, end.green, end.red};
  const size_t moves = MovesFor(lanes, needed);
  // Only what a writer reads is set: cleared whole, a record this size
  // costs a string store, whose start-up alone is much of a small fill.
  LaneRamp run;
  run.colour = 0;
  run.n = static_cast<uint32_t>(n);
  for (size_t j = 0; j < moves; ++j) run.moves[j].whole = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t d = to[c] - from[c], sign = d < 0 ? -1 : 1;
    const uint64_t magnitude = static_cast<uint64_t>(d < 0 ? -d : d);
    const int shift = 8 * c;
    uint64_t quotient, rest;
    DivideInto(magnitude * t, n, &quotient, &rest); /* t < 2^33: no overflow */
    run.colour += static_cast<uint32_t>(from[c] + sign * static_cast<int32_t>(quotient)) << shift;
    run.remainder[c] = LessHalfRange(rest);
    run.unit[c] = static_cast<uint32_t>(sign) << shift;
    if (moves == 0) continue;
    uint64_t whole, part;
    DivideInto(magnitude, n, &whole, &part);
    for (size_t j = 0;; Double(&whole, &part, n)) {
      run.moves[j].part[c] = static_cast<uint32_t>(part);
      run.moves[j].whole += static_cast<uint32_t>(sign * static_cast<int32_t>(whole)) << shift;
      if (++j == moves) break;
    }
  }
  return run;
}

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

/* The dithered run from step t of a ramp over n steps (n < 2^32), for a
   set of `lanes` lanes and `needed` colours. V rounds toward minus infinity,
   so each move is a floor division, whose remainder lies in [0, n) for
   falling channels too. */
inline DitherRamp DitherLanesAt(Colour start, Colour end, uint64_t n, uint64_t t, size_t lanes, size_t needed) {
  const int32_t from[3] = {start.blue, start.green, start.red};
  const int32_t to[3] = {end.blue, end.green, end.red};
  const size_t moves = MovesFor(lanes, needed);
  DitherRamp run;
  run.base = run.frac = 0;
  run.n = static_cast<uint32_t>(n);
  for (size_t j = 0; j < moves; ++j) run.moves[j].baseWhole = run.moves[j].fracWhole = 0;
  for (int c = 0; c < 3; ++c) {
    const int64_t a = 128 * int64_t{to[c] - from[c]};
    const int shift = 8 * c;
    int64_t quotient;
    uint64_t rest;
    FloorDivide(a * static_cast<int64_t>(t), n, &quotient, &rest); /* |a t| < 2^47 */
    const int64_t value = 128 * from[c] + quotient;
    run.base += static_cast<uint32_t>(value >> 7) << shift;
    run.frac += static_cast<uint32_t>(value & 127) << shift;
    run.remainder[c] = LessHalfRange(rest);
    if (moves == 0) continue;
    int64_t whole;
    uint64_t part;
    FloorDivide(a, n, &whole, &part);
    for (size_t j = 0;; Double(&whole, &part, n)) {
      run.moves[j].part[c] = static_cast<uint32_t>(part);
      run.moves[j].baseWhole += static_cast<uint32_t>(whole >> 7) << shift; /* modulo 2^32, as LaneRamp's whole */
      run.moves[j].fracWhole += static_cast<uint32_t>(whole & 127) << shift;
      if (++j == moves) break;
    }
  }
  return run;
}

#endif
