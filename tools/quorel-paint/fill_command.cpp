/*
 * Turns the fill command's options into a painted image file. runFill parses the options, builds
 * the canvas, loads the library, paints the canvas in place, and only then creates the output,
 * writes it and commits it. Each step hands its error back as a Result and ends the run, so a
 * failure up to and including the painting creates no output file.
 */
#include "fill_command.h"

#include <optional>

#include "bitmap.h"
#include "gradient_call.h"
#include "image_file.h"
#include "output_file.h"
#include "paint_options.h"

namespace quorel {

namespace {

constexpr Rgb kWhite{255, 255, 255};
// Only a 32-bit canvas stores this; a 24-bit one has no fourth byte.
constexpr uint8_t kOpaque = 255;

// The canvas: a new one of --size in --background, or the --in image. The
// bitmap has 3 or 4 bytes a pixel as --bits asks; without --bits, 4 when
// the image has alpha to keep, else 3.
Result<Bitmap> canvas(const FillArguments& a) {
  // The two tests are equal when both options are given and also when neither is, so one
  // comparison refuses both cases.
  if (a.size.empty() == a.in.empty()) return std::unexpected(std::string("give either --size or --in, not both"));
  std::optional<int> bits;
  if (!a.bits.empty()) {
    auto parsed = parseBits(a.bits);
    if (!parsed) return std::unexpected(parsed.error());
    bits = *parsed;
  }
  if (!a.size.empty()) {
    auto size = parseSize(a.size);
    if (!size) return std::unexpected(size.error());
    Rgb background = kWhite;
    if (!a.background.empty()) {
      auto parsed = parseColour(a.background);
      if (!parsed) return std::unexpected(parsed.error());
      background = *parsed;
    }
    // Bits become bytes a pixel: the default 24 gives 3, and 32 gives 4.
    Bitmap bitmap(*size, bits.value_or(24) / 8);
    bitmap.fill(background, kOpaque);
    return bitmap;
  }
  // Refused rather than ignored, and before the image is read.
  if (!a.background.empty()) return std::unexpected(std::string("--background is for a new canvas (--size), not --in"));
  auto image = readImage(a.in);
  if (!image) return std::unexpected(image.error());
  // An explicit --bits wins over the image: 24 drops its alpha, and 32 on an image without alpha
  // stores the alpha the decoder supplied.
  return bitmapFromRgba(image->pixels(), image->size, bits.value_or(image->hasAlpha ? 32 : 24) / 8);
}

// Without --rect the rectangle stays all zeros, a placeholder that runFill must replace once it
// knows the canvas size. A given one is only parsed here, not yet compared with the picture.
Result<Gradient> gradient(const FillArguments& a) {
  auto direction = parseDirection(a.direction);
  if (!direction) return std::unexpected(direction.error());
  auto from = parseColour(a.from);
  if (!from) return std::unexpected(from.error());
  auto to = parseColour(a.to);
  if (!to) return std::unexpected(to.error());
  Rect rect{};
  if (!a.rect.empty()) {
    auto parsed = parseRect(a.rect);
    if (!parsed) return std::unexpected(parsed.error());
    rect = *parsed;
  }
  return Gradient{*direction, *from, *to, rect, a.dither};
}

}  // namespace

Result<void> runFill(const FillArguments& arguments, const std::filesystem::path& libraryPath) {
  // Everything that can be checked without the library or the input image first.
  auto format = formatOfName(arguments.out);
  if (!format) return std::unexpected(format.error());
  auto fill = gradient(arguments);
  if (!fill) return std::unexpected(fill.error());

  auto bitmap = canvas(arguments);
  if (!bitmap) return std::unexpected(bitmap.error());
  // The test is on the option's text, not on the parsed rectangle, so a --rect that parses to
  // zeros is still taken as given. Either way the rectangle fits the bitmap from here on, as
  // paintGradient requires of its caller.
  if (arguments.rect.empty()) {
    fill->rect = wholePicture(bitmap->size());
  } else if (auto inside = checkRectInside(fill->rect, bitmap->size()); !inside) {
    return inside;
  }

  auto library = Library::load(libraryPath);
  if (!library) return std::unexpected(library.error());
  if (auto painted = paintGradient(*library, *bitmap, *fill); !painted) return painted;

  auto file = OutputFile::create(arguments.out);
  if (!file) return std::unexpected(file.error());
  // A failed write returns before the commit.
  if (auto written = writeImage(*file, *bitmap, *format); !written) return written;
  // The commit can fail too, so its result is the command's result.
  return file->commit();
}

}  // namespace quorel
