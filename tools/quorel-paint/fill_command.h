// fill_command.h: `quorel-paint fill`, a gradient painted through the
// library onto a new canvas or a copy of an image, written as BMP or PNG.
#pragma once

#include <filesystem>
#include <string>

#include "result.h"

namespace quorel {

// The options as given on the command line; an empty string is one not given.
struct FillArguments {
  std::string size, in, background, rect, direction = "vertical", from, to, bits, out;
  bool dither = false;
};

Result<void> runFill(const FillArguments& arguments, const std::filesystem::path& libraryPath);

}  // namespace quorel
