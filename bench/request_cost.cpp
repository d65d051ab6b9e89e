// Sends one kind of request a given number of times through DispatchAPI, for
// counting its instructions under callgrind (scripts/request_cost.sh): the
// count of two runs that differ only in the number of requests, divided by
// that difference, is the cost of one request without the set-up.
//
//   quorel-request-cost getslot 1000
//   quorel-request-cost fill <direction 1..3> <bytes per pixel> <width> <height> 1000
//   quorel-request-cost dithered <direction 1..3> <bytes per pixel> <width> <height> 1000
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_kit.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s getslot COUNT | fill|dithered DIRECTION BPP WIDTH HEIGHT COUNT\n", argv[0]);
    return 2;
  }
  auto library = quorel::Library::load(quorel::defaultLibraryPath());
  if (!library) {
    std::fprintf(stderr, "%s\n", library.error().c_str());
    return 1;
  }
  quorel::Tables tables(16, 16);
  quorel::Host host(*library);
  host.initThread(tables);
  ApiRequest request{};
  std::vector<unsigned char> bitmap;
  const std::string kind = argv[1];
  long count = std::atol(argv[argc - 1]);
  uint32_t expected = 0;
  size_t topRowBytes = 0;
  if (kind == "getslot") {
    expected = 42;
    request.command = QUOREL_GET_SLOT;
    request.value = host.allocSlot(42);
  } else if ((kind == "fill" || kind == "dithered") && argc == 7) {
    GradientRequest fill{};
    fill.direction = std::atoi(argv[2]);
    fill.bytesPerPixel = std::atoi(argv[3]);
    fill.bitmapWidth = fill.right = std::atoi(argv[4]);
    fill.bitmapHeight = fill.bottom = std::atoi(argv[5]);
    fill.top = fill.left = 1;
    fill.startRed = 0xFF, fill.startGreen = 0x7A, fill.endGreen = 0x40, fill.endBlue = 0xFF;
    bitmap.assign(size_t(fill.bytesPerPixel) * fill.bitmapWidth * fill.bitmapHeight, 0);
    fill.pixels = reinterpret_cast<uintptr_t>(bitmap.data());
    topRowBytes = size_t(fill.bytesPerPixel) * fill.bitmapWidth;
    uint32_t number = host.allocHandle(sizeof fill);
    std::memcpy(host.handleToPointer(number), &fill, sizeof fill);
    const std::string name = kind == "fill" ? "quorel_fillgradient" : "quorel_fillgradient_dithered";
    for (const auto& f : host.functions())
      if (f.name == name) request.routine = f.routine;
    request.command = QUOREL_CALL_FUNCTION;
    quorel_set_argument_handle(&request.arguments, number);
  } else {
    std::fprintf(stderr, "unknown request %s\n", argv[1]);
    return 2;
  }
  const ApiRequest prepared = request;
  for (long i = 0; i < count; ++i) {
    request = prepared;
    library->send(request);
  }
  if (kind == "getslot" && request.value != expected) return 1;
  // The top left pixel, in the last row in memory, has the first red.
  if (kind != "getslot" && bitmap[bitmap.size() - topRowBytes + 2] != 0xFF) return 1;
  return 0;
}
