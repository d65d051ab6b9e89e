// paint_options.h: the values quorel-paint reads from its command line --
// colours, sizes, rectangles, directions -- parsed strictly, with one clear
// message for anything it cannot take.
#pragma once

#include <quorel/quorel.h>

#include <cstdint>
#include <string_view>

#include "host_kit.h"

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

Result<Rgb> parseColour(std::string_view text);                   // "#rrggbb", hex digits in either case
Result<Size> parseSize(std::string_view text);                    // "WxH"
Result<Rect> parseRect(std::string_view text);                    // "LEFT,TOP,RIGHT,BOTTOM"
Result<GradientDirection> parseDirection(std::string_view text);  // vertical, horizontal, diagonal
Result<int> parseBits(std::string_view text);                     // "24" or "32": bits per pixel

// Refuses a picture with a side of 0 or one larger than quorel-paint takes.
Result<void> checkPictureSize(Size size);

// Refuses a rectangle that is inside out or reaches outside the picture.
Result<void> checkRectInside(const Rect& rect, Size size);

inline Rect wholePicture(Size size) { return {0, 0, size.width - 1, size.height - 1}; }

}  // namespace quorel
