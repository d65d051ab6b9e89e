/*
 * Both checks return nothing on success and otherwise a message showing the offending numbers
 * beside the limit they broke.
 */
#include "picture.h"

#include <string>

namespace quorel {

Result<void> checkPictureSize(Size size) {
  std::string shown = std::to_string(size.width) + "x" + std::to_string(size.height);
  if (size.width < 1 || size.height < 1) {
    return std::unexpected("bad size " + shown + ": width and height must be at least 1");
  }
  // The product is taken in 64 bits, before it could overflow int32_t. Both limits are needed:
  // 16384x16384 meets the side limit but has 2^28 pixels and is refused, while 8192x8192 is
  // exactly 2^26 and passes.
  if (size.width > kMaxSide || size.height > kMaxSide || int64_t{size.width} * size.height > kMaxPixels) {
    return std::unexpected("picture of " + shown + " is too large: at most " + std::to_string(kMaxSide) +
                           " on a side and " + std::to_string(kMaxPixels) + " pixels");
  }
  return {};
}

Result<void> checkRectInside(const Rect& r, Size size) {
  std::string shown = "rectangle " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                      std::to_string(r.right) + "," + std::to_string(r.bottom);
  if (r.left > r.right || r.top > r.bottom) {
    return std::unexpected(shown + " is inside out: LEFT must not exceed RIGHT, nor TOP BOTTOM");
  }
  // The bounds are inclusive, so equality is already outside: a picture 800 wide has 799 as its
  // last column.
  if (r.right >= size.width || r.bottom >= size.height) {
    return std::unexpected(shown + " reaches outside the " + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + " picture, whose last pixel is " +
                           std::to_string(size.width - 1) + "," + std::to_string(size.height - 1));
  }
  return {};
}

}  // namespace quorel
