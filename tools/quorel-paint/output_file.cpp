/*
 * Bytes are gathered in a uniquely named temporary file, which takes the target's name only when
 * everything has been written and closed without error. The calls run create, then any number of
 * writes, then one commit, after which the stream is null and nothing more may be written. The
 * stream and the committed flag together tell the destructor what is left to close or delete, so
 * giving up at any point before a successful commit leaves the target as it was.
 */
#include "output_file.h"

#include "file_open.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace quorel {

namespace {

// "name.png" becomes "name.<8 hex digits>.png.tmp" in the same directory, so
// the final rename stays within one file system and is atomic.
std::filesystem::path temporaryName(const std::filesystem::path& target, std::mt19937& random) {
  static const char kHex[] = "0123456789abcdef";
  std::string name = target.stem().string() + ".";
  for (int i = 0; i < 8; ++i) name += kHex[random() % 16];
  return target.parent_path() / (name + target.extension().string() + ".tmp");
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& target) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temporary = temporaryName(target, random);
    std::FILE* stream = createNewFile(temporary);
    if (stream != nullptr) return OutputFile(target, std::move(temporary), stream);
    // Only a name already in use is worth another random try; any other error would repeat, so it
    // is reported at once.
    if (errno != EEXIST) return std::unexpected("cannot write " + target.string() + ": " + std::strerror(errno));
  }
  return std::unexpected("cannot write " + target.string() + ": no free temporary name beside it");
}

// The source is left with no stream and marked committed, so its destructor neither closes the
// file nor deletes the one this object now owns.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      stream_(std::exchange(other.stream_, nullptr)),
      committed_(std::exchange(other.committed_, true)) {}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  std::error_code ignored;
  if (!committed_) std::filesystem::remove(temporary_, ignored);
}

Result<void> OutputFile::failure(int error) const {
  // The stdio calls may fail without setting errno, and 0 would read as success, so EIO stands in
  // for it.
  return std::unexpected("cannot write " + target_.string() + ": " + std::strerror(error != 0 ? error : EIO));
}

Result<void> OutputFile::write(std::span<const uint8_t> bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) return failure(errno);
  return {};
}

Result<void> OutputFile::commit() {
  errno = 0;
  bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  // Saved here because errno is cleared again before fclose, and a failed flush is the error to
  // report first.
  int error = errno;
  errno = 0;
  // The member becomes null even when closing fails, since the stream may not be closed a second
  // time by the destructor.
  bool closed = std::fclose(std::exchange(stream_, nullptr)) == 0;
  if (!flushed) return failure(error);
  if (!closed) return failure(errno);
  std::error_code renamed;
  std::filesystem::rename(temporary_, target_, renamed);
  if (renamed) return std::unexpected("cannot write " + target_.string() + ": " + renamed.message());
  // Set only after the rename; every earlier return leaves it false, so the destructor removes the
  // temporary file.
  committed_ = true;
  return {};
}

}  // namespace quorel
