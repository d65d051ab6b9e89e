// paint_options.h: the values quorel-paint reads from its command line --
// colours, sizes, rectangles, directions -- parsed strictly, with one clear
// message for anything it cannot take.
#pragma once

#include <quorel/quorel.h>

#include <string_view>

#include "picture.h"
#include "result.h"

namespace quorel {

Result<Rgb> parseColour(std::string_view text);                   // "#rrggbb", hex digits in either case
Result<Size> parseSize(std::string_view text);                    // "WxH"
Result<Rect> parseRect(std::string_view text);                    // "LEFT,TOP,RIGHT,BOTTOM"
Result<GradientDirection> parseDirection(std::string_view text);  // vertical, horizontal, diagonal
Result<int> parseBits(std::string_view text);                     // "24" or "32": bits per pixel

}  // namespace quorel
