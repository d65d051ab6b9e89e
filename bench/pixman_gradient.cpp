// pixman_gradient.cpp: the fill's colours and direction as a pixman linear
// gradient composited into an image of its own, dithered where the fill is.
#include "pixman_gradient.h"

#include <pixman.h>

#include <memory>

bench::Batch PixmanGradient(int direction, int bytesPerPixel, int width, int height, bool dithered) {
  const pixman_format_code_t format = bytesPerPixel == 3 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8;
  // The deleter releases pixman's reference when the last copy of the pointer goes.
  std::shared_ptr<pixman_image_t> target(pixman_image_create_bits(format, width, height, nullptr, 0),
                                         pixman_image_unref);
  // Without this call the target keeps pixman's default, which is no dithering.
  if (dithered) pixman_image_set_dither(target.get(), PIXMAN_DITHER_ORDERED_BAYER_8);
  const pixman_gradient_stop_t stops[2] = {{pixman_int_to_fixed(0), {0xFFFF, 0x7A7A, 0x0000, 0xFFFF}},
                                           {pixman_int_to_fixed(1), {0x2020, 0x4040, 0xFFFF, 0xFFFF}}};
  const pixman_point_fixed_t from{0, 0};
  // The gradient's end point sets its direction: for 50 x 30, direction 1 ends at (0, 30), 2 at
  // (50, 0) and 3 at (50, 30).
  const pixman_point_fixed_t to{direction == 1 ? 0 : pixman_int_to_fixed(width),
                                direction == 2 ? 0 : pixman_int_to_fixed(height)};
  std::shared_ptr<pixman_image_t> gradient(pixman_image_create_linear_gradient(&from, &to, stops, 2),
                                           pixman_image_unref);
  // The batch runs after this function has returned, so it captures both images by value.
  // std::function needs a copyable body, which shared_ptr allows and unique_ptr would not.
  return bench::Repeat([target, gradient, width, height] {
    pixman_image_composite32(PIXMAN_OP_SRC, gradient.get(), nullptr, target.get(), 0, 0, 0, 0, 0, 0, width, height);
    bench::Clobber(pixman_image_get_data(target.get()));
  });
}
