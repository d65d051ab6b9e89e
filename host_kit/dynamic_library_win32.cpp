// dynamic_library_win32.cpp: loading the library with LoadLibraryW.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host_kit.h"

namespace quorel {

// Turns a Windows error code into one line of text. FormatMessageA allocates the buffer itself,
// which is why it receives the address of text and why LocalFree follows the copy. If there is no
// text for the code, say 126, the result is "error 126".
static std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length != 0 ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  // System messages usually end in a line break, which would split the caller's one-line error.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

Result<Library> Library::load(const std::filesystem::path& path) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) return std::unexpected("cannot load " + path.string() + ": " + SystemMessage(GetLastError()));
  auto dispatch = reinterpret_cast<DispatchApiFn>(reinterpret_cast<void*>(GetProcAddress(module, "DispatchAPI")));
  if (dispatch == nullptr) {
    // Ownership passes to a Library only on success, so the module is released here.
    FreeLibrary(module);
    return std::unexpected(path.string() + " has no DispatchAPI entry");
  }
  return Library(module, dispatch);
}

void Library::close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

void* Library::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string libraryFileName(std::string_view stem) { return std::string(stem) + ".dll"; }

std::filesystem::path executableDirectory() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  // A truncated path is reported as the full buffer size, while a complete one excludes its
  // terminator: with 1040 characters of room, 1039 is the longest accepted.
  if (length == 0 || length == std::size(buffer)) return std::filesystem::current_path();
  return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

}  // namespace quorel
