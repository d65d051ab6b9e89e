// "quorel_fillgradient" and "quorel_fillgradient_dithered" called as a host
// calls them, compared byte for byte with the blends' per-pixel formulas
// (blend_oracle.h): the pixel tests, which the test command runs once for
// each set of row writers; beside them, a property of the dithered formula
// itself and the testable library's hooks that choose the set and the
// streaming threshold, which run once.
//
// Most of them are tables of fills (PixelCase), each filled in the blends,
// directions and colours it names and compared with the formulas; the
// sizes at which the fills change how they work come from the library's
// constants (fill_limits.h) and from the set in use.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fill_limits.h"
#include "gradient_support.h"

namespace {

using qt::Bitmap;
using qt::Blend;
using qt::Colours;
using qt::Geometry;
using qt::kBlends;
using qt::kOrangeToBlue;
using qt::RequestFor;

// The sets of row writers this build has, from least to most. The test
// command runs the pixel tests once with each as QUOREL_TEST_SIMD, the most
// the library may use.
constexpr std::string_view kRowWriters[] = {QUOREL_ROW_SET_NAMES};

int RankOf(std::string_view set) { return int(std::find(std::begin(kRowWriters), std::end(kRowWriters), set) - kRowWriters); }

constexpr int kDirections[] = {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL};

// Which blends and directions a case is filled in: a bit for each.
constexpr unsigned kPlainOnly = 1u << qt::kPlainBlend, kDitheredOnly = 1u << qt::kDitheredBlend,
                   kBothBlends = kPlainOnly | kDitheredOnly;
constexpr unsigned kDown = 1u << (QUOREL_TOP_TO_BOTTOM - 1), kAcross = 1u << (QUOREL_LEFT_TO_RIGHT - 1),
                   kDiagonal = 1u << (QUOREL_DIAGONAL - 1), kEveryDirection = kDown | kAcross | kDiagonal;

constexpr Colours kCloseColours{3, 250, 128, 251, 2, 129};

// A fill to compare with the formulas: a bitmap of random bytes (from
// `seed`) whose pixel array starts `offset` bytes past a 64-byte boundary,
// its rectangle, and the blends, directions and colours to fill it in.
struct PixelCase {
  Geometry g;
  std::vector<Colours> colours = {kOrangeToBlue};
  unsigned blends = kBothBlends;
  unsigned directions = kEveryDirection;
  size_t offset = 0;
  uint32_t seed = 7;
};

std::string Describe(const PixelCase& c, Blend blend, int direction, const Colours& colours) {
  const Geometry& g = c.g;
  return std::string(qt::BlendName(blend)) + ", bpp " + std::to_string(g.bpp) + " padding " +
         std::to_string(g.padding) + ", bitmap " + std::to_string(g.width) + "x" + std::to_string(g.height) +
         " +" + std::to_string(c.offset) + ", rect " + std::to_string(g.left) + "," + std::to_string(g.top) + "-" +
         std::to_string(g.right) + "," + std::to_string(g.bottom) + " (" + std::to_string(g.right - g.left + 1) +
         "x" + std::to_string(g.bottom - g.top + 1) + "), direction " + std::to_string(direction) + ", from red " +
         std::to_string(colours.startRed);
}

// f(case, blend, direction, colours) for every blend x case x direction the
// cases name, and each of a case's colours; it ends at a fatal failure.
template <class F>
void EachFill(const std::vector<PixelCase>& cases, F f) {
  for (Blend blend : kBlends) {
    for (const PixelCase& c : cases) {
      if (!(c.blends & (1u << blend))) continue;
      for (int direction : kDirections) {
        if (!(c.directions & (1u << (direction - 1)))) continue;
        for (const Colours& colours : c.colours) {
          SCOPED_TRACE(Describe(c, blend, direction, colours));
          f(c, blend, direction, colours);
          if (testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

class GradientPixels : public qt::GradientTest {
 public:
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

  // Every fill of the cases, byte for byte as the formulas give it.
  void ExpectLikeFormulas(const std::vector<PixelCase>& cases) {
    EachFill(cases, [&](const PixelCase& c, Blend blend, int direction, const Colours& colours) {
      Bitmap bitmap(c.g, c.seed, c.offset);
      ExpectLikeReference(bitmap, direction, colours, blend);
    });
  }

  // The same with scratch memory failing: fills whose strips all fit on the
  // stack are whole all the same.
  void ExpectWithoutScratchMemory(const std::vector<PixelCase>& cases) {
    hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
    ExpectLikeFormulas(cases);
    EXPECT_EQ(hooks->failures(PLAT_SCRATCH_ALLOC), 0);
  }
};

TEST_F(GradientPixels, EveryByteMatchesTheFormulasAcrossGeometries) {
  const std::vector<Colours> colours = {kOrangeToBlue, {0, 0, 0, 255, 255, 255}, {200, 10, 77, 200, 10, 77},
                                        {0x1FF, -1, 0x12345678, 0, 0x100, 3}};
  std::vector<PixelCase> cases;
  for (Geometry g : {
           Geometry{3, 0, 1, 1, 1, 1, 1, 1},         // one pixel
           Geometry{4, 2, 9, 8, 5, 5, 6, 6},         // one pixel inside, 4-byte pixels, matrix row 4 column 5
           Geometry{5, 1, 3, 3, 2, 2, 3, 3},         // one pixel of 5 bytes, at the right edge
           Geometry{3, 1, 9, 1, 1, 1, 1, 9},         // one row
           Geometry{4, 0, 2, 2, 1, 2, 1, 2},         // 2 x 2
           Geometry{3, 3, 7, 5, 2, 4, 3, 6},         // inside, padded
           Geometry{4, 2, 6, 6, 1, 6, 1, 6},         // whole bitmap, 4-byte pixels
           Geometry{5, 1, 8, 7, 1, 3, 6, 8},         // 5-byte pixels, touching top and right
           Geometry{3, 2, 10, 9, 7, 9, 1, 4},        // touching bottom and left
           Geometry{4, 3, 33, 70, 5, 69, 2, 31},     // more than one band of rows
           Geometry{3, 2, 6, 260, 3, 259, 2, 5},     // more than one run of row colours
           Geometry{3, 1, 1, 40, 1, 40, 1, 1},       // one column
           Geometry{4, 3, 301, 40, 2, 39, 3, 299},   // rows at every alignment, 4-byte pixels
           Geometry{3, 1, 100, 160, 3, 155, 2, 99},  // long rows, bands taller than wide: more than one
           Geometry{4, 2, 90, 150, 1, 150, 5, 80},   // the same, 4-byte pixels
       })
    cases.push_back({g, colours});
  ExpectLikeFormulas(cases);
}

// Pixel arrays of every offset in a cache line, as a host's bitmap may start
// anywhere: short rows and long ones of both pixel sizes, and plain
// diagonals whose strip, placed at the rows' offset in a line, is as long as
// the stack holds and slides up by a whole band.
TEST_F(GradientPixels, EveryPlaceOfThePixelArrayInACacheLine) {
  const int long3 = qt::kStackColours3 - (qt::kBandRows - 1), long4 = qt::kStackColours4 - (qt::kBandRows - 1);
  std::vector<PixelCase> cases;
  for (size_t offset = 0; offset < 64; ++offset) {
    for (Geometry g : {
             Geometry{3, 1, 7, 5, 2, 4, 2, 6},         // rows of 5 pixels
             Geometry{4, 2, 8, 5, 2, 4, 3, 7},         // the same, 4-byte pixels
             Geometry{3, 1, 160, 4, 1, 3, 8, 157},     // rows of 150 pixels from matrix column 7
             Geometry{4, 3, 120, 4, 2, 4, 5, 110},     // rows of 106 4-byte pixels
         })
      cases.push_back({g, {kOrangeToBlue}, kBothBlends, kEveryDirection, offset, uint32_t(offset)});
    for (Geometry g : {Geometry{3, 0, long3, 2 * qt::kBandRows, 1, 2 * qt::kBandRows, 1, long3},
                       Geometry{4, 0, long4, 2 * qt::kBandRows, 1, 2 * qt::kBandRows, 1, long4}})
      cases.push_back({g, {kOrangeToBlue}, kPlainOnly, kDiagonal, offset, uint32_t(offset)});
  }
  ExpectLikeFormulas(cases);
}

TEST_F(GradientPixels, SeededRandomRequestsMatchTheFormulas) {
  std::mt19937 random(20261214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<PixelCase> cases;
  for (int round = 0; round < 600; ++round) {
    Geometry g{pick(3, 6), pick(0, 3), pick(1, 90), pick(1, 90), 0, 0, 0, 0};
    g.left = pick(1, g.width);
    g.right = pick(g.left, g.width);
    g.top = pick(1, g.height);
    g.bottom = pick(g.top, g.height);
    Colours c{pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255)};
    const unsigned direction = 1u << (pick(1, 3) - 1);
    cases.push_back({g, {c}, 1u << kBlends[round % 2], direction, size_t(pick(0, 63)), uint32_t(round)});
  }
  ExpectLikeFormulas(cases);
}

TEST_F(GradientPixels, KnownValues) {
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

TEST_F(GradientPixels, DitheredKnownValues) {
  // Four columns at the picture's top left, blue rising from 0 to 3 and red
  // falling from 3 to 0: steps 0, 3/4, 6/4 and 9/4 of the way, each rounded
  // by the matrix's first two rows (0 32 8 40, 48 16 56 24). The plain blend
  // gives blue 0 0 1 2 and red 3 3 2 1 in both rows.
  Bitmap bitmap({3, 0, 4, 2, 1, 2, 1, 4}, 1);
  Fill(RequestFor(bitmap, QUOREL_LEFT_TO_RIGHT, {3, 0, 0, 0, 0, 3}), qt::kDitheredBlend);
  const int blue[2][4] = {{0, 1, 1, 2}, {0, 1, 2, 2}}, red[2][4] = {{3, 2, 1, 1}, {3, 2, 2, 1}};
  for (int y = 1; y <= 2; ++y) {
    for (int x = 1; x <= 4; ++x) {
      EXPECT_EQ(bitmap.pixel(x, y)[0], blue[y - 1][x - 1]) << x << "," << y;
      EXPECT_EQ(bitmap.pixel(x, y)[1], 0) << x << "," << y;
      EXPECT_EQ(bitmap.pixel(x, y)[2], red[y - 1][x - 1]) << x << "," << y;
    }
  }
}

TEST_F(GradientPixels, LargeFillsMatchTooWhereTheyGoAroundTheCache) {
  // Above the size where stores stream past the cache; odd widths shift the
  // rows against 16-byte alignment.
  const int rows = int(qt::kStreamBytes / (3 * 2049)) + 2;
  std::vector<PixelCase> cases;
  for (int bpp : {3, 4}) cases.push_back({{bpp, 1, 2051, rows + 2, 2, rows + 1, 2, 2050}, {kOrangeToBlue}, kBothBlends,
                                          kEveryDirection, 0, 3});
  ExpectLikeFormulas(cases);
}

// Strips too long for the stack.
const int kHeapColours = qt::kStackColours3 + 100;

TEST_F(GradientPixels, ScratchMemoryIsReturnedAndItsFailureWritesNothing) {
  const Geometry g{3, 0, kHeapColours, 5, 1, 5, 1, kHeapColours};
  EachFill({{g, {kOrangeToBlue}, kPlainOnly, kDiagonal, 0, 2}, {g, {kOrangeToBlue}, kDitheredOnly, kDiagonal | kAcross, 0, 2}},
           [&](const PixelCase& c, Blend blend, int direction, const Colours& colours) {
             Bitmap bitmap(c.g, c.seed);
             Bitmap before = bitmap;
             const long failures = hooks->failures(PLAT_SCRATCH_ALLOC);
             hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
             Fill(RequestFor(bitmap, direction, colours), blend);
             EXPECT_EQ(bitmap.bytes, before.bytes);
             EXPECT_EQ(hooks->failures(PLAT_SCRATCH_ALLOC), failures + 1);
             ExpectLikeReference(bitmap, direction, colours, blend);
             EXPECT_EQ(hooks->live(PLAT_SCRATCH_ALLOC), 0);
           });
}

// Rows narrower than a cache line in a fill large enough to stream: a
// column of pixels whose rows end in a byte of padding, so that a store
// past a row's end lands on a byte the fill must keep.
TEST_F(GradientPixels, StreamedFillsOfRowsNarrowerThanALineWriteOnlyTheirRectangle) {
  const int rows = int(qt::kStreamBytes / 3) + 4096;
  ExpectLikeFormulas({{{3, 1, 1, rows, 1, rows, 1, 1}, {kOrangeToBlue}, kBothBlends, kEveryDirection, 0, 11}});
}

TEST_F(GradientPixels, StreamedLeftToRightFillsWithOrWithoutItsStrip) {
  // Large enough to stream: its rows are copied from a strip of scratch
  // memory, or, where none is to be had, from its own bottom row.
  const int rows = int(qt::kStreamBytes / (3 * 2048)) + 35;
  for (bool scratch : {true, false}) {
    SCOPED_TRACE(scratch ? "with scratch memory" : "without scratch memory");
    Bitmap bitmap({3, 0, 2048, rows, 1, rows, 1, 2048}, 5);
    if (!scratch) hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
    ExpectLikeReference(bitmap, QUOREL_LEFT_TO_RIGHT, kOrangeToBlue);
    EXPECT_EQ(hooks->failures(PLAT_SCRATCH_ALLOC), scratch ? 0 : 1);
    EXPECT_EQ(hooks->live(PLAT_SCRATCH_ALLOC), 0);
    hooks->fail_at(PLAT_SCRATCH_ALLOC, 0);
  }
}

TEST_F(GradientPixels, ShortDiagonalStripsTakeNoScratchMemory) {
  // The strip of the widest of these is the longest kept on the stack, of
  // 3- and 4-byte colours, and so are a full band's of the widest rows a
  // band of whose strips fits there.
  const int w3 = qt::kStackColours3, w4 = qt::kStackColours4, band = qt::kBandRows;
  ExpectWithoutScratchMemory({{{3, 0, 5, 5, 1, 5, 1, 5}, {kOrangeToBlue}, kPlainOnly, kDiagonal, 0, 4},
                                {{3, 0, w3, 1, 1, 1, 1, w3}, {kOrangeToBlue}, kPlainOnly, kDiagonal, 0, 4},
                                {{4, 0, w4, 1, 1, 1, 1, w4}, {kOrangeToBlue}, kPlainOnly, kDiagonal, 0, 4},
                                {{3, 1, w3 - band + 1, band + 6, 1, band + 6, 1, w3 - band + 1}, {kOrangeToBlue},
                                 kPlainOnly, kDiagonal, 0, 4},
                                {{4, 1, w4 - band + 1, band + 6, 1, band + 6, 1, w4 - band + 1}, {kOrangeToBlue},
                                 kPlainOnly, kDiagonal, 0, 4}});
}

TEST_F(GradientPixels, DitheredFillsOf64SquaredTakeNoScratchMemory) {
  // Their strips fit on the stack, in every direction.
  ExpectWithoutScratchMemory({{{3, 0, 64, 64, 1, 64, 1, 64}, {kOrangeToBlue}, kDitheredOnly, kEveryDirection, 0, 4},
                                {{4, 0, 64, 64, 1, 64, 1, 64}, {kOrangeToBlue}, kDitheredOnly, kEveryDirection, 0, 4}});
}

// Rows of every width up to a few vectors, and around the sizes where the
// way a row is written changes: vectors of 16, 32 and 64 bytes, the set's
// own limits, the short dithered rows, the stack strip's limit, a run of
// stores, a long copy; in one row, two and five.
TEST_F(GradientPixels, EveryNarrowWidthAndEveryPathSwitchMatchesTheFormulas) {
  std::vector<int> widths;
  for (int w = 1; w <= 48; ++w) widths.push_back(w);
  for (int w : {63, 64, 65, 80, 95, 96, 97, 107, 128, 150, 170, 171, 511, 512, 513}) widths.push_back(w);
  const RowLimits& set = *hooks->row_writer_limits();
  for (size_t bytes : {set.whole, set.held3, set.held4, set.masked, set.library, size_t(qt::kShortRowBytes)}) {
    if (bytes == 0) continue;
    for (int bpp : {3, 4})
      for (int w = int(bytes) / bpp - 1; w <= int(bytes) / bpp + 1; ++w) widths.push_back(w);
  }
  for (int w : {qt::kStackColours3, qt::kStackColours4})
    for (int d = -1; d <= 2; ++d) widths.push_back(w + d);
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  std::vector<PixelCase> cases;
  for (int bpp : {3, 4})
    for (int width : widths)
      for (int height : {1, 2, 5})
        // One pixel of margin on every side, so a store past either end shows.
        cases.push_back({{bpp, 1, width + 2, height + 2, 2, height + 1, 2, width + 1},
                         {(width + height) % 2 ? kCloseColours : kOrangeToBlue},
                         kBothBlends,
                         kEveryDirection,
                         0,
                         uint32_t(width * 7 + height)});
  ExpectLikeFormulas(cases);
}

// A host may paint one picture as several rectangles: where the blend's
// steps do not change with the split, the pieces equal the whole.
TEST_F(GradientPixels, DitheredRectanglesTileWithoutSeams) {
  struct Split {
    int direction;
    Geometry whole, first, second;
  };
  const Split splits[] = {
      // Top to bottom, split into a left and a right part.
      {QUOREL_TOP_TO_BOTTOM, {0, 1, 40, 30, 2, 28, 3, 37}, {0, 1, 40, 30, 2, 28, 3, 13}, {0, 1, 40, 30, 2, 28, 14, 37}},
      // Left to right, split into a top and a bottom part.
      {QUOREL_LEFT_TO_RIGHT, {0, 1, 40, 30, 2, 28, 3, 37}, {0, 1, 40, 30, 2, 9, 3, 37}, {0, 1, 40, 30, 10, 28, 3, 37}},
  };
  for (int bpp : {3, 4}) {
    for (Split split : splits) {
      SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", direction " << split.direction);
      split.whole.bpp = split.first.bpp = split.second.bpp = bpp;
      Bitmap whole(split.whole, 8), pieces(split.whole, 8);
      Fill(RequestFor(whole, split.direction, kOrangeToBlue), qt::kDitheredBlend);
      pieces.g = split.first;
      Fill(RequestFor(pieces, split.direction, kOrangeToBlue), qt::kDitheredBlend);
      pieces.g = split.second;
      Fill(RequestFor(pieces, split.direction, kOrangeToBlue), qt::kDitheredBlend);
      EXPECT_TRUE(whole.bytes == pieces.bytes);
      EXPECT_FALSE(whole.bytes == Bitmap(split.whole, 8).bytes);
    }
  }
}

// Where every step's d * t is a multiple of n, the blend falls on whole
// values: no threshold moves it, and the dithered fill is the plain one.
TEST_F(GradientPixels, DitheredEqualsPlainWhereTheBlendFallsOnWholeValues) {
  // n = H, W or W + H: 5, 17, 15; each d a multiple of n, rising and falling.
  EachFill({{{3, 1, 9, 8, 2, 6, 2, 9}, {{0, 255, 85, 255, 0, 170}}, kPlainOnly, kDown, 0, 6},
            {{4, 0, 20, 12, 3, 12, 2, 18}, {{0, 200, 7, 255, 30, 7}}, kPlainOnly, kAcross, 0, 6},
            {{3, 2, 11, 9, 2, 8, 3, 10}, {{255, 10, 30, 0, 250, 75}}, kPlainOnly, kDiagonal, 0, 6}},
           [&](const PixelCase& c, Blend, int direction, const Colours& colours) {
             Bitmap plain(c.g, c.seed), dithered(c.g, c.seed);
             ExpectLikeReference(plain, direction, colours, qt::kPlainBlend);
             Fill(RequestFor(dithered, direction, colours), qt::kDitheredBlend);
             EXPECT_TRUE(plain.bytes == dithered.bytes);
           });
}

// Ramps past step 131,587, where 128 |d| t of a channel from 0 to 255
// outgrows 32 bits: a column down, its diagonal and a row across, rising
// and falling. The ramps of a column and of its diagonal start afresh
// every few rows, far along.
TEST_F(GradientPixels, RampsOfMoreThan131587StepsMatchTheFormulas) {
  const std::vector<Colours> colours = {{0, 0, 0, 255, 255, 255}, {255, 255, 255, 0, 0, 0}};
  ExpectLikeFormulas({{{3, 0, 1, 140000, 1, 140000, 1, 1}, colours, kBothBlends, kDown | kDiagonal, 0, 12},
                      {{3, 0, 140000, 1, 1, 1, 1, 140000}, colours, kBothBlends, kAcross | kDiagonal, 0, 12}});
}

// Diagonals of several bands, each band's colours made after the last
// band's slid up: rows short enough to be copied a strip at a time, and
// longer ones; the dithered fill's bands of 64 rows or as tall as the
// rectangle is wide, whose rows come to multiples of 4 and of 8, whole
// vectors of colours, and others.
TEST_F(GradientPixels, DiagonalsOfSeveralBandsMatchTheFormulas) {
  std::vector<PixelCase> cases;
  for (Geometry g : {
           Geometry{3, 1, 42, 402, 2, 401, 2, 41},    // 120-byte rows: 6 bands of 64 rows, and 16
           Geometry{4, 0, 64, 300, 1, 300, 1, 64},    // 256-byte rows: 4 bands of 64 rows, and 44
           Geometry{3, 2, 82, 342, 2, 341, 2, 81},    // 240-byte rows: 4 bands of 80 rows, and 20
           Geometry{3, 0, 100, 164, 1, 164, 1, 100},  // long rows: a band of 100 rows, and 64
           Geometry{4, 1, 74, 218, 2, 217, 2, 73},    // long rows: 3 bands of 72 rows
       })
    cases.push_back({g, {kOrangeToBlue, kCloseColours}, kBothBlends, kDiagonal, 0, uint32_t(g.width)});
  ExpectLikeFormulas(cases);
}

// Ramps of 256 steps with d of 1 or 3 (falling, too), whose remainders,
// 128 d t mod 256, wrap exactly onto n every other step: some lanes of a
// run start on such a wrap.
TEST_F(GradientPixels, RemaindersThatReachTheirDivisorExactlyWrap) {
  const std::vector<Colours> colours = {{0, 0, 0, 0, 0, 1}, {255, 3, 0, 254, 0, 1}};
  ExpectLikeFormulas({{{3, 0, 300, 10, 1, 10, 7, 262}, colours, kBothBlends, kAcross, 0, 13},
                      {{4, 1, 300, 3, 1, 3, 7, 262}, colours, kBothBlends, kAcross, 0, 13},
                      {{3, 0, 10, 300, 7, 262, 1, 10}, colours, kBothBlends, kDown, 0, 13},
                      {{3, 0, 210, 60, 1, 56, 7, 206}, colours, kBothBlends, kDiagonal, 0, 13}});
}

// Every pixel size, 3, 4, 5 and 8 bytes, at every kind of row, in one band
// and in several. Small enough for the test command to run it under
// memcheck at each set of row writers, where reading back a byte that a
// fill wrote from memory nothing had defined is an error.
TEST_F(GradientPixels, EveryPixelSizeAtEveryKindOfRow) {
  struct Shape {
    int width, height;
  };
  const Shape shapes[] = {
      {1, 3},                     // a pixel across
      {2, 9},                     // narrower than a word
      {7, 1},                     // 8k + 7 pixels, whose strips end part way into a word
      {7, 10},                    // the same, and more than 8 rows
      {23, 9},                    // 8k + 7, written whole
      {64, 12},                   // 256 bytes of 4-byte pixels, the longest written whole
      {qt::kShortRowBytes / 3, 3},  // the longest short rows of 3-byte pixels
      {95, 9},                    // 8k + 7, long rows
      {40, 700},                  // short rows, diagonal bands of 64 rows, runs of row colours
      {100, 164},                 // long rows, dithered diagonal bands as tall as the rows are wide
      {kHeapColours, 3},          // strips on the heap
  };
  std::vector<PixelCase> cases;
  for (int bpp : {3, 4, 5, 8})
    for (const Shape& s : shapes)
      for (int direction : kDirections)
        // A pixel of margin on every side but the right, where the rows end
        // at their padding.
        cases.push_back({{bpp, 1, s.width + 1, s.height + 2, 2, s.height + 1, 2, s.width + 1},
                         {(s.width + direction) % 2 ? kCloseColours : kOrangeToBlue},
                         kBothBlends,
                         1u << (direction - 1),
                         0,
                         uint32_t(s.width + s.height)});
  ExpectLikeFormulas(cases);
}

// Pixels of 4 and more bytes: the dithered fill writes their first three
// bytes only, in every direction and at every kind of row.
TEST_F(GradientPixels, DitheredFillsKeepEveryByteAfterTheThird) {
  std::vector<PixelCase> cases;
  for (int bpp : {4, 5})
    for (int width : {1, 2, 5, 9, 64, 65, 300})
      cases.push_back({{bpp, 2, width + 1, 11, 1, 10, 2, width + 1}, {kOrangeToBlue}, kDitheredOnly, kEveryDirection,
                       0, uint32_t(width)});
  EachFill(cases, [&](const PixelCase& c, Blend blend, int direction, const Colours& colours) {
    Bitmap bitmap(c.g, c.seed);
    const Bitmap before = bitmap;
    Fill(RequestFor(bitmap, direction, colours), blend);
    size_t changed = 0;
    for (int y = 1; y <= c.g.height; ++y) {
      for (int x = 1; x <= c.g.width; ++x) {
        const size_t at = size_t(bitmap.pixel(x, y) - bitmap.bytes.data());
        for (int b = 0; b < c.g.bpp; ++b) {
          const bool colour = b < 3 && y <= c.g.bottom && x >= c.g.left;
          if (!colour) {
            ASSERT_EQ(bitmap.bytes[at + b], before.bytes[at + b]) << x << "," << y << " byte " << b;
          }
          changed += bitmap.bytes[at + b] != before.bytes[at + b];
        }
      }
    }
    EXPECT_GT(changed, 0u);
  });
}

// What the gradient fuzzer steers the fill by, in one process: each set of
// row writers the processor runs, and a streaming threshold low enough for
// a small fill to stream.
class FillHooks : public qt::GradientTest {
 protected:
  // The library stays loaded for the tests that follow.
  void TearDown() override {
    hooks->use_row_writers(-1);
    hooks->set_stream_threshold(qt::kStreamBytes);
    qt::GradientTest::TearDown();
  }
};

// Whether this processor runs a set of row writers, as it says itself.
bool ProcessorRuns([[maybe_unused]] std::string_view set) {
#if defined(__x86_64__) || defined(__i386__)
  if (set == "sse2") return __builtin_cpu_supports("sse2");
  if (set == "avx2") return __builtin_cpu_supports("avx2");
  if (set == "avx512") {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }
#endif
  return true;  // the plain set; NEON, which every AArch64 processor has
}

TEST_F(FillHooks, EachSetTheProcessorRunsCanBeChosenForTheFillsThatFollow) {
  int runs = 0;
  while (runs < int(std::size(kRowWriters)) && ProcessorRuns(kRowWriters[runs])) ++runs;
  const int sets = hooks->row_writer_sets();
  ASSERT_EQ(sets, runs) << "the sets of this build that the processor runs";
  // The set chosen at load: the best, unless QUOREL_TEST_SIMD caps it.
  const std::string_view atLoad = hooks->row_writers();
  if (std::getenv("QUOREL_TEST_SIMD") == nullptr) {
    EXPECT_EQ(atLoad, kRowWriters[sets - 1]);
  }
  for (int set = 0; set < sets; ++set) {
    ASSERT_TRUE(hooks->use_row_writers(set));
    EXPECT_EQ(std::string_view(hooks->row_writers()), kRowWriters[set]);
    Bitmap bitmap({3, 1, 37, 9, 2, 8, 1, 35}, 4);
    ExpectLikeReference(bitmap, QUOREL_DIAGONAL, kOrangeToBlue, qt::kDitheredBlend);
  }
  EXPECT_FALSE(hooks->use_row_writers(sets));
  EXPECT_FALSE(hooks->use_row_writers(-2));
  EXPECT_EQ(std::string_view(hooks->row_writers()), kRowWriters[sets - 1]);
  ASSERT_TRUE(hooks->use_row_writers(0));
  EXPECT_EQ(std::string_view(hooks->row_writers()), kRowWriters[0]);
  ASSERT_TRUE(hooks->use_row_writers(-1));
  EXPECT_EQ(std::string_view(hooks->row_writers()), atLoad);
}

TEST_F(FillHooks, ALoweredStreamingThresholdStreamsASmallFill) {
  // A streamed left to right takes its strip, too long for the stack, from
  // scratch memory; one that does not stream needs none.
  const size_t own = hooks->stream_threshold();
  EXPECT_EQ(own, qt::kStreamBytes);
  for (size_t threshold : {own, size_t{0}}) {
    SCOPED_TRACE(testing::Message() << "streaming above " << threshold << " bytes");
    hooks->set_stream_threshold(threshold);
    Bitmap bitmap({3, 0, kHeapColours, 2, 1, 2, 1, kHeapColours}, 6);
    const long failures = hooks->failures(PLAT_SCRATCH_ALLOC);
    hooks->fail_at(PLAT_SCRATCH_ALLOC, 1);
    ExpectLikeReference(bitmap, QUOREL_LEFT_TO_RIGHT, kOrangeToBlue);
    hooks->fail_at(PLAT_SCRATCH_ALLOC, 0);
    EXPECT_EQ(hooks->failures(PLAT_SCRATCH_ALLOC) - failures, threshold == 0 ? 1 : 0);
  }
}

// Over the 64 entries of the matrix, one step's dithered values average the
// exact blend x = start + d t / n to within 1/128: their sum is
// 64 floor(x) + round(64 frac(x)), halves rounded up. A property of the
// formula, and so of the reference: no fill holds an 8x8 block of one step.
TEST(DitherFormula, TheMatrixAveragesTheExactBlend) {
  std::mt19937_64 random(20261218);
  for (int round = 0; round < 3000; ++round) {
    const int start = int(random() % 256), end = int(random() % 256);
    const int64_t n = round % 3 == 0 ? int64_t(random() % 16) + 1 : int64_t(random() % (uint64_t{1} << 32)) + 1;
    const int64_t t = round % 7 == 0 ? 0 : int64_t(random() % uint64_t(n));
    int64_t sum = 0;
    int lowest = 255, highest = 0;
    for (int y = 1; y <= 8; ++y) {
      for (int x = 1; x <= 8; ++x) {
        const int value = qt::DitheredChannel(start, end, {t, n}, x, y);
        sum += value;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
      }
    }
    SCOPED_TRACE(testing::Message() << start << " -> " << end << ", step " << t << " of " << n);
    const int64_t exact = start * n + (end - start) * t;  // x * n
    const int64_t whole = qt::FloorDivide(exact, n), rest = exact - whole * n;
    EXPECT_EQ(sum, 64 * whole + qt::FloorDivide(128 * rest + n, 2 * n));
    EXPECT_LE(2 * std::abs(n * sum - 64 * exact), n);
    EXPECT_GE(lowest, std::min(start, end));
    EXPECT_LE(highest, std::max(start, end));
    if (t == 0) {
      EXPECT_EQ(sum, 64 * start);
    }
  }
}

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
TEST_F(GradientPixels, DispatchAndTheRoutineFillAtEveryStackOffset) {
  const auto dispatch = reinterpret_cast<uintptr_t>(library().symbol("DispatchAPI"));
  // Rows long enough for every vector width and strips of ramp colours;
  // pixels wider than the vector sets take.
  const Geometry geometries[] = {{3, 1, 133, 72, 2, 71, 2, 132}, {4, 3, 79, 11, 2, 10, 2, 78}, {5, 1, 22, 8, 2, 7, 2, 21}};
  for (qt::Blend blend : kBlends) {
    const uintptr_t routine = routines[blend];
    for (uint32_t offset : {0u, 4u, 8u, 12u}) {
      for (const Geometry& g : geometries) {
        for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
          for (bool direct : {false, true}) {
            SCOPED_TRACE(testing::Message() << qt::BlendName(blend) << ", offset " << offset << ", bpp " << g.bpp
                                            << ", direction " << direction
                                            << (direct ? ", the routine" : ", DispatchAPI"));
            Bitmap bitmap(g, offset + direction);
            const GradientRequest request = RequestFor(bitmap, direction, kOrangeToBlue);
            Bitmap expected = bitmap;
            qt::ReferenceBlend(expected.bytes.data(), request, blend);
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
}
#endif

}  // namespace
