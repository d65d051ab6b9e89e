/* colour_ramp.h: the colours of a blend, step by step, without a division
   per step. Each channel at step t of n has the value start + (d * t) / n
   with the quotient truncated toward zero, so every value lies between the
   two colours and leans toward the first.

   The three channels travel together in one word, blue, green and red in
   bytes 0..2: each stays within 0..255, so adding a signed change to each
   channel's byte, as one sum modulo 2^32, gives exactly the packed new
   values. Each channel keeps the remainder of its division; when it wraps,
   the channel moves one more unit. */
#ifndef QUOREL_COLOUR_RAMP_H
#define QUOREL_COLOUR_RAMP_H

#include <cstddef>
#include <cstdint>

struct Colour {
  uint8_t blue, green, red;
};

/* A colour as a little-endian word: blue, green, red in bytes 0..2, 0 in byte 3. */
typedef uint32_t PackedColour;

inline PackedColour Pack(Colour colour) {
  return colour.blue | static_cast<uint32_t>(colour.green) << 8 | static_cast<uint32_t>(colour.red) << 16;
}

/* n = W + H at most, below 2^32; on 32-bit targets the bitmap fits the
   address space, so n and a remainder plus |d| fit size_t there too. */
struct ColourRamp {
  PackedColour colour; /* at the current step */
  uint32_t whole;      /* sign(d) * (|d| / n) of each channel in its byte, modulo 2^32 */
  uint32_t unit[3];    /* sign(d) of each channel in its byte: the move when its remainder wraps */
  size_t n;
  size_t part[3];      /* |d| % n: added to the remainder each step */
  size_t remainder[3]; /* |d| * t mod n */
};

/* ceil(2^32 / n) for n from 1 to 255: (a * kReciprocal[n]) >> 32 is a / n
   for every a below 2^16, as the error a * (kReciprocal[n] * n - 2^32) stays
   below 2^24 <= 2^32 / n. */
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

/* A ramp from start to end over n steps, placed at step t. |d| < 256, so
   over more steps than that the whole part is 0, and at step 0 the quotient
   and remainder are: neither needs a division. */
inline ColourRamp RampAt(Colour start, Colour end, uint64_t n, uint64_t t) {
  const int32_t from[3] = {start.blue, start.green, start.red};
  const int32_t to[3] = {end.blue, end.green, end.red};
  ColourRamp ramp{};
  ramp.n = static_cast<size_t>(n);
  for (int c = 0; c < 3; ++c) {
    const int32_t d = to[c] - from[c], sign = d < 0 ? -1 : 1;
    const uint64_t magnitude = static_cast<uint64_t>(d < 0 ? -d : d);
    uint64_t whole = 0, part = magnitude, quotient = 0, remainder = 0;
    if (magnitude >= n) DivideInto(magnitude, n, &whole, &part);
    if (t != 0) DivideInto(magnitude * t, n, &quotient, &remainder); /* t < 2^33: no overflow */
    const int shift = 8 * c;
    ramp.colour += static_cast<uint32_t>(from[c] + sign * static_cast<int32_t>(quotient)) << shift;
    ramp.whole += static_cast<uint32_t>(sign * static_cast<int32_t>(whole)) << shift;
    ramp.unit[c] = static_cast<uint32_t>(sign) << shift;
    ramp.part[c] = static_cast<size_t>(part);
    ramp.remainder[c] = static_cast<size_t>(remainder);
  }
  return ramp;
}

/* Without branches: whether a remainder wraps follows no pattern a
   predictor could learn. One mask per channel, all ones when it wraps,
   serves both the remainder and the colour. */
inline void ColourStep(ColourRamp& ramp) {
  uint32_t change = ramp.whole;
  for (int c = 0; c < 3; ++c) {
    size_t r = ramp.remainder[c] + ramp.part[c];
    size_t wraps = 0 - static_cast<size_t>(r >= ramp.n);
    ramp.remainder[c] = r - (ramp.n & wraps);
    change += ramp.unit[c] & static_cast<uint32_t>(wraps);
  }
  ramp.colour += change;
}

/* The ramp at `lanes` consecutive steps at once, for the vector row
   writers: lane i holds step t + i, and one step of the run moves every
   lane `lanes` steps on. A lane's remainder is kept less 2^31 (modulo
   2^32), so that a signed comparison, all that SSE2 has, orders remainders
   as the unsigned numbers they are: n may be as large as 2^32 - 2. Lanes
   past the ramp's end, never written out, may hold channels outside
   0..255; each packed colour is still its channels' sum, so the lanes
   before them stay exact. */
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

/* n < 2^32 and lanes <= kMaxLanes. */
inline LaneRamp LanesAt(Colour start, Colour end, uint64_t n, uint64_t t, size_t lanes) {
  ColourRamp ramp = RampAt(start, end, n, t);
  LaneRamp run{};
  for (size_t i = 0; i < lanes; ++i) {
    run.colour[i] = ramp.colour;
    for (int c = 0; c < 3; ++c) run.remainder[c][i] = LessHalfRange(ramp.remainder[c]);
    if (i + 1 < lanes) ColourStep(ramp);
  }
  /* The move of `lanes` steps: each channel's |d| * lanes, below 2^11, over n. */
  const ColourRamp step = RampAt(start, end, n, lanes);
  run.whole = step.colour - Pack(start);
  for (int c = 0; c < 3; ++c) {
    run.part[c] = static_cast<uint32_t>(step.remainder[c]);
    run.limit[c] = LessHalfRange(n - step.remainder[c] - 1);
    run.unit[c] = ramp.unit[c];
  }
  run.n = static_cast<uint32_t>(n);
  return run;
}

#endif
