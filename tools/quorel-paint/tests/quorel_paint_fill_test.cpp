// quorel-paint fill, run as a user runs it. What it writes is decoded -- the
// BMP by reading its header and pixel array here, the PNG with the image
// decoder -- and compared pixel by pixel with the formulas of the plain and
// the dithered blend (blend_oracle.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "blend_oracle.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---- running the tool

struct ToolRun {
  int status;
  std::string stderrText;
};

ToolRun runTool(const std::vector<std::string>& args) {
  std::string tool = QUOREL_PAINT_PATH;
  std::vector<char*> argv{tool.data()};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot run " + tool + ": " + std::strerror(spawned));
  }
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

// ---- pictures

using Rgba = std::array<int, 4>;

struct Rgb {
  int red, green, blue;
};

// Top-down rows, `channels` bytes a pixel (red, green, blue, alpha), no padding.
struct Picture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> data;
  Rgba at(int x, int y) const {
    const uint8_t* p = &data[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
    return {p[0], p[1], p[2], channels == 4 ? p[3] : 255};
  }
};

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  require(in.good(), "cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const fs::path& path) {
  auto bytes = readFile(path);
  return {bytes.begin(), bytes.end()};
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + size_t(i)];
  return value;
}

// A BMP as quorel-paint writes it: the 54-byte header of an uncompressed
// bottom-up 24- or 32-bit picture, then exactly the library's bitmap, every
// row padded with zeros to a multiple of 4 bytes.
Picture readBmp(const fs::path& path, std::vector<uint8_t>* pixelArray = nullptr) {
  auto b = readFile(path);
  require(b.size() >= 54 && b[0] == 'B' && b[1] == 'M', path.string() + " has no BMP header");
  require(le(b, 2, 4) == b.size(), "file size field");
  require(le(b, 10, 4) == 54 && le(b, 14, 4) == 40, "pixel offset and info header size");
  int width = int(le(b, 18, 4)), height = int(int32_t(le(b, 22, 4)));
  require(width > 0 && height > 0, "a positive height: bottom-up rows");
  require(le(b, 26, 2) == 1 && le(b, 30, 4) == 0, "one plane, uncompressed");
  int bits = int(le(b, 28, 2));
  require(bits == 24 || bits == 32, "24 or 32 bits");
  size_t bpp = size_t(bits) / 8, stride = (bpp * size_t(width) + 3) / 4 * 4;
  require(le(b, 34, 4) == stride * size_t(height) && b.size() == 54 + stride * size_t(height), "pixel array size");

  Picture p{width, height, int(bpp), std::vector<uint8_t>(size_t(width) * size_t(height) * bpp)};
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &b[54 + size_t(height - 1 - y) * stride];
    for (size_t i = 0; i < size_t(width) * bpp; i += bpp) {
      uint8_t* out = &p.data[size_t(y) * size_t(width) * bpp + i];
      out[0] = row[i + 2];
      out[1] = row[i + 1];
      out[2] = row[i + 0];
      if (bpp == 4) out[3] = row[i + 3];
    }
    for (size_t i = size_t(width) * bpp; i < stride; ++i) require(row[i] == 0, "padding bytes are 0");
  }
  if (pixelArray != nullptr) pixelArray->assign(b.begin() + 54, b.end());
  return p;
}

Picture readPng(const fs::path& path) {
  auto b = readFile(path);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  require(b.size() > 8 && std::memcmp(b.data(), kSignature, 8) == 0, path.string() + " is not a PNG");
  int w = 0, h = 0, n = 0;
  uint8_t* pixels = stbi_load_from_memory(b.data(), int(b.size()), &w, &h, &n, 0);
  require(pixels != nullptr, path.string() + " does not decode");
  Picture p{w, h, n, std::vector<uint8_t>(pixels, pixels + size_t(w) * size_t(h) * size_t(n))};
  stbi_image_free(pixels);
  return p;
}

std::string show(const Rgba& c) {
  std::ostringstream out;
  out << "(" << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << ")";
  return out.str();
}

testing::AssertionResult matches(const Picture& p, int width, int height, int channels,
                                 const std::function<Rgba(int x, int y)>& expected) {
  if (p.width != width || p.height != height || p.channels != channels) {
    return testing::AssertionFailure() << "picture is " << p.width << "x" << p.height << " with " << p.channels
                                       << " channels, expected " << width << "x" << height << " with " << channels;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (p.at(x, y) != expected(x, y)) {
        return testing::AssertionFailure()
               << "pixel " << x << "," << y << " is " << show(p.at(x, y)) << ", expected " << show(expected(x, y));
      }
    }
  }
  return testing::AssertionSuccess();
}

// ---- the blend

enum Direction { kVertical, kHorizontal, kDiagonal };
const char* const kDirectionNames[] = {"vertical", "horizontal", "diagonal"};
const int kDirectionCodes[] = {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL};

// The colour at (x, y) of a width x height rectangle, counted from its top left.
Rgba gradientAt(Direction direction, Rgb from, Rgb to, int x, int y, int width, int height, int alpha = 255) {
  const qt::BlendStep step = qt::BlendStepAt(kDirectionCodes[direction], x, y, width, height);
  return {qt::BlendChannel(from.red, to.red, step), qt::BlendChannel(from.green, to.green, step),
          qt::BlendChannel(from.blue, to.blue, step), alpha};
}

// The same pixel of the dithered blend, the rectangle's top left at picture
// column `left` and row `top` (from 0): the matrix lies on the picture, not
// on the rectangle, and the library counts from 1.
Rgba ditheredAt(Direction direction, Rgb from, Rgb to, int x, int y, int width, int height, int left, int top,
                int alpha = 255) {
  const qt::BlendStep step = qt::BlendStepAt(kDirectionCodes[direction], x, y, width, height);
  const int64_t column = left + x + 1, row = top + y + 1;
  return {qt::DitheredChannel(from.red, to.red, step, column, row),
          qt::DitheredChannel(from.green, to.green, step, column, row),
          qt::DitheredChannel(from.blue, to.blue, step, column, row), alpha};
}

// Each channel moves its own way: red falls, green and blue rise by different amounts.
constexpr Rgb kFrom{0xff, 0x80, 0x10}, kTo{0x10, 0x90, 0xf0};
const char* const kFromText = "#ff8010";
const char* const kToText = "#1090F0";  // either case of hex digits

// ---- a scratch directory for each test

class PaintFill : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "quorel-paint-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir;
};

TEST_F(PaintFill, FourRowsFromBlackToRedHaveTheKnownValues) {
  for (std::string name : {"red.bmp", "red.png"}) {
    ToolRun run =
        runTool({"fill", "--size", "1x4", "--from", "#000000", "--to", "#ff0000", "--out", (dir / name).string()});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, "");
  }
  // Bottom row first, one 3-byte pixel and one byte of padding a row.
  std::vector<uint8_t> pixelArray;
  readBmp(dir / "red.bmp", &pixelArray);
  EXPECT_EQ(pixelArray, (std::vector<uint8_t>{0, 0, 191, 0, 0, 0, 127, 0, 0, 0, 63, 0, 0, 0, 0, 0}));
  const int reds[] = {0, 63, 127, 191};
  EXPECT_TRUE(matches(readPng(dir / "red.png"), 1, 4, 3, [&](int, int y) { return Rgba{reds[y], 0, 0, 255}; }));
}

// Every direction at both depths, plain and with --dither, written as BMP and
// as PNG: each file holds the blend in every pixel (the 4th byte opaque), the
// two agree, and nothing else is left in the directory.
class Directions : public PaintFill, public testing::WithParamInterface<std::tuple<Direction, int, qt::Blend>> {};

TEST_P(Directions, BmpAndPngHoldTheBlend) {
  auto [direction, bits, blend] = GetParam();
  // 19 pixels of 3 bytes need 3 bytes of row padding; both sides are longer
  // than the 8x8 dither matrix, so that it repeats across and down.
  const int width = 19, height = 11;
  for (std::string name : {"out.bmp", "out.png"}) {
    std::vector<std::string> args{"fill", "--size", "19x11", "--direction", kDirectionNames[direction],
                                  "--from", kFromText, "--to", kToText, "--bits", std::to_string(bits),
                                  "--out", (dir / name).string()};
    if (blend == qt::kDitheredBlend) args.push_back("--dither");
    ToolRun run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.stderrText;
  }
  Picture bmp = readBmp(dir / "out.bmp"), png = readPng(dir / "out.png");
  auto expected = [&](int x, int y) {
    return blend == qt::kPlainBlend ? gradientAt(direction, kFrom, kTo, x, y, width, height)
                                    : ditheredAt(direction, kFrom, kTo, x, y, width, height, 0, 0);
  };
  EXPECT_TRUE(matches(bmp, width, height, bits / 8, expected));
  EXPECT_TRUE(matches(png, width, height, bits / 8, expected));
  EXPECT_EQ(bmp.data, png.data);
  EXPECT_EQ(names(), (std::vector<std::string>{"out.bmp", "out.png"}));
}

INSTANTIATE_TEST_SUITE_P(All, Directions,
                         testing::Combine(testing::Values(kVertical, kHorizontal, kDiagonal), testing::Values(24, 32),
                                          testing::Values(qt::kPlainBlend, qt::kDitheredBlend)),
                         [](const auto& info) {
                           return std::string(kDirectionNames[std::get<0>(info.param)]) +
                                  std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) == qt::kDitheredBlend ? "Dithered" : "");
                         });

// Painting part of an existing image: outside the rectangle every pixel
// stays as it was; inside it holds the blend over the rectangle alone, the
// dithered one with the matrix at picture coordinates (the rectangle's top
// left is at column 2, row 1: no multiple of 8). The 4th byte comes from the
// image's alpha, or is opaque when it has none.
struct InputCase {
  const char* name;
  const char* input;  // file name; its extension picks the format
  int inputChannels;
  std::optional<int> bits;
  const char* output;
  int outputChannels;
  qt::Blend blend = qt::kPlainBlend;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class InputImages : public PaintFill, public testing::WithParamInterface<InputCase> {};

TEST_P(InputImages, OnlyTheRectangleChanges) {
  const InputCase& c = GetParam();
  const int width = 9, height = 6;
  auto original = [&](int x, int y) {
    return Rgba{20 * x + 7, 30 * y + 3, (x * y * 13) & 255, c.inputChannels == 4 ? 100 + 10 * x + y : 255};
  };
  std::vector<uint8_t> pattern;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgba p = original(x, y);
      for (int i = 0; i < c.inputChannels; ++i) pattern.push_back(uint8_t(p[size_t(i)]));
    }
  }
  fs::path in = dir / c.input, out = dir / c.output;
  bool png = in.extension() == ".png";
  ASSERT_NE(png ? stbi_write_png(in.c_str(), width, height, c.inputChannels, pattern.data(), width * c.inputChannels)
                : stbi_write_bmp(in.c_str(), width, height, c.inputChannels, pattern.data()),
            0);

  std::vector<std::string> args{"fill",   "--in",    in.string(), "--rect", "2,1,6,4", "--direction", "diagonal",
                                "--from", kFromText, "--to",      kToText,  "--out",   out.string()};
  if (c.bits) args.insert(args.end(), {"--bits", std::to_string(*c.bits)});
  if (c.blend == qt::kDitheredBlend) args.push_back("--dither");
  ToolRun run = runTool(args);
  ASSERT_EQ(run.status, 0) << run.stderrText;

  auto expected = [&](int x, int y) {
    Rgba kept = original(x, y);
    if (c.outputChannels == 3) kept[3] = 255;
    if (x < 2 || x > 6 || y < 1 || y > 4) return kept;
    return c.blend == qt::kPlainBlend ? gradientAt(kDiagonal, kFrom, kTo, x - 2, y - 1, 5, 4, kept[3])
                                      : ditheredAt(kDiagonal, kFrom, kTo, x - 2, y - 1, 5, 4, 2, 1, kept[3]);
  };
  Picture result = out.extension() == ".png" ? readPng(out) : readBmp(out);
  EXPECT_TRUE(matches(result, width, height, c.outputChannels, expected));
}

INSTANTIATE_TEST_SUITE_P(All, InputImages,
                         testing::Values(InputCase{"PngAlphaKept", "in.png", 4, std::nullopt, "out.png", 4},
                                         InputCase{"BmpMadeOpaqueAt32Bits", "in.bmp", 3, 32, "out.png", 4},
                                         InputCase{"PngWithoutAlphaTo24BitBmp", "in.png", 3, std::nullopt, "out.bmp",
                                                   3},
                                         InputCase{"PngAlphaDroppedAt24Bits", "in.png", 4, 24, "out.bmp", 3},
                                         InputCase{"SameFileInAndOut", "same.png", 3, std::nullopt, "same.png", 3},
                                         InputCase{"DitheredPngAlphaKept", "in.png", 4, std::nullopt, "out.png", 4,
                                                   qt::kDitheredBlend},
                                         InputCase{"DitheredBmpTo24BitBmp", "in.bmp", 3, std::nullopt, "out.bmp", 3,
                                                   qt::kDitheredBlend}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- refusals: exit status 2, one line on stderr that names the trouble,
// and the directory exactly as it was: no output, no temporary file.

struct BadCase {
  const char* name;
  // Changes to the good command line: a value replaces the option's, an
  // empty one removes the option, or adds it as a flag when the good line
  // lacks it. IN/ and OUT/ start paths in the directories of inputs and
  // outputs.
  std::vector<std::pair<std::string, std::string>> changes;
  const char* says;  // part of the message
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadInputs : public PaintFill, public testing::WithParamInterface<BadCase> {
 protected:
  void SetUp() override {
    PaintFill::SetUp();
    fs::create_directories(dir / "in" / "folder.png");
    fs::create_directories(dir / "out");
    uint8_t pixels[2 * 2 * 3] = {};
    ASSERT_NE(stbi_write_png((dir / "in" / "good.png").c_str(), 2, 2, 3, pixels, 6), 0);
    std::string good = readText(dir / "in" / "good.png");
    writeFile(dir / "in" / "truncated.png", good.substr(0, good.size() / 2));
    writeFile(dir / "in" / "corrupt.png", good.substr(0, 16) + std::string(64, '\x5a'));
    // The signature and the header chunk, then an image data chunk of 2 GiB:
    // the decoder refuses it without giving a reason.
    writeFile(dir / "in" / "no-reason.png", good.substr(0, 33) + std::string("\x80\0\0\0IDAT", 8));
    writeFile(dir / "in" / "notes.txt", "not a picture\n");
  }

  std::string expand(std::string value) const {
    for (auto [prefix, path] : {std::pair{"IN/", dir / "in"}, std::pair{"OUT/", dir / "out"}}) {
      if (value.starts_with(prefix)) value = (path / value.substr(std::strlen(prefix))).string();
    }
    return value;
  }

  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      files[entry.path().string()] = entry.is_directory() ? "<directory>" : readText(entry.path());
    }
    return files;
  }
};

TEST_P(BadInputs, RefusedWithOneMessageAndNoFile) {
  std::vector<std::pair<std::string, std::string>> options{
      {"--size", "8x4"}, {"--from", "#000000"}, {"--to", "#ffffff"}, {"--out", "OUT/out.png"}};
  for (const auto& [option, value] : GetParam().changes) {
    auto same = std::ranges::find(options, option, &std::pair<std::string, std::string>::first);
    if (same == options.end()) {
      options.emplace_back(option, value);
    } else if (value.empty()) {
      options.erase(same);
    } else {
      same->second = value;
    }
  }
  std::vector<std::string> args{"fill"};
  for (const auto& [option, value] : options) {
    args.push_back(option);
    if (!value.empty()) args.push_back(expand(value));
  }

  auto before = snapshot();
  ToolRun run = runTool(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.stderrText.starts_with("quorel-paint: ")) << run.stderrText;
  EXPECT_EQ(std::ranges::count(run.stderrText, '\n'), 1) << run.stderrText;
  EXPECT_TRUE(run.stderrText.back() == '\n');
  EXPECT_NE(run.stderrText.find(GetParam().says), std::string::npos) << run.stderrText;
  EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    All, BadInputs,
    testing::Values(BadCase{"UnknownDirection", {{"--direction", "sideways"}}, "unknown direction \"sideways\""},
                    BadCase{"ColourWithoutHash", {{"--from", "ff0000"}}, "bad colour \"ff0000\""},
                    BadCase{"ColourWithANonHexDigit", {{"--to", "#ff00fg"}}, "bad colour \"#ff00fg\""},
                    BadCase{"ShortColour", {{"--background", "#fff"}}, "bad colour \"#fff\""},
                    BadCase{"SizeWithoutHeight", {{"--size", "800"}}, "bad size \"800\""},
                    BadCase{"SizeOfNothing", {{"--size", "0x4"}}, "bad size 0x4"},
                    BadCase{"SignedSize", {{"--size", "8x-4"}}, "bad size \"8x-4\""},
                    BadCase{"SizeTooLarge", {{"--size", "20000x2"}}, "too large"},
                    BadCase{"RectPastTheRightEdge", {{"--rect", "0,0,8,3"}}, "reaches outside the 8x4 picture"},
                    BadCase{"RectPastTheBottom", {{"--rect", "0,0,7,4"}}, "reaches outside"},
                    BadCase{"RectInsideOut", {{"--rect", "5,0,4,3"}}, "inside out"},
                    BadCase{"RectOfThreeNumbers", {{"--rect", "0,0,7"}}, "bad rectangle"},
                    BadCase{"Bits16", {{"--bits", "16"}}, "bad --bits \"16\""},
                    BadCase{"NoCanvas", {{"--size", ""}}, "either --size or --in"},
                    BadCase{"TwoCanvases", {{"--in", "IN/good.png"}}, "either --size or --in"},
                    BadCase{"BackgroundWithIn",
                            {{"--size", ""}, {"--in", "IN/good.png"}, {"--background", "#000000"}},
                            "--background"},
                    BadCase{"MissingInput", {{"--size", ""}, {"--in", "IN/missing.png"}}, "No such file"},
                    BadCase{"InputIsADirectory", {{"--size", ""}, {"--in", "IN/folder.png"}}, "cannot read"},
                    BadCase{"TruncatedPng", {{"--size", ""}, {"--in", "IN/truncated.png"}}, "cannot read"},
                    BadCase{"CorruptPng", {{"--size", ""}, {"--in", "IN/corrupt.png"}}, "cannot read"},
                    BadCase{"PngRefusedWithoutAReason",
                            {{"--size", ""}, {"--in", "IN/no-reason.png"}},
                            "damaged or unsupported image"},
                    BadCase{"TextAsInput", {{"--size", ""}, {"--in", "IN/notes.txt"}}, "not a BMP or PNG image"},
                    BadCase{"OutputOfUnknownFormat", {{"--out", "OUT/out.jpg"}}, "must end in .bmp or .png"},
                    BadCase{"OutputInAMissingDirectory", {{"--out", "OUT/missing/out.png"}}, "cannot write"},
                    BadCase{"OutputOverADirectory", {{"--out", "IN/folder.png"}}, "cannot write"},
                    BadCase{"LibraryMissing", {{"--library", "/nonexistent/libquorel.so"}}, "cannot load"},
                    // The line's end too: the plain name begins the dithered one.
                    BadCase{"LibraryWithoutTheFunction",
                            {{"--library", QUOREL_PAINT_FAKE_LIBRARY}},
                            "does not offer quorel_fillgradient\n"},
                    BadCase{"LibraryWithoutTheDitheredFunction",
                            {{"--library", QUOREL_PAINT_FAKE_LIBRARY}, {"--dither", ""}},
                            "does not offer quorel_fillgradient_dithered\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed run leaves a file already at the output path as it was.
TEST_F(PaintFill, AFailureLeavesAnOldOutputAlone) {
  writeFile(dir / "out.png", "the old picture");
  ToolRun run = runTool({"fill", "--size", "4x4", "--from", "#000000", "--to", "#ffffff", "--library",
                         QUOREL_PAINT_FAKE_LIBRARY, "--out", (dir / "out.png").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(readText(dir / "out.png"), "the old picture");
  EXPECT_EQ(names(), std::vector<std::string>{"out.png"});
}

}  // namespace
