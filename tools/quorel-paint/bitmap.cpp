/*
 * Holds a picture in one zero-filled buffer and converts it from and to the top-down, red-first
 * rows of the image codec. The fill and both conversions reach pixels through row(), which alone
 * turns the picture upside down, so they count rows from the top and leave the padding zero.
 */
#include "bitmap.h"

namespace quorel {

// Rounds the row up to 4 bytes: 3 pixels of 3 bytes make 9, (9 + 3) / 4 * 4 = 12, so 3 bytes are
// padding. stride_ must stay declared before bytes_, whose size uses it.
Bitmap::Bitmap(Size size, int bytesPerPixel)
    : size_(size),
      bytesPerPixel_(bytesPerPixel),
      stride_((size_t(bytesPerPixel) * size_t(size.width) + 3) / 4 * 4),
      bytes_(stride_ * size_t(size.height)) {}

// In a picture 4 rows high, row 0 starts at 3 * stride_ and row 3 at 0. y is not checked.
std::span<uint8_t> Bitmap::row(int32_t y) {
  return std::span(bytes_).subspan(size_t(size_.height - 1 - y) * stride_, rowBytes());
}

std::span<const uint8_t> Bitmap::row(int32_t y) const {
  return std::span(bytes_).subspan(size_t(size_.height - 1 - y) * stride_, rowBytes());
}

void Bitmap::fill(Rgb colour, uint8_t fourth) {
  const uint8_t pixel[4] = {colour.blue, colour.green, colour.red, fourth};
  for (int32_t y = 0; y < size_.height; ++y) {
    auto out = row(y);
    // A row is a whole number of pixels, so the pattern restarts at each one; at 3 bytes `fourth`
    // is never reached.
    for (size_t i = 0; i < out.size(); ++i) out[i] = pixel[i % size_t(bytesPerPixel_)];
  }
}

// rgba must hold width * height * 4 bytes, which is not checked here.
Bitmap bitmapFromRgba(std::span<const uint8_t> rgba, Size size, int bytesPerPixel) {
  Bitmap bitmap(size, bytesPerPixel);
  const size_t bpp = size_t(bytesPerPixel);
  for (int32_t y = 0; y < size.height; ++y) {
    auto in = rgba.subspan(size_t(y) * size_t(size.width) * 4, size_t(size.width) * 4);
    auto out = bitmap.row(y);
    for (size_t x = 0; x < size_t(size.width); ++x) {
      out[x * bpp + 0] = in[x * 4 + 2];
      out[x * bpp + 1] = in[x * 4 + 1];
      out[x * bpp + 2] = in[x * 4 + 0];
      if (bpp == 4) out[x * bpp + 3] = in[x * 4 + 3];
    }
  }
  return bitmap;
}

std::vector<uint8_t> rgbRowsFromBitmap(const Bitmap& bitmap) {
  const size_t bpp = size_t(bitmap.bytesPerPixel());
  const size_t rowBytes = bitmap.rowBytes();
  std::vector<uint8_t> rows(rowBytes * size_t(bitmap.size().height));
  for (int32_t y = 0; y < bitmap.size().height; ++y) {
    auto in = bitmap.row(y);
    uint8_t* out = rows.data() + size_t(y) * rowBytes;
    for (size_t i = 0; i < rowBytes; i += bpp) {
      out[i + 0] = in[i + 2];
      out[i + 1] = in[i + 1];
      out[i + 2] = in[i + 0];
      if (bpp == 4) out[i + 3] = in[i + 3];
    }
  }
  return rows;
}

}  // namespace quorel
