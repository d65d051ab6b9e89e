// The gradient fill through DispatchAPI, beside memset and memcpy of the
// same bytes and beside pixman's linear gradient of the same size and
// direction. Every benchmark reports ns per pixel ("ns/px");
// scripts/bench_report.py turns a run into a table of ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <utility>
#include <vector>

#include "host_kit.h"

namespace {

constexpr int kMargin = 32;  // around a rectangle inside a larger bitmap

// The library, loaded once, and a prepared calling thread.
struct Setup {
  // Declaration order matters: host is built from this member, so library must come first.
  // Destruction runs in reverse, so host and tables go before the library does.
  quorel::Library library;
  quorel::Tables tables{16, 16};
  quorel::Host host;
  uintptr_t fill = 0;

  // The static is built on the first call and shared by later ones, so loading the library and
  // preparing the thread happen once, outside the timed loops.
  static Setup& get() {
    static Setup setup(quorel::Library::load(quorel::defaultLibraryPath()).value());
    return setup;
  }
  explicit Setup(quorel::Library loaded) : library(std::move(loaded)), host(library) {
    host.initThread(tables);
    // The routine's address is looked up by name once; fill stays 0 if no entry matches.
    for (const auto& f : host.functions())
      if (f.name == "quorel_fillgradient") fill = f.routine;
  }
};

// A CallFunction request of the fill whose argument handle holds `request`;
// the handle is freed when the object goes.
struct PreparedFill {
  Setup& setup;
  uint32_t number;
  ApiRequest call{};

  // Only the request is copied into the handle, not the bitmap it points to, so the pixels must
  // outlive every run(). Callers declare the bitmap before this object, which also means the
  // handle is freed first.
  PreparedFill(Setup& s, const GradientRequest& request) : setup(s), number(s.host.allocHandle(sizeof request)) {
    std::memcpy(s.host.handleToPointer(number), &request, sizeof request);
    call.command = QUOREL_CALL_FUNCTION;
    call.routine = s.fill;
    quorel_set_argument_handle(&call.arguments, number);
  }
  ~PreparedFill() { setup.host.freeHandle(number); }
  void run() { setup.library.send(call); }
};

void ReportPixels(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  // The rate flag multiplies pixels by iterations and divides by the time, and kInvert turns that
  // over, so the stored value is seconds per pixel. For example, 4096 pixels over 1000 iterations
  // in 4.096 ms give 1e-9, that is 1 ns.
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(pixels),
                                               benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

// Arguments: direction (1..3), bytes per pixel, width, height, inside (0:
// the whole bitmap).
void Fill(benchmark::State& state) {
  Setup& s = Setup::get();
  const int direction = static_cast<int>(state.range(0)), bpp = static_cast<int>(state.range(1));
  const int w = static_cast<int>(state.range(2)), h = static_cast<int>(state.range(3));
  const bool inside = state.range(4) != 0;
  const int margin = inside ? kMargin : 0;
  const int width = w + 2 * margin, height = h + 2 * margin, padding = inside ? 3 : 0;
  // With inside set, w = h = 256 and 3 bytes per pixel, width and height become 320, a row takes
  // 963 bytes and the bitmap 308160.
  std::vector<unsigned char> bitmap(size_t(bpp * width + padding) * height, 0x55);

  GradientRequest request{};
  request.pixels = reinterpret_cast<uintptr_t>(bitmap.data());
  request.bytesPerPixel = bpp;
  request.rowPadding = padding;
  request.bitmapWidth = width;
  request.bitmapHeight = height;
  request.direction = direction;
  // Coordinates count from 1 and both ends are included. With a margin of 32 and w = 256, left is
  // 33 and right 288, which leaves 32 columns on each side of the 320.
  request.left = request.top = margin + 1;
  request.right = request.left + w - 1;
  request.bottom = request.top + h - 1;
  request.startRed = 0xFF, request.startGreen = 0x7A, request.startBlue = 0x00;
  request.endRed = 0x20, request.endGreen = 0x40, request.endBlue = 0xFF;

  PreparedFill fill(s, request);
  for (auto _ : state) {
    fill.run();
    benchmark::ClobberMemory();
  }
  ReportPixels(state, int64_t(w) * h);
}

constexpr int kSides[] = {64, 256, 512, 4096};

void Directions(benchmark::internal::Benchmark* b) {
  b->ArgNames({"dir", "bpp", "w", "h", "inside"});
  // These loops give 4 x 2 x 2 x 3 = 48 cases. The order of the values must match both ArgNames
  // and the range() indices that Fill reads.
  for (int side : kSides)
    for (int inside : {0, 1})
      for (int bpp : {3, 4})
        for (int direction : {1, 2, 3}) b->Args({direction, bpp, side, side, inside});
  // Rows with little work each, and one row: 24-bit, whole bitmap.
  for (auto [w, h] : {std::pair{4096, 1}, {1, 4096}, {16, 4096}, {4096, 16}})
    for (int direction : {1, 2, 3}) b->Args({direction, 3, w, h, 0});
  // Far beyond the caches of most machines.
  b->Args({3, 3, 16384, 16384, 0});
}
BENCHMARK(Fill)->Apply(Directions)->Unit(benchmark::kMicrosecond);

// Arguments: bytes per pixel, width, height.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bpp", "w", "h"});
  // The same sizes as the whole-bitmap cases in Directions, so each of those has a memset and
  // memcpy of equal byte count to be divided by. A size added there belongs here too.
  for (int side : kSides)
    for (int bpp : {3, 4}) b->Args({bpp, side, side});
  for (auto [w, h] : {std::pair{4096, 1}, {1, 4096}, {16, 4096}, {4096, 16}}) b->Args({3, w, h});
  b->Args({3, 16384, 16384});
}

// The cast on the first factor makes the whole product size_t.
size_t SizeBytes(const benchmark::State& state) { return size_t(state.range(0)) * state.range(1) * state.range(2); }

void Memset(benchmark::State& state) {
  const size_t bytes = SizeBytes(state);
  // Filling the vector touches its pages up front, so first-use page faults stay out of the timed
  // loop.
  std::vector<unsigned char> target(bytes, 1);
  int value = 0;
  for (auto _ : state) {
    // memset uses only the low byte of value, so successive passes write different bytes.
    std::memset(target.data(), ++value, bytes);
    benchmark::ClobberMemory();
  }
  ReportPixels(state, state.range(1) * state.range(2));
}
BENCHMARK(Memset)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void Memcpy(benchmark::State& state) {
  const size_t bytes = SizeBytes(state);
  std::vector<unsigned char> source(bytes, 1), target(bytes, 2);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::ClobberMemory();
  }
  ReportPixels(state, state.range(1) * state.range(2));
}
BENCHMARK(Memcpy)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// Arguments: direction (1..3), bytes per pixel, side.
void Pixman(benchmark::State& state) {
  const int direction = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(2));
  const pixman_format_code_t format = state.range(1) == 3 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8;
  // Given null bits and a stride of 0, pixman allocates the pixels itself and frees them with the
  // image.
  pixman_image_t* target = pixman_image_create_bits(format, side, side, nullptr, 0);
  // The colours of Fill widened to 16 bits a channel by repeating the byte, so 0x7A becomes
  // 0x7A7A; alpha is opaque at both ends.
  pixman_gradient_stop_t stops[2] = {{pixman_int_to_fixed(0), {0xFFFF, 0x7A7A, 0x0000, 0xFFFF}},
                                     {pixman_int_to_fixed(1), {0x2020, 0x4040, 0xFFFF, 0xFFFF}}};
  pixman_point_fixed_t from{0, 0};
  // Direction 1 ends at (0, side), 2 at (side, 0) and 3 at (side, side). The coordinates are 16.16
  // fixed point, so a side must stay below 32768.
  pixman_point_fixed_t to{direction == 1 ? 0 : pixman_int_to_fixed(side), direction == 2 ? 0 : pixman_int_to_fixed(side)};
  pixman_image_t* gradient = pixman_image_create_linear_gradient(&from, &to, stops, 2);
  for (auto _ : state) {
    // PIXMAN_OP_SRC overwrites the target rather than blending with it, so each pass does the same
    // work.
    pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, target, 0, 0, 0, 0, 0, 0, side, side);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(gradient);
  pixman_image_unref(target);
  ReportPixels(state, int64_t(side) * side);
}

void PixmanDirections(benchmark::internal::Benchmark* b) {
  b->ArgNames({"dir", "bpp", "side"});
  for (int side : kSides)
    for (int bpp : {3, 4})
      for (int direction : {1, 2, 3}) b->Args({direction, bpp, side});
}
BENCHMARK(Pixman)->Apply(PixmanDirections)->Unit(benchmark::kMicrosecond);

// One pixel: the cost of a request end to end.
void FillOnePixel(benchmark::State& state) {
  Setup& s = Setup::get();
  unsigned char pixel[3] = {};
  GradientRequest request{};
  request.pixels = reinterpret_cast<uintptr_t>(pixel);
  request.bytesPerPixel = 3;
  request.bitmapWidth = request.bitmapHeight = 1;
  request.direction = QUOREL_DIAGONAL;
  request.top = request.bottom = request.left = request.right = 1;
  request.startRed = 9;
  PreparedFill fill(s, request);
  for (auto _ : state) {
    fill.run();
    benchmark::ClobberMemory();
  }
  // Pixels are stored blue, green, red, so the start red lands in byte 2. The array began as
  // zeros, so a 9 there shows that the fill ran.
  if (pixel[2] != 9) state.SkipWithError("the pixel was not filled");
}
BENCHMARK(FillOnePixel);

}  // namespace
