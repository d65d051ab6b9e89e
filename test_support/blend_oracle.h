// blend_oracle.h: what "quorel_fillgradient" must write, straight from the
// blend's per-pixel formulas, for the tests and the fuzzers to compare with.
// Each channel of the pixel t steps of n along the direction is
// start + (end - start) * t / n, truncated toward zero. Plain C++ without the
// host kit, so that the fuzzing compiler's C++ library builds it too.
#pragma once

#include <quorel/quorel.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qt {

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

// Writes bytes 0-2 (blue, green, red) of each pixel of the request's
// rectangle into `bitmap`, laid out as the request describes, and nothing
// else; the request must be sound. Colours use the low byte of each field.
inline void ReferenceBlend(unsigned char* bitmap, const GradientRequest& r) {
  const uint64_t stride = uint64_t(r.bytesPerPixel) * uint64_t(r.bitmapWidth) + uint64_t(r.rowPadding);
  const int64_t w = int64_t(r.right) - r.left + 1, h = int64_t(r.bottom) - r.top + 1;
  const int start[3] = {r.startBlue & 255, r.startGreen & 255, r.startRed & 255};
  const int end[3] = {r.endBlue & 255, r.endGreen & 255, r.endRed & 255};
  const int64_t n = BlendStepAt(r.direction, 0, 0, w, h).n;
  // The colour of each step once, looked up per pixel.
  std::vector<unsigned char> ramp(size_t(n) * 3);
  for (int64_t t = 0; t < n; ++t)
    for (int c = 0; c < 3; ++c) ramp[size_t(t) * 3 + c] = static_cast<unsigned char>(BlendChannel(start[c], end[c], {t, n}));
  for (int64_t dy = 0; dy < h; ++dy) {
    unsigned char* pixel =
        bitmap + uint64_t(r.bitmapHeight - r.top - dy) * stride + uint64_t(r.left - 1) * uint64_t(r.bytesPerPixel);
    for (int64_t dx = 0; dx < w; ++dx, pixel += r.bytesPerPixel) {
      std::memcpy(pixel, &ramp[size_t(BlendStepAt(r.direction, dx, dy, w, h).t) * 3], 3);
    }
  }
}

}  // namespace qt
