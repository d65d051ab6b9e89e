#include "image_file.h"

#include "file_open.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "output_file.h"

namespace quorel {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kBmpHeaderBytes = 54;

std::string lowercase(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The decoder also takes other formats, one of which (TGA) has no signature
// at all, so a damaged file could come out as a picture of noise. Only files
// that start like a PNG or a BMP go to it.
Result<void> checkSignature(std::FILE* file, const std::string& name) {
  uint8_t start[8] = {};
  errno = 0;
  size_t got = std::fread(start, 1, sizeof start, file);
  if (std::ferror(file)) return std::unexpected("cannot read " + name + ": " + std::strerror(errno ? errno : EIO));
  std::rewind(file);
  bool png = got == sizeof start && std::memcmp(start, kPngSignature, sizeof start) == 0;
  bool bmp = got >= 2 && start[0] == 'B' && start[1] == 'M';
  if (!png && !bmp) return std::unexpected(name + " is not a BMP or PNG image");
  return {};
}

// The decoder's reasons are terse ("outofdata", "bad IDAT"); kept in brackets.
std::unexpected<std::string> damaged(const std::string& name) {
  return std::unexpected("cannot read " + name + ": damaged or unsupported image (" + stbi_failure_reason() + ")");
}

void put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  put16(at, value & 0xffff);
  put16(at + 2, value >> 16);
}

// File header and info header of an uncompressed bottom-up BMP (a positive
// height) whose pixel array starts right after them.
std::array<uint8_t, kBmpHeaderBytes> bmpHeader(const Bitmap& bitmap) {
  constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
  std::array<uint8_t, kBmpHeaderBytes> h{};
  uint32_t imageBytes = uint32_t(bitmap.bytes().size());
  h[0] = 'B';
  h[1] = 'M';
  put32(&h[2], uint32_t(kBmpHeaderBytes) + imageBytes);
  put32(&h[10], uint32_t(kBmpHeaderBytes));  // where the pixels start
  put32(&h[14], 40);                         // size of the info header
  put32(&h[18], uint32_t(bitmap.size().width));
  put32(&h[22], uint32_t(bitmap.size().height));
  put16(&h[26], 1);  // planes
  put16(&h[28], uint32_t(bitmap.bytesPerPixel()) * 8);
  put32(&h[30], 0);  // uncompressed
  put32(&h[34], imageBytes);
  put32(&h[38], kPixelsPerMetre);
  put32(&h[42], kPixelsPerMetre);
  return h;  // no palette: colours used and important stay 0
}

Result<void> writePng(OutputFile& file, const Bitmap& bitmap) {
  std::vector<uint8_t> rows = rgbRowsFromBitmap(bitmap);
  struct Sink {
    OutputFile* file;
    Result<void> result;
  } sink{&file, {}};
  auto put = [](void* context, void* data, int size) {
    auto* s = static_cast<Sink*>(context);
    if (s->result) s->result = s->file->write({static_cast<const uint8_t*>(data), size_t(size)});
  };
  int channels = bitmap.bytesPerPixel();
  if (stbi_write_png_to_func(put, &sink, bitmap.size().width, bitmap.size().height, channels, rows.data(),
                             int(bitmap.rowBytes())) == 0) {
    return std::unexpected(std::string("cannot encode the PNG: out of memory"));
  }
  return sink.result;
}

}  // namespace

void DecodedImage::Free::operator()(uint8_t* pixels) const { stbi_image_free(pixels); }

Result<ImageFormat> formatOfName(const std::filesystem::path& path) {
  std::string extension = lowercase(path.extension().string());
  if (extension == ".bmp") return ImageFormat::bmp;
  if (extension == ".png") return ImageFormat::png;
  return std::unexpected("cannot tell the format of " + path.string() + ": its name must end in .bmp or .png");
}

Result<DecodedImage> readImage(const std::filesystem::path& path) {
  const std::string name = path.string();
  File file(openForReading(path));
  if (!file) return std::unexpected("cannot read " + name + ": " + std::strerror(errno));
  if (auto known = checkSignature(file.get(), name); !known) return std::unexpected(known.error());

  // The size first, so that an oversized picture is refused before it is decoded.
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_file(file.get(), &width, &height, &channels) == 0) return damaged(name);
  if (auto fits = checkPictureSize({width, height}); !fits) return std::unexpected(name + ": " + fits.error());

  DecodedImage image{{0, 0}, false, nullptr};
  image.rgba.reset(stbi_load_from_file(file.get(), &width, &height, &channels, 4));
  if (!image.rgba) return damaged(name);
  image.size = {width, height};
  image.hasAlpha = channels == 2 || channels == 4;  // grey or colour, each with alpha
  return image;
}

Result<void> writeImage(OutputFile& file, const Bitmap& bitmap, ImageFormat format) {
  if (format == ImageFormat::png) return writePng(file, bitmap);
  auto header = bmpHeader(bitmap);
  if (auto written = file.write(header); !written) return written;
  return file.write(bitmap.bytes());
}

}  // namespace quorel
