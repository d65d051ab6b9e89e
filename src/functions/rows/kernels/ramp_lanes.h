/* ramp_lanes.h: both ramps, the plain one and the dithered one
   (row_writers.h; functions/colour_ramps.h starts them), stepped in vector
   lanes, and their colours put into strips and rows. A set gives the lanes:
   S::Lanes and S::SignedLanes, a 32-bit lane each (a single one, uint32_t
   and int32_t, for the plain set of a 32-bit build), and S::PutColours3(out, colours), which
   stores the lanes' colours packed 3 bytes each and may write as many bytes
   again after them: the next store rewrites those. */
#ifndef QUOREL_KERNELS_RAMP_LANES_H
#define QUOREL_KERNELS_RAMP_LANES_H

#include "functions/rows/kernels/vectors.h"

namespace {

/* All ones in each lane where remainder > limit, else 0; for vectors and
   for a single lane alike. */
template <class U, class I>
QUOREL_INLINE U Above(I remainder, I limit) {
  if constexpr (sizeof(U) == 4) {
    return 0u - static_cast<U>(remainder > limit);
  } else {
    return __builtin_bit_cast(U, remainder > limit);
  }
}

/* One step of a channel's remainders: each grows by part and wraps where it
   passes n; the answer is all ones in the lanes that wrapped. Without
   branches: whether a remainder wraps follows no pattern a predictor could
   learn. */
template <class U, class I>
QUOREL_INLINE U StepRemainder(I& remainder, I limit, U part, U n) {
  const U wraps = Above<U>(remainder, limit);
  remainder = __builtin_bit_cast(I, __builtin_bit_cast(U, remainder) + part - (n & wraps));
  return wraps;
}

/* ---- The plain ramp ---- */

/* LaneRamp in registers. */
template <class U, class I>
struct Lanes {
  U colour, whole, n, part[3], unit[3];
  I remainder[3], limit[3];
};

template <class U, class I>
QUOREL_INLINE Lanes<U, I> LanesOf(const LaneRamp& ramp) {
  Lanes<U, I> s;
  std::memcpy(&s.colour, ramp.colour, sizeof(U));
  s.whole = U{} + ramp.whole;
  s.n = U{} + ramp.n;
  for (int c = 0; c < 3; ++c) {
    std::memcpy(&s.remainder[c], ramp.remainder[c], sizeof(I));
    s.limit[c] = I{} + ramp.limit[c];
    s.part[c] = U{} + ramp.part[c];
    s.unit[c] = U{} + ramp.unit[c];
  }
  return s;
}

/* Every lane `lanes` steps on: a channel whose remainder wraps moves one
   unit further. */
template <class U, class I>
QUOREL_INLINE void Step(Lanes<U, I>& s) {
  U change = s.whole;
  for (int c = 0; c < 3; ++c) change += s.unit[c] & StepRemainder(s.remainder[c], s.limit[c], s.part[c], s.n);
  s.colour += change;
}

/* ---- The dithered ramp ---- */

/* DitherRamp in registers. */
template <class U, class I>
struct DitherLanes {
  U base, frac, baseWhole, fracWhole, n, part[3];
  I remainder[3], limit[3];
};

template <class U, class I>
QUOREL_INLINE DitherLanes<U, I> DitherLanesOf(const DitherRamp& ramp) {
  DitherLanes<U, I> s;
  std::memcpy(&s.base, ramp.base, sizeof(U));
  std::memcpy(&s.frac, ramp.frac, sizeof(U));
  s.baseWhole = U{} + ramp.baseWhole;
  s.fracWhole = U{} + ramp.fracWhole;
  s.n = U{} + ramp.n;
  for (int c = 0; c < 3; ++c) {
    std::memcpy(&s.remainder[c], ramp.remainder[c], sizeof(I));
    s.limit[c] = I{} + ramp.limit[c];
    s.part[c] = U{} + ramp.part[c];
  }
  return s;
}

/* Every lane `lanes` steps on. The seven bits below each channel take the
   whole step's low bits and the remainders' wraps; where they pass 127 the
   channel itself moves one more. */
template <class U, class I>
QUOREL_INLINE void Step(DitherLanes<U, I>& s) {
  U carry = s.fracWhole;
  for (int c = 0; c < 3; ++c) {
    carry += (U{} + (1u << (8 * c))) & StepRemainder(s.remainder[c], s.limit[c], s.part[c], s.n);
  }
  s.frac += carry;
  const U over = s.frac & (U{} + 0x00808080u);
  s.frac ^= over;
  s.base += s.baseWhole + (over >> 7);
}

/* The cut of each channel's seven bits: 127 - frac (dither_matrix.h). */
template <class U>
QUOREL_INLINE U CutOf(U frac) {
  return (U{} + 0x007F7F7Fu) - frac;
}

/* ---- Colours into strips and rows ---- */

/* `count` colours, one every `pixelBytes` bytes; with `keep`, a 4-byte
   pixel keeps its byte 3, else it gets the colour's 0. */
QUOREL_INLINE void PutEach(unsigned char* out, const uint32_t* colours, size_t count, size_t pixelBytes, bool keep) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char* pixel = out + i * pixelBytes;
    if (pixelBytes == 4 && !keep) {
      Store(pixel, colours[i]);
    } else if (pixelBytes == 4) {
      MergeWord(pixel, colours[i]);
    } else {
      PutColour3(pixel, colours[i]);
    }
  }
}

/* RowWriters::colours: a vector of colours a step; the last colours, and
   pixels wider than 4 bytes, one at a time. */
template <class S>
QUOREL_INLINE void PutColours(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep) {
  typedef typename S::Lanes U;
  constexpr size_t k = sizeof(U) / 4;
  if (count <= k) return PutEach(out, ramp.colour, count, pixelBytes, keep);
  Lanes<U, typename S::SignedLanes> s = LanesOf<U, typename S::SignedLanes>(ramp);
  size_t i = 0;
  if (pixelBytes == 3) {
    for (; i + 2 * k <= count; i += k, Step(s)) S::PutColours3(out + 3 * i, s.colour);
  } else if (pixelBytes == 4 && keep) {
    const U keepBytes = U{} + ~kColourBytes;
    for (; i + k <= count; i += k, Step(s)) Store(out + 4 * i, (Load<U>(out + 4 * i) & keepBytes) | s.colour);
  } else if (pixelBytes == 4) {
    for (; i + k <= count; i += k, Step(s)) Store(out + 4 * i, s.colour);
  }
  for (; i < count; i += k, Step(s)) {
    uint32_t lane[k];
    std::memcpy(lane, &s.colour, sizeof lane);
    PutEach(out + i * pixelBytes, lane, count - i < k ? count - i : k, pixelBytes, keep);
  }
}

/* RowWriters::ditherColours, as PutColours. */
template <class S>
QUOREL_INLINE void PutDitherColours(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count,
                                    size_t pixelBytes) {
  typedef typename S::Lanes U;
  constexpr size_t k = sizeof(U) / 4;
  uint32_t lane[k];
  if (count <= k) {
    for (size_t i = 0; i < count; ++i) lane[i] = CutOf(ramp.frac[i]);
    PutEach(base, ramp.base, count, pixelBytes, false);
    return PutEach(cut, lane, count, pixelBytes, false);
  }
  DitherLanes<U, typename S::SignedLanes> s = DitherLanesOf<U, typename S::SignedLanes>(ramp);
  size_t i = 0;
  if (pixelBytes == 3) {
    for (; i + 2 * k <= count; i += k, Step(s)) {
      S::PutColours3(base + 3 * i, s.base);
      S::PutColours3(cut + 3 * i, CutOf(s.frac));
    }
  } else {
    for (; i + k <= count; i += k, Step(s)) {
      Store(base + 4 * i, s.base);
      Store(cut + 4 * i, CutOf(s.frac));
    }
  }
  for (; i < count; i += k, Step(s)) {
    const size_t left = count - i < k ? count - i : k;
    std::memcpy(lane, &s.base, sizeof lane);
    PutEach(base + i * pixelBytes, lane, left, pixelBytes, false);
    const U cuts = CutOf(s.frac);
    std::memcpy(lane, &cuts, sizeof lane);
    PutEach(cut + i * pixelBytes, lane, left, pixelBytes, false);
  }
}

}  // namespace

#endif
