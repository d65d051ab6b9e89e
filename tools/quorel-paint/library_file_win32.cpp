// library_file_win32.cpp: the loaded library's module file and its version
// resource, read as Windows reads it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "library_file.h"

namespace quorel {

// Yields an empty string when the file has no version resource or it cannot be read, so
// describeLibrary still succeeds and reports the path alone.
static std::string FileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueW makes `fixed` point into data, so the numbers must be read while the vector is
  // alive.
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    return {};
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
         "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

Result<LibraryFile> describeLibrary(const Library& library) {
  HMODULE module = nullptr;
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = 0;
  if (void* entry = library.symbol("DispatchAPI");
      entry != nullptr &&
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(entry), &module)) {
    length = GetModuleFileNameW(module, buffer, static_cast<DWORD>(std::size(buffer)));
  }
  // A length equal to the buffer size means the path was cut short; 0 covers a failed call and an
  // entry or module that was not found.
  if (length == 0 || length == std::size(buffer)) {
    return std::unexpected(std::string("cannot tell which file the library was loaded from"));
  }
  std::wstring path(buffer, length);
  return LibraryFile{std::filesystem::path(path), FileVersion(path)};
}

}  // namespace quorel
