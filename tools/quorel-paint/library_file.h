// library_file.h: the file a loaded library came from and the version it
// carries (the version resource on Windows, an ELF note elsewhere).
#pragma once

#include <filesystem>
#include <string>

#include "host_kit.h"

namespace quorel {

struct LibraryFile {
  std::filesystem::path path;
  std::string version;  // e.g. "0.0.0.1"; empty when the library carries none
};

Result<LibraryFile> describeLibrary(const Library& library);

}  // namespace quorel
