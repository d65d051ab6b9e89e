// An unload returns only when every thread-end callback that has begun in
// the library has left it: the library's code and data must outlive them.
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support.h"

namespace {

using namespace std::chrono_literals;

// A thread whose end is held inside the library's callback, at the release
// of its context, until the test lets it go.
struct HeldEnd {
  std::atomic<uintptr_t> context{0};
  std::atomic<bool> inside{false}, letGo{false}, tornDown{false}, unloaded{false};
};
HeldEnd g_held;

void HoldTheEndingThread(int event, uintptr_t argument) {
  if (event == EVENT_TEARDOWN) g_held.tornDown = true;
  if (event != EVENT_CONTEXT_FREED || argument != g_held.context) return;
  g_held.inside = true;
  while (!g_held.letGo) std::this_thread::sleep_for(1ms);
}

// Waits for the flag until the deadline; whether it was set.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!flag && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return flag;
}

TEST(Unload, ReturnsOnlyAfterAThreadEndCallbackStillInTheLibraryHasLeftIt) {
  g_held.context = 0;
  g_held.inside = g_held.letGo = g_held.tornDown = g_held.unloaded = false;
  std::optional<qt::Loaded> loaded(qt::Loaded::load());
  loaded->hooks->set_sink(HoldTheEndingThread);

  std::thread ending([&] {
    quorel::Host(loaded->library).queryLibrary();
    g_held.context = reinterpret_cast<uintptr_t>(loaded->hooks->context());
  });
  if (!WaitFor(g_held.inside, 60s)) {
    g_held.letGo = true;
    ending.join();
    FAIL() << "the thread's end never released its context in the library";
  }

  std::thread unloading([&] {
    loaded->library.unload();
    g_held.unloaded = true;
  });
  // On POSIX the unload runs up to its teardown, which must wait. Under Wine
  // the thread's end holds the loader's lock, so the unload does not start
  // before it is over. A teardown that does not wait returns at once: give
  // it the time to.
  WaitFor(g_held.tornDown, 1s);
  if (WaitFor(g_held.unloaded, 250ms)) {
    // The held thread would return into code no longer mapped: it stays held.
    ending.detach();
    unloading.join();
    FAIL() << "the unload returned while a thread-end callback was still inside the library";
  }
  g_held.letGo = true;
  ending.join();
  unloading.join();
  EXPECT_TRUE(g_held.unloaded);
}

}  // namespace
