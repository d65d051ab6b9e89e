// quorel-bench: the gradient fills, plain and dithered, and a GetSlot
// request, each sent through DispatchAPI of the library loaded with the
// platform's loader, as a host sends them, and timed beside memset and memcpy
// of the same bytes in the same process. The same program and cases on every target; scripts/bench.sh runs
// it on each and prints one table of the ratios.
//
//   quorel-bench [--filter TEXT]... [--offset BYTES]... [--size WxH]... [--repetitions N]
//                [--batch-ms MS] [--all] [--back-to-back] [--library PATH]
//
// The fills cover a whole bitmap: squares of 1, 64, 256 and 4096 pixels, and
// beside each but the smallest a bitmap of the same height 63, 255 or 4001
// pixels wide, its rows unpadded, so that a 24-bit row starts at every byte
// of a cache line and a 32-bit one at every fourth, as in a host's bitmap of
// such a width. Each runs plain, then dithered, and at each --offset given
// (0 when none): its pixel array that many bytes past a 64-byte boundary
// (0 to 63; a large malloc block starts 16 bytes past a page), named with
// " +BYTES" where that is not 0. --size WxH times that size in place of the
// squares and their odd widths (its rows at the widths where the fill
// changes how it writes them, say). Only a case whose name holds one of the
// TEXTs runs, and a TEXT that no case's name holds ends the run with status 2.
//
// Prints a tab-separated line per case: its name, then the time of one
// request, of memset and of memcpy of the bytes the request writes (from a
// source at the same offset), of pixman's linear gradient of the same
// rectangle (where the build has pixman, dithered by its 8x8 ordered matrix
// beside a dithered fill; at offset 0 only, since pixman fills an image of its
// own), of memset in a bare loop, and of the store loop and the load-store
// loop of the fill's set of row writers (below), in ns, each the fastest of N
// batches (50) of about MS milliseconds (1). The request, memset, memcpy and
// the two loops are measured in turns, so that the machine's load weighs on all
// alike; with --back-to-back,
// each is called over and over on its own, as a host that fills one bitmap
// again and again calls it. Short batches, many of them: on a busy machine a
// short batch is more likely to run without being interrupted.
//
// The memset column is the fastest memset this process was seen to do: in
// turns, or in the bare loop (memset alone, back to back, on the same bytes),
// whichever was faster; the bare loop's own figure follows. Where they differ
// much, the turns slowed memset, not the fill.
//
// The store loop is the limit of the fill's set of row writers: a loop of
// that set's widest vector (8 bytes plain, 16 SSE2 and NEON, 32 AVX2, 64
// AVX-512) stored at every aligned address from the first byte the request
// writes rounded down to the vector's size up to its last byte, four stores a
// turn, built for that set (store_loops/); so it writes the same bytes and
// up to a vector less one byte either side, in the buffer's slack. The
// load-store loop stores those vectors loaded from the memcpy's source at the
// same offset, the limit of a 32-bit fill, which reads each pixel it writes
// to keep its fourth byte. The set is the one the fill uses: the one the
// testable library names, or for the product the last the processor runs,
// as the library decides.
//
// --library PATH times another build of the library, such as the testable one,
// whose QUOREL_TEST_SIMD names the most its fill may use (a set the processor
// lacks ends the run with status 3). Every fill is checked once, so nothing is
// timed that did not do its work.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host_kit.h"
#include "pixman_gradient.h"
#include "store_loops/store_loops.h"
#include "testable/test_hooks.h"
#include "timing.h"

namespace {

struct Options {
  std::vector<std::string> filters;  // cases whose name holds any of them; all when none
  std::vector<int> offsets;          // of each bitmap past a 64-byte boundary; 0 alone when none
  std::vector<std::pair<int, int>> sizes;  // in place of the squares and odd widths, where given
  int repetitions = 50;
  int batchMs = 1;
  bool all = false;         // strips and rectangles inside a padded bitmap too
  bool backToBack = false;  // each timed alone, called over and over, rather than in turns
  std::string library;      // the library to load; empty for the one beside this program
};

struct Case {
  std::string name;
  int direction;  // 1 vertical, 2 horizontal, 3 diagonal; 0 a GetSlot request
  int bytesPerPixel = 0, width = 0, height = 0;
  bool inside = false;    // the rectangle lies inside a larger bitmap with row padding
  bool dithered = false;  // "quorel_fillgradient_dithered" rather than "quorel_fillgradient"
  int offset = 0;         // the pixel array's bytes past a 64-byte boundary
};

const char* const kKinds[] = {"getslot", "vertical", "horizontal", "diagonal"};

// Each fill, then the same fill dithered, each at every offset asked for.
void AddFill(std::vector<Case>& cases, const std::vector<int>& offsets, int direction, int bytesPerPixel, int width,
             int height, bool inside = false) {
  for (bool dithered : {false, true})
    for (int offset : offsets) {
      const std::string name = std::string(dithered ? "dithered " : "") + kKinds[direction] + " " +
                               std::to_string(8 * bytesPerPixel) + "-bit " + std::to_string(width) + "x" +
                               std::to_string(height) + (inside ? " inside" : "") +
                               (offset != 0 ? " +" + std::to_string(offset) : "");
      cases.push_back({name, direction, bytesPerPixel, width, height, inside, dithered, offset});
    }
}

std::vector<Case> Cases(const Options& options) {
  const std::vector<int>& offsets = options.offsets;
  std::vector<Case> cases;
  // Each square, and after it (but the 1x1) one of its height whose unpadded
  // rows start at every byte of a cache line, or every fourth at 32 bits.
  std::vector<std::pair<int, int>> sizes = options.sizes;
  if (sizes.empty()) sizes = {{1, 1}, {64, 64}, {63, 64}, {256, 256}, {255, 256}, {4096, 4096}, {4001, 4096}};
  for (auto [w, h] : sizes)
    for (int bytesPerPixel : {3, 4})
      for (int direction : {1, 2, 3}) AddFill(cases, offsets, direction, bytesPerPixel, w, h);
  cases.push_back({kKinds[0], 0});
  if (options.all) {
    // Rows with little work each, and one long row or column.
    for (auto [w, h] : {std::pair{4096, 1}, {1, 4096}, {16, 4096}, {4096, 16}})
      for (int direction : {1, 2, 3}) AddFill(cases, offsets, direction, 3, w, h);
    for (int bytesPerPixel : {3, 4})
      for (int direction : {1, 2, 3}) AddFill(cases, offsets, direction, bytesPerPixel, 256, 256, true);
  }
  return cases;
}

// Bytes `offset` past a cache line's start: at 0, as a bitmap a host lays
// out for speed; elsewhere, as one in a block from malloc. With a line's room
// either side, for the store loops' vectors past the bytes.
class Buffer {
 public:
  Buffer(size_t size, unsigned char value, size_t offset = 0) : storage_(size + 192, value), offset_(offset) {}
  unsigned char* data() {
    const uintptr_t line = (reinterpret_cast<uintptr_t>(storage_.data()) + 63) & ~uintptr_t(63);
    return reinterpret_cast<unsigned char*>(line + offset_);
  }

 private:
  std::vector<unsigned char> storage_;
  size_t offset_;
};

// The library, loaded once, on a prepared calling thread.
struct Setup {
  quorel::Library library;
  quorel::Tables tables{16, 16};
  quorel::Host host{library};
  uintptr_t fill = 0, dithered = 0;  // the routines of the two blends
  const StoreLoops* loops = nullptr;  // of the fill's set of row writers
};

struct Figures {
  double request, memset, memcpy, peer = 0, bareMemset = 0, storeLoop = 0, loadStoreLoop = 0;
};

// Each timer's batches, in turns or each timer's all at once.
void TimeAll(const Options& options, std::vector<bench::Timer>& timers) {
  const auto batch = std::chrono::milliseconds(options.batchMs);
  if (options.backToBack) {
    for (auto& timer : timers) {
      bench::Calibrate(timer, batch);
      for (int r = 0; r < options.repetitions; ++r) bench::TimeBatch(timer);
    }
    return;
  }
  for (auto& timer : timers) bench::Calibrate(timer, batch);
  for (int r = 0; r < options.repetitions; ++r)
    for (auto& timer : timers) bench::TimeBatch(timer);
}

// Times the request beside memset and memcpy of `bytes` bytes into `target`,
// and the set's store and load-store loops over them (and the peer, if any).
// `target` is a Buffer's.
Figures Measure(const Options& options, const StoreLoops& loops, bench::Batch request, unsigned char* target,
                size_t bytes, bench::Batch peer = {}) {
  Buffer source(bytes, 0x33, reinterpret_cast<uintptr_t>(target) % 64);
  unsigned char* from = source.data();
  std::vector<bench::Timer> timers;
  timers.emplace_back(std::move(request));
  timers.emplace_back(bench::Repeat([target, bytes, value = 0]() mutable {
    std::memset(target, ++value, bytes);
    bench::Clobber(target);
  }));
  timers.emplace_back(bench::Repeat([target, from, bytes] {
    std::memcpy(target, from, bytes);
    bench::Clobber(target);
  }));
  timers.emplace_back(bench::Repeat([&loops, target, bytes, value = 0]() mutable {
    loops.store(target, bytes, static_cast<unsigned char>(++value));
    bench::Clobber(target);
  }));
  timers.emplace_back(bench::Repeat([&loops, target, from, bytes] {
    loops.copy(target, from, bytes);
    bench::Clobber(target);
  }));
  TimeAll(options, timers);
  Figures figures{timers[0].fastestNs, timers[1].fastestNs, timers[2].fastestNs};
  figures.storeLoop = timers[3].fastestNs;
  figures.loadStoreLoop = timers[4].fastestNs;
  // memset alone, back to back on the same bytes.
  std::vector<bench::Timer> bare;
  bare.emplace_back(bench::Repeat([target, bytes] {
    std::memset(target, 0x5A, bytes);
    bench::Clobber(target);
  }));
  Options alone = options;
  alone.backToBack = true;
  TimeAll(alone, bare);
  figures.bareMemset = bare[0].fastestNs;
  if (figures.bareMemset < figures.memset) figures.memset = figures.bareMemset;
  if (peer) {
    // Many times slower than the fill: a few batches tell enough.
    bench::Timer timer(std::move(peer));
    bench::Calibrate(timer, std::chrono::milliseconds(options.batchMs));
    for (int r = 0; r < std::min(3, options.repetitions); ++r) bench::TimeBatch(timer);
    figures.peer = timer.fastestNs;
  }
  return figures;
}

bool MeasureGetSlot(Setup& s, const Options& options, Figures& figures) {
  const uint32_t slot = s.host.allocSlot(42);
  ApiRequest request{};
  Buffer value(4, 0);
  figures = Measure(options, *s.loops, bench::Repeat([&] {
                      request.command = QUOREL_GET_SLOT;
                      request.value = slot;
                      s.library.send(request);
                      bench::Clobber(&request);
                    }),
                    value.data(), 4);
  s.host.freeSlot(slot);
  return request.value == 42;
}

bool MeasureFill(Setup& s, const Options& options, const Case& c, Figures& figures) {
  const int margin = c.inside ? 32 : 0, padding = c.inside ? 3 : 0;
  const int width = c.width + 2 * margin, height = c.height + 2 * margin;
  const size_t stride = size_t(c.bytesPerPixel) * width + padding;
  Buffer bitmap(stride * height, 0x55, c.offset);
  GradientRequest fill{};
  fill.pixels = reinterpret_cast<uintptr_t>(bitmap.data());
  fill.bytesPerPixel = c.bytesPerPixel;
  fill.rowPadding = padding;
  fill.bitmapWidth = width;
  fill.bitmapHeight = height;
  fill.direction = c.direction;
  fill.left = fill.top = margin + 1;
  fill.right = margin + c.width;
  fill.bottom = margin + c.height;
  fill.startRed = 0xFF, fill.startGreen = 0x7A, fill.startBlue = 0x00;
  fill.endRed = 0x20, fill.endGreen = 0x40, fill.endBlue = 0xFF;
  const uint32_t handle = s.host.allocHandle(sizeof fill);
  std::memcpy(s.host.handleToPointer(handle), &fill, sizeof fill);
  ApiRequest call{};
  call.command = QUOREL_CALL_FUNCTION;
  call.routine = c.dithered ? s.dithered : s.fill;
  quorel_set_argument_handle(&call.arguments, handle);
  unsigned char* pixels = bitmap.data();
  bench::Batch send = bench::Repeat([&] {
    s.library.send(call);
    bench::Clobber(pixels);
  });
  bench::Batch peer;
  if (!c.inside && c.offset == 0) peer = PixmanGradient(c.direction, c.bytesPerPixel, c.width, c.height, c.dithered);
  figures = Measure(options, *s.loops, std::move(send), pixels, size_t(c.bytesPerPixel) * c.width * c.height,
                    std::move(peer));

  // The rectangle's top-left pixel (in the last of its rows in memory) has the first colour.
  std::memset(pixels, 0x55, stride * height);
  s.library.send(call);
  s.host.freeHandle(handle);
  const unsigned char* topLeft = pixels + (height - margin - 1) * stride + size_t(margin) * c.bytesPerPixel;
  return topLeft[0] == 0x00 && topLeft[1] == 0x7A && topLeft[2] == 0xFF;
}

// The cases the filters keep; none where a filter keeps none, so that a
// filter left behind by a renamed case cannot pass unnoticed.
std::vector<Case> Selected(const Options& options) {
  const std::vector<Case> all = Cases(options);
  if (options.filters.empty()) return all;
  std::vector<Case> kept;
  std::vector<bool> used(options.filters.size());
  for (const Case& c : all) {
    bool keep = false;
    for (size_t f = 0; f < options.filters.size(); ++f)
      if (c.name.find(options.filters[f]) != std::string::npos) {
        keep = true;
        used[f] = true;
      }
    if (keep) kept.push_back(c);
  }
  for (size_t f = 0; f < options.filters.size(); ++f)
    if (!used[f]) {
      std::fprintf(stderr, "no case's name holds \"%s\"\n", options.filters[f].c_str());
      return {};
    }
  return kept;
}

// A whole number from low to high.
bool ParseNumber(const char* text, int low, int high, int& number) {
  const char* end = text + std::strlen(text);
  int value = 0;
  const auto [last, error] = std::from_chars(text, end, value);
  if (error != std::errc() || last != end || value < low || value > high) return false;
  number = value;
  return true;
}

// WIDTHxHEIGHT, each from 1 to 65536.
bool ParseSize(const char* text, std::pair<int, int>& size) {
  const char* x = std::strchr(text, 'x');
  if (x == nullptr) return false;
  const std::string width(text, x);
  return ParseNumber(width.c_str(), 1, 1 << 16, size.first) && ParseNumber(x + 1, 1, 1 << 16, size.second);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  int offset = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--all") {
      options.all = true;
    } else if (arg == "--filter" && value != nullptr) {
      options.filters.push_back(argv[++i]);
    } else if (arg == "--offset" && value != nullptr && ParseNumber(value, 0, 63, offset)) {
      options.offsets.push_back(offset);
      ++i;
    } else if (std::pair<int, int> size; arg == "--size" && value != nullptr && ParseSize(value, size)) {
      options.sizes.push_back(size);
      ++i;
    } else if (arg == "--repetitions" && value != nullptr && ParseNumber(value, 1, 1 << 30, options.repetitions)) {
      ++i;
    } else if (arg == "--batch-ms" && value != nullptr && ParseNumber(value, 0, 1 << 20, options.batchMs)) {
      ++i;
    } else if (arg == "--back-to-back") {
      options.backToBack = true;
    } else if (arg == "--library" && value != nullptr) {
      options.library = argv[++i];
    } else {
      return false;
    }
  }
  if (options.offsets.empty()) options.offsets.push_back(0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--filter TEXT]... [--offset BYTES]... [--size WxH]... [--repetitions N] "
                 "[--batch-ms MS] [--all] [--back-to-back] [--library PATH]\n",
                 argv[0]);
    return 2;
  }
  const std::vector<Case> cases = Selected(options);
  if (cases.empty()) return 2;
  const std::filesystem::path path =
      options.library.empty() ? quorel::defaultLibraryPath() : std::filesystem::path(options.library);
  auto library = quorel::Library::load(path);
  if (!library) {
    std::fprintf(stderr, "%s\n", library.error().c_str());
    return 1;
  }
  Setup s{std::move(*library)};
  if (auto answer = quorel::checkInterface(s.host.initThread(s.tables)); !answer) {
    std::fprintf(stderr, "%s\n", answer.error().c_str());
    return 1;
  }
  for (const auto& f : s.host.functions()) {
    if (f.name == "quorel_fillgradient") s.fill = f.routine;
    if (f.name == "quorel_fillgradient_dithered") s.dithered = f.routine;
  }

  // The testable library names the row writers its fill uses, which may be
  // fewer than QUOREL_TEST_SIMD asks for where the processor lacks them.
  std::string rows;
  s.loops = &BestStoreLoops();
  if (auto get = reinterpret_cast<QuorelTestHooksFn>(s.library.symbol("QuorelTestHooksGet")); get != nullptr) {
    rows = std::string(", row writers ") + get()->row_writers();
    const char* asked = std::getenv("QUOREL_TEST_SIMD");
    if (asked != nullptr && rows.find(asked) == std::string::npos) {
      std::fprintf(stderr, "row writers %s not offered here:%s\n", asked, rows.c_str() + 1);
      return 3;
    }
    s.loops = StoreLoopsNamed(get()->row_writers());
    if (s.loops == nullptr) {
      std::fprintf(stderr, "no store loops for%s in this build\n", rows.c_str() + 1);
      return 1;
    }
  }
  std::printf("# quorel-bench: %s%s, %u-bit, the fastest of %d batches of %d ms, %s, the store loops of %s\n",
              path.string().c_str(), rows.c_str(), unsigned(8 * sizeof(void*)), options.repetitions, options.batchMs,
              options.backToBack ? "each back to back" : "in turns", s.loops->name);
  std::printf("case\trequest ns\tmemset ns\tmemcpy ns\tpixman ns\tmemset bare loop ns\tstore loop ns\t"
              "load-store loop ns\n");
  int failures = 0;
  for (const Case& c : cases) {
    Figures figures{};
    const bool done = c.direction == 0 ? MeasureGetSlot(s, options, figures) : MeasureFill(s, options, c, figures);
    if (!done) {
      std::fprintf(stderr, "%s: the request did not do its work\n", c.name.c_str());
      ++failures;
      continue;
    }
    std::printf("%s\t%.2f\t%.2f\t%.2f\t", c.name.c_str(), figures.request, figures.memset, figures.memcpy);
    if (figures.peer > 0) {
      std::printf("%.2f\t", figures.peer);
    } else {
      std::printf("-\t");
    }
    std::printf("%.2f\t%.2f\t%.2f\n", figures.bareMemset, figures.storeLoop, figures.loadStoreLoop);
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
