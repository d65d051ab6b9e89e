// image_file.h: reading a BMP or PNG picture and writing a bitmap as either.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "bitmap.h"
#include "picture.h"
#include "result.h"

namespace quorel {

class OutputFile;

enum class ImageFormat { bmp, png };

// The format the file's extension names: .bmp or .png, in either case.
Result<ImageFormat> formatOfName(const std::filesystem::path& path);

// A decoded picture: top-down rows of red, green, blue and alpha, 4 bytes a
// pixel with no padding; alpha is 255 throughout when the file has none.
struct DecodedImage {
  struct Free {
    void operator()(uint8_t* pixels) const;
  };
  Size size;
  bool hasAlpha;
  std::unique_ptr<uint8_t, Free> rgba;

  std::span<const uint8_t> pixels() const { return {rgba.get(), size_t(size.width) * size_t(size.height) * 4}; }
};

// Reads a BMP or PNG file. Anything else, a damaged file, a file over 1 GiB
// or a picture larger than checkPictureSize allows is refused, the sizes
// before anything is decoded.
Result<DecodedImage> readImage(const std::filesystem::path& path);

// Writes the bitmap into the file as `format`. A BMP is a 54-byte header
// followed by the bitmap's bytes as they are; a PNG has red, green and blue,
// plus alpha from the fourth byte of 4-byte bitmaps.
Result<void> writeImage(OutputFile& file, const Bitmap& bitmap, ImageFormat format);

}  // namespace quorel
