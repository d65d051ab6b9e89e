#include "image_file.h"

#include "file_open.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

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

// No picture quorel-paint takes needs a larger file (a 32-bit BMP of
// kMaxPixels is 256 MiB, a 16-bit RGBA PNG of it about 540 MiB), and the
// decoder counts bytes with int.
constexpr size_t kMaxFileBytes = size_t{1} << 30;

// The whole file, so that the size check and the decoding see the same
// bytes, whatever kind of file it is.
Result<std::vector<uint8_t>> readFile(const std::filesystem::path& path, const std::string& name) {
  File file(openForReading(path));
  if (!file) return std::unexpected("cannot read " + name + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  try {
    constexpr size_t kChunk = size_t{1} << 20;
    while (!std::feof(file.get()) && bytes.size() <= kMaxFileBytes) {
      size_t have = bytes.size();
      bytes.resize(have + kChunk);
      errno = 0;
      bytes.resize(have + std::fread(bytes.data() + have, 1, kChunk, file.get()));
      if (std::ferror(file.get())) return std::unexpected("cannot read " + name + ": " + std::strerror(errno ? errno : EIO));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected("cannot read " + name + ": out of memory");
  }
  if (bytes.size() > kMaxFileBytes) {
    return std::unexpected(name + " is too large: no BMP or PNG of a picture quorel-paint takes is over 1 GiB");
  }
  return bytes;
}

// A file that is neither a PNG nor a BMP gets this clear message rather than
// the decoder's "unknown image type".
Result<void> checkSignature(std::span<const uint8_t> start, const std::string& name) {
  bool png = start.size() >= sizeof kPngSignature && std::memcmp(start.data(), kPngSignature, sizeof kPngSignature) == 0;
  bool bmp = start.size() >= 2 && start[0] == 'B' && start[1] == 'M';
  if (!png && !bmp) return std::unexpected(name + " is not a BMP or PNG image");
  return {};
}

// The decoder's reason ("Corrupt PNG"), in brackets; on some paths it fails
// without giving one.
std::unexpected<std::string> damaged(const std::string& name) {
  const char* reason = stbi_failure_reason();
  std::string why = reason != nullptr && *reason != '\0' ? std::string(" (") + reason + ")" : "";
  return std::unexpected("cannot read " + name + ": damaged or unsupported image" + why);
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
  auto bytes = readFile(path, name);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto known = checkSignature(*bytes, name); !known) return std::unexpected(known.error());
  static_assert(kMaxFileBytes <= INT_MAX, "the decoder takes an int length");
  const int length = int(bytes->size());

  // The size first, so that an oversized picture is refused before it is decoded.
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(bytes->data(), length, &width, &height, &channels) == 0) return damaged(name);
  // A BMP stored top-down has a negative height, which the decoder answers as it stands.
  if (height < 0 && height != INT_MIN) height = -height;
  if (auto fits = checkPictureSize({width, height}); !fits) return std::unexpected(name + ": " + fits.error());
  const Size checked{width, height};

  DecodedImage image{{0, 0}, false, nullptr};
  image.rgba.reset(stbi_load_from_memory(bytes->data(), length, &width, &height, &channels, 4));
  if (!image.rgba) return damaged(name);
  if (width != checked.width || height != checked.height) {
    return std::unexpected("cannot read " + name + ": damaged image (its header reads two ways)");
  }
  image.size = checked;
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
