#include "fuzz_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blend_oracle.h"

namespace fz {

ApiRequest FuzzHost::send(uint32_t command, uintptr_t value, uintptr_t extra, uintptr_t routine,
                          const ArgumentBlock* arguments) {
  ApiRequest request{};
  request.command = command;
  request.value = value;
  request.extra = extra;
  request.routine = routine;
  if (arguments != nullptr) request.arguments = *arguments;
  dispatch(&request);
  return request;
}

[[noreturn]] static void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail);
  std::abort();
}

// The testable library beside this program.
static std::string LibraryPath() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) Fail("cannot find this program", "/proc/self/exe");
  std::string path(self, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "libquorel-testable.so";
}

// The routine the library's table offers under `name`; a library without
// it cannot be fuzzed, so its absence stops the run.
static uintptr_t Routine(const LibraryTable* table, const char* name, const std::string& path) {
  auto* entries = reinterpret_cast<const FunctionEntry*>(table->entries);
  for (uint16_t i = 0; i < table->count; ++i) {
    if (std::strcmp(reinterpret_cast<const char*>(entries[i].name), name) == 0 && entries[i].routine != 0)
      return entries[i].routine;
  }
  Fail((std::string("no ") + name + " in").c_str(), path.c_str());
}

static FuzzHost* Load() {
  std::string path = LibraryPath();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // never closed: the process ends with it
  if (library == nullptr) Fail("cannot load the library", dlerror());
  auto dispatch = reinterpret_cast<DispatchApiFn>(dlsym(library, "DispatchAPI"));
  auto hooks = reinterpret_cast<QuorelTestHooksFn>(dlsym(library, "QuorelTestHooksGet"));
  if (dispatch == nullptr || hooks == nullptr) Fail("missing export in", path.c_str());
  auto* host = new FuzzHost{dispatch, hooks(), 0, 0};
  ApiRequest answer = host->send(QUOREL_QUERY_LIBRARY);
  auto* table = reinterpret_cast<const LibraryTable*>(answer.value);
  host->fillGradient = Routine(table, qt::BlendName(qt::kPlainBlend), path);
  host->fillGradientDithered = Routine(table, qt::BlendName(qt::kDitheredBlend), path);
  return host;
}

FuzzHost& TheHost() {
  static FuzzHost* host = Load();
  return *host;
}

}  // namespace fz

// Loads the library before libFuzzer counts the instrumented code, so that
// its report names the library's edges too.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fz::TheHost();
  return 0;
}
