// support.h: the testable library loaded as a host loads it, its test hooks,
// and small helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "host_kit.h"
#include "testable/test_hooks.h"

namespace qt {

inline std::filesystem::path testableLibraryPath() {
  return quorel::executableDirectory() / quorel::libraryFileName("quorel-testable");
}

// The testable library, loaded for one test and unloaded at its end.
struct Loaded {
  quorel::Library library;
  const QuorelTestHooks* hooks;

  static Loaded load() {
    auto library = quorel::Library::load(testableLibraryPath());
    if (!library) throw std::runtime_error(library.error());
    auto get = reinterpret_cast<QuorelTestHooksFn>(library->symbol("QuorelTestHooksGet"));
    if (get == nullptr) throw std::runtime_error("no test hooks");
    return Loaded{std::move(*library), get()};
  }
};

// A loaded library with a prepared calling thread: the usual start of a test.
// Each area's tests name a fixture of their own made from it, so that a
// test's name tells its area (ctest -R Slot).
class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() : loaded_(Loaded::load()), hooks(loaded_.hooks), host(loaded_.library), tables(8, 8) {
    host.initThread(tables);
  }
  void TearDown() override {
    for (int s = 0; s < PLAT_SERVICE_COUNT; ++s) hooks->fail_at(s, 0);
    // Blocks are released only by FreeHandle, as a host must.
    for (uint32_t n = 1; n < tables.handles()->capacity; ++n) host.freeHandle(n);
  }
  quorel::Library& library() { return loaded_.library; }

  Loaded loaded_;
  const QuorelTestHooks* hooks;
  quorel::Host host;
  quorel::Tables tables;
};

// A request that fills the one 3-byte pixel of a 1x1 bitmap with the given red.
inline GradientRequest OnePixelRequest(unsigned char* pixel, int32_t red) {
  GradientRequest request{};
  request.pixels = reinterpret_cast<uintptr_t>(pixel);
  request.bytesPerPixel = 3;
  request.bitmapWidth = request.bitmapHeight = 1;
  request.direction = QUOREL_TOP_TO_BOTTOM;
  request.top = request.bottom = request.left = request.right = 1;
  request.startRed = red;
  return request;
}

// Copies a field of a packed record, whose address may not be aligned.
template <class T>
T val(T field) {
  return field;
}

template <class T>
bool sameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace qt
