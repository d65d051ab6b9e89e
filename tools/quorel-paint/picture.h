// picture.h: the plain values that describe a picture -- colours, sizes,
// rectangles -- and the largest picture quorel-paint makes or reads.
#pragma once

#include <cstdint>

#include "result.h"

namespace quorel {

struct Rgb {
  uint8_t red, green, blue;
};

struct Size {
  int32_t width, height;
};

// Pixels counted from 0 at the top left of the picture, every bound inclusive.
struct Rect {
  int32_t left, top, right, bottom;
};

// The largest picture quorel-paint makes or reads: it keeps a bitmap, its
// converted copy and the encoder's buffers in memory at once, and the
// image encoder counts bytes with int.
inline constexpr int32_t kMaxSide = 16384;
inline constexpr int64_t kMaxPixels = int64_t{1} << 26;

// Refuses a picture with a side of 0 or one larger than quorel-paint takes.
Result<void> checkPictureSize(Size size);

// Refuses a rectangle that is inside out or reaches outside the picture.
Result<void> checkRectInside(const Rect& rect, Size size);

inline Rect wholePicture(Size size) { return {0, 0, size.width - 1, size.height - 1}; }

}  // namespace quorel
