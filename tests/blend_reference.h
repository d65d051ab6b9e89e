// blend_reference.h: what "quorel_fillgradient" must write, from the blend's
// per-pixel formulas, for checks that compare a whole bitmap: each channel
// is start + (d * t) / n, truncated toward zero, with t and n by direction.
// Writes bytes 0-2 of each pixel of the rectangle into `bitmap`, laid out as
// the request describes; the request must be sound.
#pragma once

#include <quorel/quorel.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qt {

inline void ReferenceBlend(unsigned char* bitmap, const GradientRequest& r) {
  const uint64_t stride = uint64_t(r.bytesPerPixel) * uint64_t(r.bitmapWidth) + uint64_t(r.rowPadding);
  const int64_t w = int64_t(r.right) - r.left + 1, h = int64_t(r.bottom) - r.top + 1;
  const int64_t n = r.direction == QUOREL_TOP_TO_BOTTOM ? h : r.direction == QUOREL_LEFT_TO_RIGHT ? w : w + h;
  const int64_t start[3] = {r.startBlue & 255, r.startGreen & 255, r.startRed & 255};
  const int64_t end[3] = {r.endBlue & 255, r.endGreen & 255, r.endRed & 255};
  // The formula once for each t (0 <= t < n), looked up per pixel.
  std::vector<unsigned char> ramp(size_t(n) * 3);
  for (int64_t t = 0; t < n; ++t)
    for (int c = 0; c < 3; ++c) ramp[size_t(t) * 3 + c] = static_cast<unsigned char>(start[c] + (end[c] - start[c]) * t / n);
  for (int64_t dy = 0; dy < h; ++dy) {
    unsigned char* pixel =
        bitmap + uint64_t(r.bitmapHeight - r.top - dy) * stride + uint64_t(r.left - 1) * uint64_t(r.bytesPerPixel);
    for (int64_t dx = 0; dx < w; ++dx, pixel += r.bytesPerPixel) {
      int64_t t = r.direction == QUOREL_TOP_TO_BOTTOM ? dy : r.direction == QUOREL_LEFT_TO_RIGHT ? dx : dx + dy;
      std::memcpy(pixel, &ramp[size_t(t) * 3], 3);
    }
  }
}

}  // namespace qt
