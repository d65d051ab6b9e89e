/* colour_lanes.h: the colour ramp (colour_ramp.h) in vector lanes, several
   colours a step, for RowWriters::colours; the plain set's is a single
   lane, a word. */
#ifndef QUOREL_COLOUR_LANES_H
#define QUOREL_COLOUR_LANES_H

#include "functions/rows/kernels/vector_words.h"

namespace {

/* LaneRamp in registers: U holds unsigned lanes, I signed ones (one lane
   each, uint32_t and int32_t, for the plain set). */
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

/* All ones in each lane where remainder > limit, else 0; for vectors and
   for the plain set's single lane alike. */
template <class U, class I>
QUOREL_INLINE U Above(I remainder, I limit) {
  if constexpr (sizeof(U) == 4) {
    return 0u - static_cast<U>(remainder > limit);
  } else {
    return __builtin_bit_cast(U, remainder > limit);
  }
}

/* Every lane `lanes` steps on: each channel's remainder grows by its part
   and wraps where it passes n, moving that channel one unit further.
   Without branches: whether a remainder wraps follows no pattern a
   predictor could learn. */
template <class U, class I>
QUOREL_INLINE void Step(Lanes<U, I>& s) {
  U change = s.whole;
  for (int c = 0; c < 3; ++c) {
    const U wraps = Above<U>(s.remainder[c], s.limit[c]);
    s.remainder[c] = __builtin_bit_cast(I, __builtin_bit_cast(U, s.remainder[c]) + s.part[c] - (s.n & wraps));
    change += s.unit[c] & wraps;
  }
  s.colour += change;
}

/* `count` colours, one at a time. */
QUOREL_INLINE void PutEach(unsigned char* out, const PackedColour* colours, size_t count, size_t pixelBytes, bool keep) {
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

/* RowWriters::colours, a vector (or for the plain set a word) of colours a
   step. put3(out, colours) stores the colours packed 3 bytes each, and may
   write as many bytes again after them: the next store rewrites those. The
   last colours, and pixels wider than 4 bytes, go one at a time. */
template <class U, class I, class Put3>
QUOREL_INLINE void LaneColours(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep,
                               Put3 put3) {
  constexpr size_t k = sizeof(U) / 4;
  if (count <= k) return PutEach(out, ramp.colour, count, pixelBytes, keep);
  Lanes<U, I> s = LanesOf<U, I>(ramp);
  size_t i = 0;
  if (pixelBytes == 3) {
    for (; i + 2 * k <= count; i += k, Step(s)) put3(out + 3 * i, s.colour);
  } else if (pixelBytes == 4 && keep) {
    const U colourBytes = U{} + kColourBytes;
    for (; i + k <= count; i += k, Step(s)) {
      Store(out + 4 * i, (Load<U>(out + 4 * i) & ~colourBytes) | s.colour);
    }
  } else if (pixelBytes == 4) {
    for (; i + k <= count; i += k, Step(s)) Store(out + 4 * i, s.colour);
  }
  for (; i < count; i += k, Step(s)) {
    uint32_t lane[k];
    std::memcpy(lane, &s.colour, sizeof lane);
    PutEach(out + i * pixelBytes, lane, count - i < k ? count - i : k, pixelBytes, keep);
  }
}

}  // namespace

#endif
