// "quorel_fillgradient" called as a host calls it, compared byte for byte
// with the blend's per-pixel formulas (blend_oracle.h).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "blend_oracle.h"
#include "support.h"

namespace {

struct Geometry {
  int bpp, padding, width, height;
  int top, bottom, left, right;
};

struct Colours {
  int startRed, startGreen, startBlue, endRed, endGreen, endBlue;
};

// A bitmap of random bytes, padding included, so that every byte the fill
// must not touch has a value to keep.
struct Bitmap {
  Geometry g;
  std::vector<unsigned char> bytes;
  size_t stride() const { return size_t(g.bpp) * g.width + g.padding; }
  Bitmap(Geometry geometry, uint32_t seed) : g(geometry), bytes(stride() * g.height) {
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
  }
  unsigned char* pixel(int x, int y) { return bytes.data() + size_t(g.height - y) * stride() + size_t(x - 1) * g.bpp; }
};

GradientRequest RequestFor(Bitmap& bitmap, int direction, Colours c) {
  const Geometry& g = bitmap.g;
  GradientRequest r{};
  r.pixels = reinterpret_cast<uintptr_t>(bitmap.bytes.data());
  r.bytesPerPixel = g.bpp;
  r.rowPadding = g.padding;
  r.bitmapHeight = g.height;
  r.bitmapWidth = g.width;
  r.direction = direction;
  r.top = g.top;
  r.bottom = g.bottom;
  r.left = g.left;
  r.right = g.right;
  r.startRed = c.startRed;
  r.startGreen = c.startGreen;
  r.startBlue = c.startBlue;
  r.endRed = c.endRed;
  r.endGreen = c.endGreen;
  r.endBlue = c.endBlue;
  return r;
}

// The row writer sets of this processor, from least to most. The test
// command runs these tests once with each as QUOREL_TEST_SIMD, the most the
// library may use.
#if defined(__aarch64__)
constexpr std::string_view kRowWriters[] = {"plain", "neon"};
#else
constexpr std::string_view kRowWriters[] = {"plain", "sse2", "avx2", "avx512"};
#endif

int RankOf(std::string_view set) { return int(std::find(std::begin(kRowWriters), std::end(kRowWriters), set) - kRowWriters); }

class Gradient : public qt::LibraryTest {
 public:
  Gradient() {
    for (const auto& f : host.functions())
      if (f.name == "quorel_fillgradient") routine = f.routine;
  }
  // A set the processor lacks cannot run here; a set above the one asked
  // for must not.
  void SetUp() override {
    const char* asked = std::getenv("QUOREL_TEST_SIMD");
    if (asked == nullptr) return;
    const std::string_view used = hooks->row_writers();
    ASSERT_LT(RankOf(asked), std::size(kRowWriters)) << "QUOREL_TEST_SIMD=" << asked;
    ASSERT_LE(RankOf(used), RankOf(asked)) << "asked for " << asked << ", the fill used " << used;
    if (used != asked) GTEST_SKIP() << "row writers " << asked << " not offered here: the fill uses " << used;
  }
  void Fill(const GradientRequest& request) {
    auto bytes = std::as_bytes(std::span(&request, 1));
    ASSERT_TRUE(host.callWithData(routine, bytes));
  }
  // Fills through the library and through the reference; every byte must agree.
  void ExpectLikeReference(Bitmap& bitmap, int direction, Colours colours) {
    GradientRequest request = RequestFor(bitmap, direction, colours);
    Bitmap expected = bitmap;
    qt::ReferenceBlend(expected.bytes.data(), request);
    Fill(request);
    ASSERT_EQ(bitmap.bytes.size(), expected.bytes.size());
    for (size_t i = 0; i < bitmap.bytes.size(); ++i) {
      ASSERT_EQ(bitmap.bytes[i], expected.bytes[i]) << "byte " << i << " of " << bitmap.bytes.size();
    }
  }
  uintptr_t routine = 0;
};

constexpr Colours kOrangeToBlue{0xFF, 0x7A, 0x00, 0x20, 0x40, 0xFF};

TEST_F(Gradient, EveryByteMatchesTheFormulasAcrossGeometries) {
  const Geometry geometries[] = {
      {3, 0, 1, 1, 1, 1, 1, 1},         // one pixel
      {3, 1, 9, 1, 1, 1, 1, 9},         // one row
      {4, 0, 2, 2, 1, 2, 1, 2},         // 2 x 2
      {3, 3, 7, 5, 2, 4, 3, 6},         // inside, padded
      {4, 2, 6, 6, 1, 6, 1, 6},         // whole bitmap, 4-byte pixels
      {5, 1, 8, 7, 1, 3, 6, 8},         // 5-byte pixels, touching top and right
      {3, 2, 10, 9, 7, 9, 1, 4},        // touching bottom and left
      {4, 3, 33, 70, 5, 69, 2, 31},     // more than one band of rows
      {3, 2, 6, 260, 3, 259, 2, 5},     // more than one run of row colours
      {3, 1, 1, 40, 1, 40, 1, 1},       // one column
      {4, 3, 301, 40, 2, 39, 3, 299},   // rows at every alignment, 4-byte pixels
  };
  const Colours colours[] = {kOrangeToBlue, {0, 0, 0, 255, 255, 255}, {200, 10, 77, 200, 10, 77},
                             {0x1FF, -1, 0x12345678, 0, 0x100, 3}};
  for (const Geometry& g : geometries) {
    for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
      for (const Colours& c : colours) {
        SCOPED_TRACE(testing::Message() << "bpp " << g.bpp << " " << g.width << "x" << g.height << " rect "
                                        << g.left << "," << g.top << "-" << g.right << "," << g.bottom
                                        << " direction " << direction << " from red " << c.startRed);
        Bitmap bitmap(g, 7);
        ExpectLikeReference(bitmap, direction, c);
      }
    }
  }
}

TEST_F(Gradient, SeededRandomRequestsMatchTheFormulas) {
  std::mt19937 random(20261214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 300; ++round) {
    Geometry g{pick(3, 6), pick(0, 3), pick(1, 90), pick(1, 90), 0, 0, 0, 0};
    g.left = pick(1, g.width);
    g.right = pick(g.left, g.width);
    g.top = pick(1, g.height);
    g.bottom = pick(g.top, g.height);
    Colours c{pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255)};
    int direction = pick(1, 3);
    SCOPED_TRACE(testing::Message() << "round " << round);
    Bitmap bitmap(g, round);
    ExpectLikeReference(bitmap, direction, c);
  }
}

TEST_F(Gradient, KnownValues) {
  // Four rows from 0 to 255 and from 255 to 0; a falling channel 200 -> 100.
  Bitmap bitmap({3, 0, 1, 4, 1, 4, 1, 1}, 1);
  Fill(RequestFor(bitmap, QUOREL_TOP_TO_BOTTOM, {0, 255, 200, 255, 0, 100}));
  const int red[] = {0, 63, 127, 191}, green[] = {255, 192, 128, 64}, blue[] = {200, 175, 150, 125};
  for (int y = 1; y <= 4; ++y) {
    EXPECT_EQ(bitmap.pixel(1, y)[2], red[y - 1]) << y;
    EXPECT_EQ(bitmap.pixel(1, y)[1], green[y - 1]) << y;
    EXPECT_EQ(bitmap.pixel(1, y)[0], blue[y - 1]) << y;
  }
  // Diagonal 2 x 2: steps 0, 1, 1, 2 of 4, so the bottom right is half way.
  Bitmap square({3, 0, 2, 2, 1, 2, 1, 2}, 1);
  Fill(RequestFor(square, QUOREL_DIAGONAL, {0, 0, 0, 200, 0, 0}));
  EXPECT_EQ(square.pixel(1, 1)[2], 0);
  EXPECT_EQ(square.pixel(2, 1)[2], 50);
  EXPECT_EQ(square.pixel(1, 2)[2], 50);
  EXPECT_EQ(square.pixel(2, 2)[2], 100);
}

TEST_F(Gradient, LargeFillsMatchTooWhereTheyGoAroundTheCache) {
  // Above the size where stores stream past the cache; odd widths shift the
  // rows against 16-byte alignment.
  for (int bpp : {3, 4}) {
    for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
      SCOPED_TRACE(testing::Message() << "bpp " << bpp << " direction " << direction);
      Bitmap bitmap({bpp, 1, 2051, 1500, 2, 1499, 2, 2050}, 3);
      ExpectLikeReference(bitmap, direction, kOrangeToBlue);
    }
  }
}

// Makes the rectangle the bitmap's first pixel in memory (bottom row, left
// column), so that a huge bitmap accepted by mistake is written into the
// test's own bytes rather than somewhere unknown.
void FirstPixelInMemory(GradientRequest& r) {
  r.left = r.right = 1;
  r.top = r.bottom = r.bitmapHeight;
}

// Requests that break exactly one check leave the bitmap as it was.
TEST_F(Gradient, ARequestThatFailsAnyCheckWritesNothing) {
  const Geometry g{4, 2, 6, 5, 2, 4, 2, 5};
  struct Broken {
    const char* what;
    void (*breakIt)(GradientRequest&);
  };
  const Broken cases[] = {
      {"null pixels", [](GradientRequest& r) { r.pixels = 0; }},
      {"2 bytes per pixel", [](GradientRequest& r) { r.bytesPerPixel = 2; }},
      {"no width", [](GradientRequest& r) { r.bitmapWidth = 0; }},
      {"no height", [](GradientRequest& r) { r.bitmapHeight = 0; }},
      {"negative padding", [](GradientRequest& r) { r.rowPadding = -1; }},
      {"left 0", [](GradientRequest& r) { r.left = 0; }},
      {"right past width", [](GradientRequest& r) { r.right = 7; }},
      {"right before left", [](GradientRequest& r) { r.right = 1; }},
      {"top 0", [](GradientRequest& r) { r.top = 0; }},
      {"bottom past height", [](GradientRequest& r) { r.bottom = 6; }},
      {"bottom above top", [](GradientRequest& r) { r.bottom = 1; }},
      {"direction 0", [](GradientRequest& r) { r.direction = 0; }},
      {"direction 4", [](GradientRequest& r) { r.direction = 4; }},
      {"direction -1", [](GradientRequest& r) { r.direction = -1; }},
      {"bitmap size overflows",
       [](GradientRequest& r) {
         r.bytesPerPixel = INT32_MAX;
         r.bitmapWidth = INT32_MAX;
         r.bitmapHeight = INT32_MAX;
       }},
      {"bitmap past the end of the address space", [](GradientRequest& r) { r.pixels = UINTPTR_MAX - 64; }},
      // Sizes that fit 64 bits, and on 64-bit targets the address space above
      // the pixels too, but not a signed offset from them.
      {"bitmap of about 5 * 2^61 bytes",
       [](GradientRequest& r) {
         r.bytesPerPixel = INT32_MAX;
         r.bitmapWidth = 1 << 30;
         r.bitmapHeight = 5;
         FirstPixelInMemory(r);
       }},
      {"bitmap one byte larger than the largest signed offset",
       [](GradientRequest& r) {
         // 2^30 bytes a pixel: 2^30 pixels a row and 8 rows make 2^63 bytes,
         // 1 pixel a row and 2 rows make 2^31.
         const bool wide = PTRDIFF_MAX > INT32_MAX;
         r.bytesPerPixel = 1 << 30;
         r.rowPadding = 0;
         r.bitmapWidth = wide ? 1 << 30 : 1;
         r.bitmapHeight = wide ? 8 : 2;
         FirstPixelInMemory(r);
       }},
  };
  for (const Broken& c : cases) {
    for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
      SCOPED_TRACE(testing::Message() << c.what << ", direction " << direction);
      Bitmap bitmap(g, 5);
      Bitmap before = bitmap;
      GradientRequest request = RequestFor(bitmap, direction, kOrangeToBlue);
      c.breakIt(request);
      Fill(request);
      EXPECT_EQ(bitmap.bytes, before.bytes);
    }
  }
}

TEST_F(Gradient, AnArgumentHandleThatIsMissingOrTooShortIsRefused) {
  Bitmap bitmap({3, 0, 4, 4, 1, 4, 1, 4}, 9);
  Bitmap before = bitmap;
  GradientRequest request = RequestFor(bitmap, QUOREL_LEFT_TO_RIGHT, kOrangeToBlue);

  uint32_t shortHandle = host.allocHandle(sizeof request - 1);
  std::memcpy(host.handleToPointer(shortHandle), &request, sizeof request - 1);
  for (uint32_t number : {shortHandle, 0u, 7u, 1000u}) {
    ArgumentBlock arguments{};
    quorel_set_argument_handle(&arguments, number);
    host.callFunction(routine, arguments);
    EXPECT_EQ(bitmap.bytes, before.bytes) << "handle " << number;
  }
  EXPECT_EQ(hooks->block_lock_count(tables.handles()->blocks[shortHandle]), 0u);
}

TEST_F(Gradient, ScratchMemoryIsReturnedAndItsFailureWritesNothing) {
  // A diagonal strip of 700 + 4 colours is too long for the stack.
  Bitmap bitmap({3, 0, 700, 5, 1, 5, 1, 700}, 2);
  Bitmap before = bitmap;
  hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
  Fill(RequestFor(bitmap, QUOREL_DIAGONAL, kOrangeToBlue));
  EXPECT_EQ(bitmap.bytes, before.bytes);
  EXPECT_EQ(hooks->failures(PLAT_SCRATCH_ALLOC), 1);
  ExpectLikeReference(bitmap, QUOREL_DIAGONAL, kOrangeToBlue);
  EXPECT_EQ(hooks->live(PLAT_SCRATCH_ALLOC), 0);
}

TEST_F(Gradient, StreamedLeftToRightFillsWithOrWithoutItsStrip) {
  // Large enough to stream: its rows are copied from a strip of scratch
  // memory, or, where none is to be had, from its own bottom row.
  for (bool scratch : {true, false}) {
    SCOPED_TRACE(scratch ? "with scratch memory" : "without scratch memory");
    Bitmap bitmap({3, 0, 2048, 1400, 1, 1400, 1, 2048}, 5);
    if (!scratch) hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
    ExpectLikeReference(bitmap, QUOREL_LEFT_TO_RIGHT, kOrangeToBlue);
    EXPECT_EQ(hooks->failures(PLAT_SCRATCH_ALLOC), scratch ? 0 : 1);
    EXPECT_EQ(hooks->live(PLAT_SCRATCH_ALLOC), 0);
    hooks->fail_at(PLAT_SCRATCH_ALLOC, 0);
  }
}

TEST_F(Gradient, ShortDiagonalStripsTakeNoScratchMemory) {
  // The strip of the widest of these, 682 3-byte or 512 4-byte colours, is
  // the longest kept on the stack; 619 + 63 colours of a full band are as
  // long.
  for (Geometry g : {Geometry{3, 0, 5, 5, 1, 5, 1, 5}, Geometry{3, 0, 682, 1, 1, 1, 1, 682},
                     Geometry{4, 0, 512, 1, 1, 1, 1, 512}, Geometry{3, 1, 619, 70, 1, 70, 1, 619}}) {
    SCOPED_TRACE(testing::Message() << g.width << "x" << g.height << ", bpp " << g.bpp);
    hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
    Bitmap bitmap(g, 4);
    ExpectLikeReference(bitmap, QUOREL_DIAGONAL, kOrangeToBlue);
    EXPECT_EQ(hooks->failures(PLAT_SCRATCH_ALLOC), 0);
  }
}

// Rows of every width up to a few vectors, and around the sizes where the
// way a row is written changes: the stack strip's limit (682 3-byte, 512
// 4-byte colours of one row), a run of stores, a long copy.
void ExpectEveryWidthLikeReference(Gradient& test) {
  std::vector<int> widths;
  for (int w = 1; w <= 48; ++w) widths.push_back(w);
  for (int w : {63, 64, 65, 80, 85, 86, 95, 96, 97, 107, 128, 150, 170, 171, 511, 512, 513, 681, 682, 683, 684})
    widths.push_back(w);
  const Colours colours[] = {kOrangeToBlue, {3, 250, 128, 251, 2, 129}};
  for (int bpp : {3, 4}) {
    for (int width : widths) {
      for (int height : {1, 2, 5}) {
        for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
          SCOPED_TRACE(testing::Message() << "bpp " << bpp << " " << width << "x" << height << " direction "
                                          << direction);
          // One pixel of margin on every side, so a store past either end shows.
          Bitmap bitmap({bpp, 1, width + 2, height + 2, 2, height + 1, 2, width + 1}, width * 7 + height);
          test.ExpectLikeReference(bitmap, direction, colours[(width + height) % 2]);
          if (testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_F(Gradient, EveryNarrowWidthAndEveryPathSwitchMatchesTheFormulas) { ExpectEveryWidthLikeReference(*this); }

#if defined(__i386__)
// routine(argument) with the stack pointer `offset` bytes below a 16-byte
// boundary at the call, as a host that keeps it only 4-byte aligned might
// call; offset 0 is what the System V ABI promises.
extern "C" __attribute__((naked)) uintptr_t CallWithStackAt(uintptr_t /*routine*/, void* /*argument*/,
                                                            uint32_t /*offset*/) {
  asm("push %ebp\n\t"
      "mov %esp, %ebp\n\t"
      "and $-16, %esp\n\t"
      "sub 16(%ebp), %esp\n\t"
      "sub $12, %esp\n\t"
      "push 12(%ebp)\n\t"
      "call *8(%ebp)\n\t"
      "leave\n\t"
      "ret\n\t");
}

// The library keeps vectors at 16-byte aligned places on the stack. A
// 32-bit host's two ways into the fill, DispatchAPI and the routine itself,
// called with the stack at each 4-byte offset: nothing may fault, and every
// byte must come out as the formulas give it.
TEST_F(Gradient, DispatchAndTheRoutineFillAtEveryStackOffset) {
  const auto dispatch = reinterpret_cast<uintptr_t>(library().symbol("DispatchAPI"));
  // Rows long enough for every vector width and strips of ramp colours;
  // pixels wider than the vector sets take.
  const Geometry geometries[] = {{3, 1, 133, 72, 2, 71, 2, 132}, {4, 3, 79, 11, 2, 10, 2, 78}, {5, 1, 22, 8, 2, 7, 2, 21}};
  for (uint32_t offset : {0u, 4u, 8u, 12u}) {
    for (const Geometry& g : geometries) {
      for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
        for (bool direct : {false, true}) {
          SCOPED_TRACE(testing::Message() << "offset " << offset << ", bpp " << g.bpp << ", direction " << direction
                                          << (direct ? ", the routine" : ", DispatchAPI"));
          Bitmap bitmap(g, offset + direction);
          const GradientRequest request = RequestFor(bitmap, direction, kOrangeToBlue);
          Bitmap expected = bitmap;
          qt::ReferenceBlend(expected.bytes.data(), request);
          const uint32_t number = host.allocHandle(sizeof request);
          std::memcpy(host.handleToPointer(number), &request, sizeof request);
          ApiRequest call{};
          call.command = QUOREL_CALL_FUNCTION;
          call.routine = routine;
          quorel_set_argument_handle(&call.arguments, number);
          if (direct) {
            CallWithStackAt(routine, &call.arguments, offset);
          } else {
            CallWithStackAt(dispatch, &call, offset);
          }
          host.freeHandle(number);
          ASSERT_TRUE(bitmap.bytes == expected.bytes);
        }
      }
    }
  }
}
#endif

}  // namespace
