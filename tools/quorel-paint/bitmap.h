// bitmap.h: a picture laid out as the library paints it and as a BMP file
// stores it: rows bottom-up, each pixel blue, green, red (and a fourth byte
// at 32 bits), every row padded with zeros to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture.h"

namespace quorel {

class Bitmap {
 public:
  // Every byte zero. bytesPerPixel is 3 or 4; size is checked by the caller.
  Bitmap(Size size, int bytesPerPixel);

  Size size() const { return size_; }
  int bytesPerPixel() const { return bytesPerPixel_; }
  size_t stride() const { return stride_; }
  int32_t rowPadding() const { return static_cast<int32_t>(stride_ - rowBytes()); }
  size_t rowBytes() const { return size_t(bytesPerPixel_) * size_t(size_.width); }

  std::span<uint8_t> bytes() { return bytes_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

  // The pixels of picture row y, counted from 0 at the top, padding left out.
  std::span<uint8_t> row(int32_t y);
  std::span<const uint8_t> row(int32_t y) const;

  // Every pixel the colour; the fourth byte, if any, set to `fourth`.
  void fill(Rgb colour, uint8_t fourth);

 private:
  Size size_;
  int bytesPerPixel_;
  size_t stride_;
  std::vector<uint8_t> bytes_;
};

// From top-down red-green-blue-alpha rows, 4 bytes a pixel with no padding
// (as the image decoder gives them); alpha goes to the fourth byte at 32 bits.
Bitmap bitmapFromRgba(std::span<const uint8_t> rgba, Size size, int bytesPerPixel);

// To top-down rows without padding as the image encoder takes them:
// red-green-blue for 3-byte bitmaps, red-green-blue-alpha for 4-byte ones.
std::vector<uint8_t> rgbRowsFromBitmap(const Bitmap& bitmap);

}  // namespace quorel
