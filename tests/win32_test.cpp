// What only the real Windows loader and its services can show: the load
// refused when no TLS index is left, the version resource, and handle
// blocks that are movable global memory.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "quorel_version.h"
#include "support.h"

namespace {

using qt::LibraryTest;

TEST(Win32, ALoadWithNoTlsIndexLeftFailsCleanlyAndALaterLoadSucceeds) {
  std::vector<DWORD> taken;
  for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
  ASSERT_FALSE(taken.empty());

  HMODULE refused = LoadLibraryW(qt::testableLibraryPath().c_str());
  EXPECT_EQ(refused, nullptr);
  if (refused != nullptr) FreeLibrary(refused);

  for (DWORD index : taken) TlsFree(index);
  qt::Loaded loaded = qt::Loaded::load();
  EXPECT_TRUE(loaded.hooks->key_held());
  EXPECT_EQ(quorel::Host(loaded.library).queryLibrary().version, unsigned{QUOREL_INTERFACE_VERSION});
}

TEST(Win32, TheVersionResourceCarriesTheProjectsVersion) {
  const DWORD version[4] = {QUOREL_VERSION_COMMAS};
  std::wstring path = quorel::defaultLibraryPath().wstring();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, version[0] << 16 | version[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, version[2] << 16 | version[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  wchar_t* product = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_STREQ(product, L"quorel");
}

TEST_F(LibraryTest, HandleBlocksAreMovableGlobalMemoryLeftUnlocked) {
  for (uint32_t size : {0u, 1u, 64u, 100000u}) {
    uint32_t number = host.allocHandle(size, 3);
    ASSERT_NE(number, 0u);
    auto block = reinterpret_cast<HGLOBAL>(qt::val(tables.handles()->blocks[number]));
    EXPECT_GE(GlobalSize(block), size + 2);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    void* data = host.handleToPointer(number);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(block)) + 2, data);
    GlobalUnlock(block);
    host.freeHandle(number);
  }
}

TEST_F(LibraryTest, AFillLeavesItsArgumentBlockUnlocked) {
  unsigned char pixel[4] = {};
  GradientRequest request{};
  request.pixels = reinterpret_cast<uintptr_t>(pixel);
  request.bytesPerPixel = 3;
  request.bitmapWidth = request.bitmapHeight = 1;
  request.direction = QUOREL_TOP_TO_BOTTOM;
  request.top = request.bottom = request.left = request.right = 1;
  request.startRed = 200;
  uint32_t number = host.allocHandle(sizeof request);
  std::memcpy(host.handleToPointer(number), &request, sizeof request);
  ArgumentBlock arguments{};
  quorel_set_argument_handle(&arguments, number);
  host.callFunction(host.functions().at(0).routine, arguments);
  EXPECT_EQ(pixel[2], 200);
  auto block = reinterpret_cast<HGLOBAL>(qt::val(tables.handles()->blocks[number]));
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
}

}  // namespace
