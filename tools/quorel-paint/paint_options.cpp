/*
 * Each parser turns one argument's text into a value or into an error that quotes the text and
 * names the expected form. Sizes and rectangles are cut at their separator, the number of pieces
 * is checked, and each piece must then be a plain decimal number. Sizes are also held to the
 * picture limits here, while a rectangle is checked for form only, because the picture it belongs
 * to is not known at this point.
 */
#include "paint_options.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace quorel {

namespace {

// A whole run of decimal digits and nothing else: no sign, no spaces.
std::optional<int32_t> parseCount(std::string_view text) {
  // from_chars would accept a leading minus, so the first character has to be a digit.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value beyond int32_t, such as 2147483648, sets error; trailing characters, as in "12px",
  // leave `end` short of the text's end.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept: "1,,2" gives three parts and an empty text gives one, so callers can rely
// on the count and parseCount refuses the empty ones. The parts are views into text and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result.append(1, '"').append(text).append(1, '"');
  return result;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<Rgb> parseColour(std::string_view text) {
  auto bad = [&] { return std::unexpected("bad colour " + quoted(text) + ": expected #rrggbb"); };
  if (text.size() != 7 || text[0] != '#') return bad();
  uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    // Channel i takes characters 1 + 2i and 2 + 2i; in "#ff8000" channel 1 reads '8' and '0',
    // giving 8 * 16 + 0 = 128.
    int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return bad();
    channels[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

Result<Size> parseSize(std::string_view text) {
  auto parts = split(text, 'x');
  if (parts.size() == 2) {
    auto width = parseCount(parts[0]), height = parseCount(parts[1]);
    if (width && height) {
      Size size{*width, *height};
      // A well-formed size such as "0x5" gets the message about limits rather than the one about
      // form.
      if (auto fits = checkPictureSize(size); !fits) return std::unexpected(fits.error());
      return size;
    }
  }
  return std::unexpected("bad size " + quoted(text) + ": expected WIDTHxHEIGHT, e.g. 800x450");
}

Result<Rect> parseRect(std::string_view text) {
  auto parts = split(text, ',');
  if (parts.size() == 4) {
    auto left = parseCount(parts[0]), top = parseCount(parts[1]);
    auto right = parseCount(parts[2]), bottom = parseCount(parts[3]);
    // LEFT greater than RIGHT still passes here; checkRectInside is the function that refuses it.
    if (left && top && right && bottom) return Rect{*left, *top, *right, *bottom};
  }
  return std::unexpected("bad rectangle " + quoted(text) +
                         ": expected LEFT,TOP,RIGHT,BOTTOM, four pixel numbers from 0");
}

Result<GradientDirection> parseDirection(std::string_view text) {
  if (text == "vertical") return QUOREL_TOP_TO_BOTTOM;
  if (text == "horizontal") return QUOREL_LEFT_TO_RIGHT;
  if (text == "diagonal") return QUOREL_DIAGONAL;
  return std::unexpected("unknown direction " + quoted(text) + ": expected vertical, horizontal or diagonal");
}

Result<int> parseBits(std::string_view text) {
  if (text == "24") return 24;
  if (text == "32") return 32;
  return std::unexpected("bad --bits " + quoted(text) + ": expected 24 or 32");
}

}  // namespace quorel
