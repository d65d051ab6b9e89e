/* colour_ramp.h: the colours of a blend, step by step, without a division
   per step. Each channel at step t of n has the value start + (d * t) / n
   with the quotient truncated toward zero, so every value lies between the
   two colours and leans toward the first.

   The three channels travel together in one word, blue, green and red in
   bytes 0..2: each stays within 0..255, so adding a signed change to each
   channel's byte, as one sum modulo 2^32, gives exactly the packed new
   values. Each channel keeps the remainder of its division; when it wraps,
   the channel moves one more unit. The row writers step several such
   words at once, one a lane (kernels/ramp_lanes.h). */
#ifndef QUOREL_COLOUR_RAMP_H
#define QUOREL_COLOUR_RAMP_H

#include <cstddef>
#include <cstdint>

struct Colour {
  uint8_t blue, green, red;
};

/* A colour as a little-endian word: blue, green, red in bytes 0..2, 0 in byte 3. */
typedef uint32_t PackedColour;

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

/* The ramp at `lanes` consecutive steps at once: lane i holds step t + i,
   and one step of the run moves every lane `lanes` steps on. A lane's
   remainder is kept less 2^31 (modulo 2^32), so that a signed comparison,
   all that SSE2 has, orders remainders as the unsigned numbers they are: n
   may be as large as 2^32 - 2. Lanes past the ramp's end, never written
   out, may hold channels outside 0..255; each packed colour is still its
   channels' sum, so the lanes before them stay exact. */
constexpr size_t kMaxLanes = 8;
struct LaneRamp {
  PackedColour colour[kMaxLanes];
  int32_t remainder[3][kMaxLanes]; /* |d| * (t + i) mod n of each channel, less 2^31 */
  int32_t limit[3];                /* a remainder above this wraps in the next step: n - part - 1, less 2^31 */
  uint32_t part[3];                /* |d| * lanes mod n */
  uint32_t unit[3];                /* sign(d) of each channel in its byte */
  uint32_t whole;                  /* sign(d) * (|d| * lanes / n) of each channel in its byte, modulo 2^32 */
  uint32_t n;
};

inline int32_t LessHalfRange(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) ^ 0x80000000u); }

/* The run from step t of a ramp over n steps (n < 2^32), `lanes` at a time
   (at most kMaxLanes), for `needed` colours: a run of no more colours than
   lanes has only those lanes and no step. */
inline LaneRamp LanesAt(Colour start, Colour end, uint64_t n, uint64_t t, size_t lanes, size_t needed) {
  const int32_t from[3] = {start.blue, start.green, start.red};
  const int32_t to[3] = {end.blue, end.green, end.red};
  const size_t set = needed < lanes ? needed : lanes;
  // Only what a writer reads is set: the lanes up to `set`, and the step
  // where there is one. Cleared whole, a record this size costs a string
  // store, whose start-up alone is much of a one-pixel fill.
  LaneRamp run;
  run.whole = 0;
  run.n = static_cast<uint32_t>(n);
  // Step t, and one step on, of all three channels in one packed word.
  // Remainders and parts are below n < 2^32, and so is n - part: a
  // remainder wraps where it reaches that gap, so 32 bits hold every sum,
  // which halves the work where registers are 32 bits wide.
  uint32_t colour = 0, move = 0, unit[3], remainder[3], part[3] = {0, 0, 0}, gap[3];
  const uint32_t n32 = static_cast<uint32_t>(n);
  for (int c = 0; c < 3; ++c) {
    const int32_t d = to[c] - from[c], sign = d < 0 ? -1 : 1;
    const uint64_t magnitude = static_cast<uint64_t>(d < 0 ? -d : d);
    const int shift = 8 * c;
    uint64_t quotient, rest, whole;
    DivideInto(magnitude * t, n, &quotient, &rest); /* t < 2^33: no overflow */
    remainder[c] = static_cast<uint32_t>(rest);
    colour += static_cast<uint32_t>(from[c] + sign * static_cast<int32_t>(quotient)) << shift;
    unit[c] = static_cast<uint32_t>(sign) << shift;
    run.unit[c] = unit[c];
    if (set > 1) {
      DivideInto(magnitude, n, &whole, &rest);
      part[c] = static_cast<uint32_t>(rest);
      move += static_cast<uint32_t>(sign * static_cast<int32_t>(whole)) << shift;
    }
    gap[c] = n32 - part[c];
    if (needed <= lanes) continue;
    uint64_t lanePart;
    DivideInto(magnitude * lanes, n, &whole, &lanePart);
    run.whole += static_cast<uint32_t>(sign * static_cast<int32_t>(whole)) << shift;
    run.part[c] = static_cast<uint32_t>(lanePart);
    run.limit[c] = LessHalfRange(n - lanePart - 1);
  }
  // Lane by lane, the channels side by side and without branches: whether a
  // remainder wraps follows no pattern a predictor could learn.
  for (size_t i = 0; i < set; ++i) {
    run.colour[i] = colour;
    colour += move;
    for (int c = 0; c < 3; ++c) {
      run.remainder[c][i] = LessHalfRange(remainder[c]);
      const uint32_t wraps = 0u - static_cast<uint32_t>(remainder[c] >= gap[c]);
      remainder[c] += part[c] - (n32 & wraps); /* modulo 2^32: the result is below n */
      colour += unit[c] & wraps;
    }
  }
  return run;
}

#endif
