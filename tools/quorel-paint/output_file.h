// output_file.h: a file written under a temporary name beside its target and
// renamed over the target only once it is complete, so a failed run leaves
// neither a partial file nor a clobbered old one behind.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>

#include "result.h"

namespace quorel {

class OutputFile {
 public:
  // Creates a new, empty temporary file in the target's directory.
  static Result<OutputFile> create(const std::filesystem::path& target);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file unless it was committed

  Result<void> write(std::span<const uint8_t> bytes);

  // Closes the file, checking that everything written reached it, and
  // renames it over the target.
  Result<void> commit();

 private:
  OutputFile(std::filesystem::path target, std::filesystem::path temporary, std::FILE* stream)
      : target_(std::move(target)), temporary_(std::move(temporary)), stream_(stream) {}
  Result<void> failure(int error) const;

  std::filesystem::path target_, temporary_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

}  // namespace quorel
