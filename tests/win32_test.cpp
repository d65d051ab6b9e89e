// What only the real Windows loader and its services can show: the load
// refused when no fiber-local storage index is left, a fiber's context
// released when the fiber is deleted, the version resource, and handle
// blocks that are movable global memory.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <thread>
#include <vector>

#include "quorel_version.h"
#include "support.h"

namespace {

// Uses up the process's fiber-local indexes, expects the load to be refused, then gives them back
// and expects a normal load. The second half shows that the refused load left nothing behind that
// stops a later one.
TEST(Win32, ALoadWithNoFiberLocalIndexLeftFailsCleanlyAndALaterLoadSucceeds) {
  std::vector<DWORD> taken;
  for (DWORD index; (index = FlsAlloc(nullptr)) != FLS_OUT_OF_INDEXES;) taken.push_back(index);
  ASSERT_FALSE(taken.empty());

  HMODULE refused = LoadLibraryW(qt::testableLibraryPath().c_str());
  EXPECT_EQ(refused, nullptr);
  // Reached only when the expectation above has failed: the unexpected load is undone so that it
  // does not stay mapped for the rest of the test.
  if (refused != nullptr) FreeLibrary(refused);

  // Must come before the next load, which needs an index of its own.
  for (DWORD index : taken) FlsFree(index);
  qt::Loaded loaded = qt::Loaded::load();
  EXPECT_TRUE(loaded.hooks->key_held());
  EXPECT_EQ(quorel::Host(loaded.library).queryLibrary().version, unsigned{QUOREL_INTERFACE_VERSION});
}

// The thread-local key is fiber-local: in a thread that runs fibers, each
// fiber that sends requests has a context of its own, released when the
// fiber is deleted.
struct FiberRun {
  const qt::Loaded* loaded;
  LPVOID caller;
  void* context = nullptr;
};

// Runs on the fiber's own stack. The context is read here because the one that counts is that of
// the fiber now running. The function must switch back rather than return, since returning from a
// fiber function ends the whole thread. The temporary Host is already destroyed by then, which
// matters because DeleteFiber runs no destructors.
VOID WINAPI SendFromFiber(LPVOID argument) {
  auto* run = static_cast<FiberRun*>(argument);
  quorel::Host(run->loaded->library).queryLibrary();
  run->context = run->loaded->hooks->context();
  SwitchToFiber(run->caller);
}

// Follows the live heap allocations down: 3 while the thread and the fiber each have a context, 2
// once the fiber is deleted, 1 once the thread has ended.
TEST(Win32, AFiberHasAContextOfItsOwnThatGoesWithTheFiber) {
  qt::Loaded loaded = qt::Loaded::load();
  // A thread of its own gives the test a thread end to observe. The join must precede the last
  // count, as the thread's context goes only when the thread does.
  std::thread([&] {
    quorel::Host(loaded.library).queryLibrary();
    void* threadContext = loaded.hooks->context();
    FiberRun run{&loaded, ConvertThreadToFiber(nullptr)};
    ASSERT_NE(run.caller, nullptr);
    LPVOID fiber = CreateFiber(0, SendFromFiber, &run);
    ASSERT_NE(fiber, nullptr);
    SwitchToFiber(fiber);
    EXPECT_NE(run.context, nullptr);
    EXPECT_NE(run.context, threadContext);
    // Back on the first fiber, the context the thread had before its conversion is found again.
    EXPECT_EQ(loaded.hooks->context(), threadContext);
    EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 3);
    DeleteFiber(fiber);
    EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 2);
    ConvertFiberToThread();
  }).join();
  EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 1);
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
  // Each half packs two 16-bit parts, the earlier one high: version 1,2,3,4 gives 0x00010002 here
  // and 0x00030004 below.
  EXPECT_EQ(fixed->dwFileVersionMS, version[0] << 16 | version[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, version[2] << 16 | version[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  wchar_t* product = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_STREQ(product, L"quorel");
}

// Handle blocks as the Windows memory services see them.
class Win32Blocks : public qt::LibraryTest {};

// The data handed out starts 2 bytes into the block, so even a size of 0 needs a block of at least
// 2 bytes. GlobalSize may report more than was asked for, hence the lower bound rather than
// equality.
TEST_F(Win32Blocks, HandleBlocksAreMovableGlobalMemoryLeftUnlocked) {
  for (uint32_t size : {0u, 1u, 64u, 100000u}) {
    uint32_t number = host.allocHandle(size, 3);
    ASSERT_NE(number, 0u);
    auto block = reinterpret_cast<HGLOBAL>(qt::val(tables.handles()->blocks[number]));
    EXPECT_GE(GlobalSize(block), size + 2);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    void* data = host.handleToPointer(number);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    // This lock is the test's own and is undone before the handle is freed.
    EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(block)) + 2, data);
    GlobalUnlock(block);
    host.freeHandle(number);
  }
}

// The pixel's red byte turning 200 proves that the fill read its request from the handle, so the
// lock count is checked after a real fill and not after a call that did nothing.
TEST_F(Win32Blocks, AFillLeavesItsArgumentBlockUnlocked) {
  unsigned char pixel[4] = {};
  GradientRequest request = qt::OnePixelRequest(pixel, 200);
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
