// dynamic_library_posix.cpp: loading the library with dlopen.
#include <dlfcn.h>
#include <unistd.h>

#include "host_kit.h"

namespace quorel {

Result<Library> Library::load(const std::filesystem::path& path) {
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load rather than a
  // later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected("cannot load " + path.string() + ": " + dlerror());
  auto dispatch = reinterpret_cast<DispatchApiFn>(dlsym(handle, "DispatchAPI"));
  if (dispatch == nullptr) {
    // No Library owns the handle yet, so this path must close it itself.
    dlclose(handle);
    return std::unexpected(path.string() + " has no DispatchAPI entry");
  }
  return Library(handle, dispatch);
}

void Library::close(void* handle) { dlclose(handle); }

// The null test matters: glibc takes a null handle as RTLD_DEFAULT and would search the whole
// program.
void* Library::symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

std::string libraryFileName(std::string_view stem) { return "lib" + std::string(stem) + ".so"; }

std::filesystem::path executableDirectory() {
  std::error_code error;
  // The link names the running executable; if it cannot be read, the current directory stands in.
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace quorel
