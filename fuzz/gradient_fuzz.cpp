// gradient_fuzz.cpp: "quorel_fillgradient" or "quorel_fillgradient_dithered"
// called through DispatchAPI with a request made of fuzz bytes, on a bitmap
// that lies flush against a guard page (once against the one after it, once
// against the one before), so that a stray write faults at once. Every byte
// of the bitmap and of the memory beside it is then compared with what the
// called blend's per-pixel formulas give; a refused request must change
// nothing.
//
// Input: u16 field flags, u8 modes, u8 block size, nine geometry fields
// (bytesPerPixel rowPadding bitmapHeight bitmapWidth direction top bottom
// left right), each a signed byte unless its flag bit asks for 32 raw bits,
// then the six colour fields, 32 bits each, then two bytes that choose how
// the library writes the rows (each 0 past the end of the input):
//   rows: the set of row writers, counted down from the best this processor
//   runs (0 the best), modulo the number it runs.
//   stream: 0 the library's own streaming threshold; else fills of more than
//   (stream - 1) * 64 bytes go around the cache, so that small bitmaps reach
//   the streamed rows.
//   modes: bits 0-1 the pixel address (PixelsMode), bits 2-3 the handle
//   (HandleMode), bit 4 the first scratch allocation fails, bit 6 the
//   dithered blend rather than the plain one, bit 7 a bitmap larger than
//   kSmallBytes may be placed in memory (else it is put where it would end
//   past the top of the address space, as one too large for the region is);
//   bit 5 unused.
//   block: bit 7 set, the handle's data is bits 0-6 bytes long; else a
//   whole request.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "blend_oracle.h"
#include "fuzz_host.h"
#include "guarded_memory.h"

namespace {

using fz::Check;

constexpr size_t kRegionBytes = size_t{20} << 20;  // the largest bitmap placed in memory: past the fill's 8 MiB streaming threshold
// The largest placed without bit 7 of the modes. Every byte of a placed
// bitmap is checked twice over, so a few large bitmaps among the inputs
// would take most of a campaign's time; with the streaming threshold
// lowered, small ones reach every path of the fill, while the few inputs
// that ask for a large one still cross the library's own threshold.
constexpr size_t kSmallBytes = size_t{256} << 10;
constexpr size_t kSlack = 4096;                   // bytes checked beside the bitmap, away from the guard
constexpr size_t kRefusedWindow = 65536;          // bytes checked when the geometry is unsound

enum PixelsMode { kReal, kNull, kPastTheTop, kRealAgain };
enum HandleMode { kLive, kNumberZero, kOutOfRange, kFreed };

struct Input {
  GradientRequest request;
  PixelsMode pixels;
  HandleMode handle;
  bool failScratch;
  bool large;          // a bitmap of more than kSmallBytes may be placed
  qt::Blend blend;     // which of the two functions is called
  uint32_t blockSize;  // data bytes of the handle that carries the request
  uint8_t rows, stream;
};

int32_t Field(fz::Reader& in, uint16_t flags, int index) {
  if (flags & (1u << index)) return static_cast<int32_t>(in.u32());
  return static_cast<int8_t>(in.byte());
}

Input Decode(const uint8_t* data, size_t size) {
  fz::Reader in(data, size);
  Input input{};
  uint16_t flags = in.u16();
  uint8_t modes = in.byte();
  uint8_t block = in.byte();
  input.pixels = static_cast<PixelsMode>(modes & 3);
  input.handle = static_cast<HandleMode>((modes >> 2) & 3);
  input.failScratch = (modes & 16) != 0;
  input.large = (modes & 128) != 0;
  // Bit 6 rather than 5: of the inputs the corpus held before, only one had
  // it set, so nearly all of them still call the plain blend.
  input.blend = (modes & 64) ? qt::kDitheredBlend : qt::kPlainBlend;
  input.blockSize = (block & 128) ? (block & 127u) : sizeof(GradientRequest);
  GradientRequest& r = input.request;
  int32_t* geometry[] = {&r.bytesPerPixel, &r.rowPadding, &r.bitmapHeight, &r.bitmapWidth, &r.direction,
                         &r.top,           &r.bottom,     &r.left,         &r.right};
  for (int i = 0; i < 9; ++i) *geometry[i] = Field(in, flags, i);
  int32_t* colours[] = {&r.startRed, &r.startGreen, &r.startBlue, &r.endRed, &r.endGreen, &r.endBlue};
  for (int32_t* c : colours) *c = static_cast<int32_t>(in.u32());
  input.rows = in.byte();
  input.stream = in.byte();
  return input;
}

// What the rules make of a request's geometry, whatever its pixel address.
struct Shape {
  bool sound;       // a known direction and a rectangle inside a well-formed bitmap
  uint64_t stride;  // valid when sound
  uint64_t size;    // bytes of the bitmap; valid when sound and not overflowing
  bool overflows;   // the bitmap's size does not fit 64 bits
};

Shape Judge(const GradientRequest& r) {
  Shape s{};
  bool direction = r.direction >= 1 && r.direction <= 3;
  s.sound = direction && r.bytesPerPixel >= 3 && r.bitmapWidth >= 1 && r.bitmapHeight >= 1 && r.rowPadding >= 0 &&
            r.left >= 1 && r.left <= r.right && r.right <= r.bitmapWidth && r.top >= 1 && r.top <= r.bottom &&
            r.bottom <= r.bitmapHeight;
  if (!s.sound) return s;
  s.stride = uint64_t(r.bytesPerPixel) * uint64_t(r.bitmapWidth) + uint64_t(r.rowPadding);
  s.overflows = __builtin_mul_overflow(s.stride, uint64_t(r.bitmapHeight), &s.size);
  return s;
}

// Whether a request with this shape at this address may be filled.
bool Fillable(const Shape& s, uintptr_t pixels) {
  if (!s.sound || s.overflows || pixels == 0) return false;
  if (s.size > uint64_t(PTRDIFF_MAX)) return false;
  return s.size - 1 <= uint64_t(UINTPTR_MAX - pixels);
}

struct Scene {
  fz::GuardedRegion region = fz::MapGuarded(kRegionBytes);
  std::vector<unsigned char> expected = std::vector<unsigned char>(region.size());
  alignas(8) unsigned char handleBytes[offsetof(HandleTable, blocks) + 4 * sizeof(uintptr_t)] = {};
  HandleTable* handles = reinterpret_cast<HandleTable*>(handleBytes);
  uint64_t runs = 0;
  int rowSets = fz::TheHost().hooks->row_writer_sets();
  size_t libraryThreshold = fz::TheHost().hooks->stream_threshold();

  Scene() {
    handles->searchStart = 1;
    handles->capacity = 4;
    fz::TheHost().send(QUOREL_INIT_THREAD, reinterpret_cast<uintptr_t>(handles));
  }
};

Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

// The handle number the call names, with the request's bytes in its data
// when the mode gives it a live handle.
uint32_t PrepareHandle(const Input& input, const GradientRequest& request) {
  fz::FuzzHost& host = fz::TheHost();
  if (input.handle == kNumberZero) return 0;
  if (input.handle == kOutOfRange) return TheScene().handles->capacity;
  auto number = static_cast<uint32_t>(host.send(QUOREL_ALLOC_HANDLE, input.blockSize, 0x5A5A).value);
  Check(number != 0, "no handle for the request");
  auto* data = reinterpret_cast<unsigned char*>(host.send(QUOREL_HANDLE_TO_POINTER, number).value);
  Check(data != nullptr, "the request's handle does not resolve");
  std::memcpy(data, &request, std::min<size_t>(input.blockSize, sizeof request));
  if (input.handle == kFreed) host.send(QUOREL_FREE_HANDLE, number);
  return number;
}

// One call with the bitmap at `pixels`; the bytes in [from, to) of the
// region are checked.
void Run(const Input& input, const Shape& shape, uintptr_t pixels, unsigned char* from, unsigned char* to) {
  fz::FuzzHost& host = fz::TheHost();
  Scene& scene = TheScene();
  GradientRequest request = input.request;
  request.pixels = pixels;
  size_t offset = static_cast<size_t>(from - scene.region.begin), length = static_cast<size_t>(to - from);
  fz::FillPattern(from, length, ++scene.runs);
  std::memcpy(scene.expected.data() + offset, from, length);

  uint32_t number = PrepareHandle(input, request);
  ArgumentBlock arguments{};
  quorel_set_argument_handle(&arguments, number);
  long scratchFailures = host.hooks->failures(PLAT_SCRATCH_ALLOC);
  if (input.failScratch) host.hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
  uintptr_t routine = input.blend == qt::kDitheredBlend ? host.fillGradientDithered : host.fillGradient;
  host.send(QUOREL_CALL_FUNCTION, 0, 0, routine, &arguments);
  host.hooks->fail_at(PLAT_SCRATCH_ALLOC, 0);
  bool scratchFailed = host.hooks->failures(PLAT_SCRATCH_ALLOC) != scratchFailures;

  bool filled = Fillable(shape, pixels) && input.handle == kLive && input.blockSize >= sizeof(GradientRequest);
  // Without its scratch memory a fill writes nothing, or, where it can do
  // without (a streamed plain left to right copies its own bottom row), the
  // whole blend: never a part of it.
  bool untouched = std::memcmp(from, scene.expected.data() + offset, length) == 0;
  bool blended = filled && !(scratchFailed && untouched);
  if (blended) {
    qt::ReferenceBlend(scene.expected.data() + (reinterpret_cast<unsigned char*>(pixels) - scene.region.begin),
                       request, input.blend);
  }
  // A finding names the function and the rows' writers, which the input
  // shows only in a few bits.
  bool dithered = input.blend == qt::kDitheredBlend;
  char what[160];
  std::snprintf(what, sizeof what, "%s (%s rows, streaming above %zu bytes)",
                blended ? (dithered ? "bitmap differs from the dithered blend" : "bitmap differs from the plain blend")
                        : (dithered ? "a refused dithered request wrote" : "a refused plain request wrote"),
                host.hooks->row_writers(), host.hooks->stream_threshold());
  fz::CheckSame(from, scene.expected.data() + offset, length, what);

  if (input.handle == kLive) {
    auto* data = reinterpret_cast<unsigned char*>(host.send(QUOREL_HANDLE_TO_POINTER, number).value);
    Check(std::memcmp(data, &request, std::min<size_t>(input.blockSize, sizeof request)) == 0,
          "the fill wrote into its request");
    host.send(QUOREL_FREE_HANDLE, number);
  }
  Check(host.hooks->live(PLAT_BLOCK_ALLOC) == 0, "a handle block was lost");
  Check(host.hooks->live(PLAT_SCRATCH_ALLOC) == 0, "scratch memory was lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input = Decode(data, size);
  Shape shape = Judge(input.request);
  Scene& scene = TheScene();
  fz::GuardedRegion region = scene.region;
  const QuorelTestHooks* hooks = fz::TheHost().hooks;
  Check(hooks->use_row_writers(scene.rowSets - 1 - input.rows % scene.rowSets),
        "a set of row writers the processor runs was refused");
  hooks->set_stream_threshold(input.stream == 0 ? scene.libraryThreshold : size_t(input.stream - 1) * 64);
  bool placeable = shape.sound && !shape.overflows && shape.size <= (input.large ? region.size() : kSmallBytes);
  if (input.pixels == kNull) {
    Run(input, shape, 0, region.begin, region.begin + kSlack);
  } else if (input.pixels == kPastTheTop || (shape.sound && !placeable)) {
    // A bitmap that would end past the top of the address space; or, when
    // it is too large to place, one that ends there.
    uint64_t size = placeable || (shape.sound && !shape.overflows) ? shape.size : kRegionBytes;
    uintptr_t pixels = size > UINTPTR_MAX ? 1 : UINTPTR_MAX - uintptr_t(size) + 2;
    Run(input, shape, pixels, region.begin, region.begin + kSlack);
  } else if (!shape.sound) {
    Run(input, shape, reinterpret_cast<uintptr_t>(region.begin), region.begin,
        region.begin + std::min(kRefusedWindow, region.size()));
  } else {
    size_t size = static_cast<size_t>(shape.size);
    unsigned char* last = region.end - size;  // flush against the trailing guard page
    Run(input, shape, reinterpret_cast<uintptr_t>(last), last - std::min(kSlack, size_t(last - region.begin)),
        region.end);
    unsigned char* first = region.begin;  // flush against the leading guard page
    Run(input, shape, reinterpret_cast<uintptr_t>(first), first,
        first + std::min(size + kSlack, region.size()));
  }
  return 0;
}
