// file_open.h: opening files named by std::filesystem::path on every
// platform (Windows paths are wide, so fopen cannot take them).
#pragma once

#include <cstdio>
#include <filesystem>

namespace quorel {

// An existing file for reading in binary; null with errno set on failure.
std::FILE* openForReading(const std::filesystem::path& path);

// A new file for writing in binary; null with errno set (EEXIST when it is
// already there) on failure.
std::FILE* createNewFile(const std::filesystem::path& path);

}  // namespace quorel
