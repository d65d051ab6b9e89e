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

/* Lane i's index, in each lane. */
template <class U>
QUOREL_INLINE U LaneIndex() {
  static constexpr uint32_t kIndex[kMaxLanes] = {0, 1, 2, 3, 4, 5, 6, 7};
  U index;
  std::memcpy(&index, kIndex, sizeof index);
  return index;
}

/* Which move of RampMove / DitherMove steps k lanes at once: log2 k. */
template <class U>
constexpr size_t StepMove() {
  size_t j = 0;
  while ((size_t{4} << j) < sizeof(U)) ++j;
  return j;
}

/* The limit of a remainder that moves by `part` (below n): one above it
   wraps. */
template <class U, class I>
QUOREL_INLINE I LimitOf(U n, U part) {
  return __builtin_bit_cast(I, (n - 1u - part) ^ 0x80000000u);
}

/* ---- The plain ramp ---- */

/* LaneRamp in registers. */
template <class U, class I>
struct Lanes {
  U colour, whole, n, part[3], unit[3];
  I remainder[3], limit[3];
};

/* One move of `part` of each channel and `whole`, in the lanes of `in`
   alone: a channel whose remainder wraps moves one unit further. */
template <class U, class I>
QUOREL_INLINE U MoveBy(I (&remainder)[3], const U (&unit)[3], U n, const uint32_t (&part)[3], uint32_t whole, U in) {
  U change = (U{} + whole) & in;
  for (int c = 0; c < 3; ++c) {
    const U p = (U{} + part[c]) & in;
    change += unit[c] & StepRemainder(remainder[c], LimitOf<U, I>(n, p), p, n);
  }
  return change;
}

/* The lanes of a ramp made for `count` colours, each from lane 0 on by its
   index: by 1, 2, 4 .. steps for each bit of it, all lanes at once, in a few
   vector steps where lane by lane they took a scalar step each, and only as
   many as the run has lanes to fill; and the step of them all where it has
   more colours than lanes, else none (all zero). */
template <class U, class I>
QUOREL_INLINE Lanes<U, I> LanesOf(const LaneRamp& ramp, size_t count) {
  Lanes<U, I> s;
  s.colour = U{} + ramp.colour;
  s.n = U{} + ramp.n;
  for (int c = 0; c < 3; ++c) {
    s.remainder[c] = I{} + ramp.remainder[c];
    s.unit[c] = U{} + ramp.unit[c];
  }
  constexpr size_t step = StepMove<U>();
  for (size_t j = 0; j < step && (size_t{1} << j) < count; ++j) {
    const U in = U{} - ((LaneIndex<U>() >> j) & 1u);
    s.colour += MoveBy(s.remainder, s.unit, s.n, ramp.moves[j].part, ramp.moves[j].whole, in);
  }
  const bool steps = count > sizeof(U) / 4;
  s.whole = steps ? U{} + ramp.moves[step].whole : U{};
  for (int c = 0; c < 3; ++c) {
    s.part[c] = steps ? U{} + ramp.moves[step].part[c] : U{};
    s.limit[c] = steps ? LimitOf<U, I>(s.n, s.part[c]) : I{};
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

/* The seven bits below each channel take a move's low bits and the
   remainders' wraps; where they pass 127 the channel itself moves one
   more. */
template <class U>
QUOREL_INLINE void Carry(U& base, U& frac, U baseWhole, U carry) {
  frac += carry;
  const U over = frac & (U{} + 0x00808080u);
  frac ^= over;
  base += baseWhole + (over >> 7);
}

/* One move of the lanes of `in` alone, as MoveBy. */
template <class U, class I>
QUOREL_INLINE void DitherMoveBy(DitherLanes<U, I>& s, const DitherMove& move, U in) {
  U carry = (U{} + move.fracWhole) & in;
  for (int c = 0; c < 3; ++c) {
    const U p = (U{} + move.part[c]) & in;
    carry += (U{} + (1u << (8 * c))) & StepRemainder(s.remainder[c], LimitOf<U, I>(s.n, p), p, s.n);
  }
  Carry(s.base, s.frac, (U{} + move.baseWhole) & in, carry);
}

/* The lanes of a ramp made for `count` colours, as LanesOf. */
template <class U, class I>
QUOREL_INLINE DitherLanes<U, I> DitherLanesOf(const DitherRamp& ramp, size_t count) {
  DitherLanes<U, I> s;
  s.base = U{} + ramp.base;
  s.frac = U{} + ramp.frac;
  s.n = U{} + ramp.n;
  for (int c = 0; c < 3; ++c) s.remainder[c] = I{} + ramp.remainder[c];
  constexpr size_t step = StepMove<U>();
  for (size_t j = 0; j < step && (size_t{1} << j) < count; ++j) {
    DitherMoveBy(s, ramp.moves[j], U{} - ((LaneIndex<U>() >> j) & 1u));
  }
  const bool steps = count > sizeof(U) / 4;
  s.baseWhole = steps ? U{} + ramp.moves[step].baseWhole : U{};
  s.fracWhole = steps ? U{} + ramp.moves[step].fracWhole : U{};
  for (int c = 0; c < 3; ++c) {
    s.part[c] = steps ? U{} + ramp.moves[step].part[c] : U{};
    s.limit[c] = steps ? LimitOf<U, I>(s.n, s.part[c]) : I{};
  }
  return s;
}

/* Every lane `lanes` steps on. */
template <class U, class I>
QUOREL_INLINE void Step(DitherLanes<U, I>& s) {
  U carry = s.fracWhole;
  for (int c = 0; c < 3; ++c) {
    carry += (U{} + (1u << (8 * c))) & StepRemainder(s.remainder[c], s.limit[c], s.part[c], s.n);
  }
  Carry(s.base, s.frac, s.baseWhole, carry);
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
  // One colour as it is; a few colour by colour, as the set measured pays.
  if (count <= 1) return PutEach(out, &ramp.colour, count, pixelBytes, keep);
  uint32_t lane[k];
  if (count <= S::kSteppedColours) {
    Lanes<uint32_t, int32_t> one = LanesOf<uint32_t, int32_t>(ramp, count);
    for (size_t i = 0; i < count; Step(one)) {
      lane[i] = one.colour;
      if (++i == count) break;
    }
    return PutEach(out, lane, count, pixelBytes, keep);
  }
  Lanes<U, typename S::SignedLanes> s = LanesOf<U, typename S::SignedLanes>(ramp, count);
  size_t i = 0;
  if (pixelBytes == 3) {
    for (; i + 2 * k <= count; i += k, Step(s)) S::PutColours3(out + 3 * i, s.colour);
  } else if (pixelBytes == 4 && keep) {
    const U keepBytes = U{} + ~kColourBytes;
    for (; i + k <= count; i += k, Step(s)) Store(out + 4 * i, (Load<U>(out + 4 * i) & keepBytes) | s.colour);
  } else if (pixelBytes == 4) {
    for (; i + k <= count; i += k, Step(s)) Store(out + 4 * i, s.colour);
  }
  // The last colours, the lanes stepped on only between them.
  for (; i < count; Step(s)) {
    std::memcpy(lane, &s.colour, sizeof lane);
    PutEach(out + i * pixelBytes, lane, count - i < k ? count - i : k, pixelBytes, keep);
    if ((i += k) >= count) break;
  }
}

/* RowWriters::ditherColours, as PutColours. */
template <class S>
QUOREL_INLINE void PutDitherColours(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count,
                                    size_t pixelBytes) {
  typedef typename S::Lanes U;
  constexpr size_t k = sizeof(U) / 4;
  uint32_t lane[k];
  if (count <= S::kSteppedColours) {
    uint32_t cuts[k];
    DitherLanes<uint32_t, int32_t> one = DitherLanesOf<uint32_t, int32_t>(ramp, count);
    for (size_t i = 0; i < count; Step(one)) {
      lane[i] = one.base, cuts[i] = CutOf(one.frac);
      if (++i == count) break;
    }
    PutEach(base, lane, count, pixelBytes, false);
    return PutEach(cut, cuts, count, pixelBytes, false);
  }
  DitherLanes<U, typename S::SignedLanes> s = DitherLanesOf<U, typename S::SignedLanes>(ramp, count);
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
  for (; i < count; Step(s)) {
    const size_t left = count - i < k ? count - i : k;
    std::memcpy(lane, &s.base, sizeof lane);
    PutEach(base + i * pixelBytes, lane, left, pixelBytes, false);
    const U cuts = CutOf(s.frac);
    std::memcpy(lane, &cuts, sizeof lane);
    PutEach(cut + i * pixelBytes, lane, left, pixelBytes, false);
    if ((i += k) >= count) break;
  }
}

}  // namespace

#endif
