// blend_oracle.h: what the two blends must write, straight from their
// per-pixel formulas, for the tests and the fuzzers to compare with. Each
// channel of the pixel t steps of n along the direction is, with
// d = end - start:
//   "quorel_fillgradient":          start + d * t / n, truncated toward zero
//   "quorel_fillgradient_dithered": start + floor((128 d t + (2B + 1) n) / (128 n)),
//                                   B the 8x8 Bayer matrix's entry at row (y - 1) mod 8
//                                   and column (x - 1) mod 8 of the pixel's picture row
//                                   y and column x (from 1), floor toward minus infinity
// Plain C++ without the host kit, so that the fuzzing compiler's C++ library
// builds it too.
#pragma once

#include <quorel/quorel.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qt {

enum Blend { kPlainBlend, kDitheredBlend };

// The name each blend is offered under.
inline const char* BlendName(Blend blend) {
  return blend == kPlainBlend ? "quorel_fillgradient" : "quorel_fillgradient_dithered";
}

// The 8x8 Bayer index matrix, row by row.
inline constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// Where a pixel lies along the blend: step t of n.
struct BlendStep {
  int64_t t, n;
};

// The step of the pixel dx columns right of and dy rows below the top left
// of a w x h rectangle: rows count down, columns across, and the diagonal
// counts both over w + h steps.
inline BlendStep BlendStepAt(int direction, int64_t dx, int64_t dy, int64_t w, int64_t h) {
  if (direction == QUOREL_TOP_TO_BOTTOM) return {dy, h};
  if (direction == QUOREL_LEFT_TO_RIGHT) return {dx, w};
  return {dx + dy, w + h};
}

// One channel at a step, from start to end (each 0-255).
inline int BlendChannel(int start, int end, BlendStep step) {
  return static_cast<int>(start + (end - start) * step.t / step.n);
}

// a / b rounded toward minus infinity, for b > 0.
inline int64_t FloorDivide(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// One dithered channel at a step, at picture column x and row y (from 1).
// Every product fits 64 bits: |d| <= 255 and n <= 2^32.
inline int DitheredChannel(int start, int end, BlendStep step, int64_t x, int64_t y) {
  const int64_t d = end - start, b = kBayer[(y - 1) % 8][(x - 1) % 8];
  return static_cast<int>(start + FloorDivide(128 * d * step.t + (2 * b + 1) * step.n, 128 * step.n));
}

// Bytes 0-2 of `count` pixels of `pixel` bytes, one after another from
// `at`, from those `back` bytes away; the bytes after the third keep their
// values. The sanitizers do not check it: in a large bitmap their checks of
// each pixel's addresses, loads and stores took most of a fuzz input's time,
// and every byte written here is compared with the library's afterwards.
__attribute__((no_sanitize("address", "undefined"))) inline void CopyLowBytes(unsigned char* at, int64_t back,
                                                                               int64_t count, int64_t pixel) {
  for (; count > 0; --count, at += pixel) {
    at[0] = at[back];
    at[1] = at[back + 1];
    at[2] = at[back + 2];
  }
}

// Writes bytes 0-2 (blue, green, red) of each pixel of the request's
// rectangle into `bitmap`, laid out as the request describes, and nothing
// else; the request must be sound. Colours use the low byte of each field.
//
// Two pixels whose formulas take the same inputs (the same step and, for the
// dithered blend, the same picture column and row modulo 8) get the same
// colour, so a pixel that has such a one 8 places back, already written,
// takes its bytes: top to bottom the pixel 8 to its left, left to right the
// one 8 rows up, and on the diagonal the one 8 rows up and 8 to the right.
// Only the others are computed, which keeps a large bitmap's oracle to a
// copy per pixel.
inline void ReferenceBlend(unsigned char* bitmap, const GradientRequest& r, Blend blend = kPlainBlend) {
  const uint64_t stride = uint64_t(r.bytesPerPixel) * uint64_t(r.bitmapWidth) + uint64_t(r.rowPadding);
  const int64_t w = int64_t(r.right) - r.left + 1, h = int64_t(r.bottom) - r.top + 1;
  const int start[3] = {r.startBlue & 255, r.startGreen & 255, r.startRed & 255};
  const int end[3] = {r.endBlue & 255, r.endGreen & 255, r.endRed & 255};
  const int64_t n = BlendStepAt(r.direction, 0, 0, w, h).n;
  // The plain colour of each step once, looked up per pixel.
  std::vector<unsigned char> ramp(blend == kPlainBlend ? size_t(n) * 3 : 0);
  for (int64_t t = 0; t < int64_t(ramp.size() / 3); ++t)
    for (int c = 0; c < 3; ++c) ramp[size_t(t) * 3 + c] = static_cast<unsigned char>(BlendChannel(start[c], end[c], {t, n}));
  // Where the pixel 8 places back lies, as a byte offset (rows are stored
  // bottom-up, so a row further up lies at a higher address).
  const int64_t pixel = r.bytesPerPixel, rows = 8 * int64_t(stride);
  const int64_t back = r.direction == QUOREL_TOP_TO_BOTTOM ? -8 * pixel
                       : r.direction == QUOREL_LEFT_TO_RIGHT ? rows
                                                             : rows + 8 * pixel;
  for (int64_t dy = 0; dy < h; ++dy) {
    unsigned char* row =
        bitmap + uint64_t(r.bitmapHeight - r.top - dy) * stride + uint64_t(r.left - 1) * uint64_t(r.bytesPerPixel);
    // Pixels [from, to) of the row take their bytes from 8 places back.
    const int64_t from = r.direction == QUOREL_TOP_TO_BOTTOM ? std::min<int64_t>(8, w) : 0;
    const int64_t to = r.direction == QUOREL_TOP_TO_BOTTOM ? w
                       : dy < 8                            ? 0
                       : r.direction == QUOREL_LEFT_TO_RIGHT ? w
                                                             : std::max<int64_t>(w - 8, 0);
    for (int64_t dx = 0; dx < w; ++dx) {
      if (dx == from && from < to) dx = to;  // copied below, once the rest of the row is written
      if (dx == w) break;
      unsigned char* at = row + dx * pixel;
      const BlendStep step = BlendStepAt(r.direction, dx, dy, w, h);
      for (int c = 0; c < 3; ++c)
        at[c] = blend == kPlainBlend ? ramp[size_t(step.t) * 3 + c]
                                     : static_cast<unsigned char>(DitheredChannel(start[c], end[c], step, r.left + dx, r.top + dy));
    }
    if (from < to) CopyLowBytes(row + from * pixel, back, to - from, pixel);
  }
}

}  // namespace qt
