// Many host threads at once, over several loads of the library: long-lived
// threads each send a stream of mixed requests on their own tables (handles,
// slots, routines that send nested requests, whole fills checked pixel by
// pixel) and outlive every load, while short-lived threads come, send a few
// requests and go, their contexts going with them. Built with
// ThreadSanitizer in the tsan preset, with the full counts; the plain suite
// runs fewer requests (the build's QUOREL_STRESS_REQUESTS), and
// QUOREL_STRESS_REQUESTS and QUOREL_STRESS_ROUNDS in the environment override
// the counts.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "blend_oracle.h"
#include "support.h"

namespace {

constexpr int kLongLived = 64;
constexpr uint16_t kCapacity = 24;

int FromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// What every thread reports back: the first failure, and how many.
struct Failures {
  std::mutex mutex;
  std::string first;
  std::atomic<int> count{0};
  void add(const std::string& what) {
    if (count++ == 0) {
      std::lock_guard lock(mutex);
      first = what;
    }
  }
};
Failures g_failures;

void Expect(bool cond, const char* what) {
  if (!cond) g_failures.add(what);
}

// Threads meet here, round after round. Not std::barrier: the mingw-w64
// build of it waits through condition variables shared by address, and under
// load some waiters missed the wake-up of a completed phase and the test hung
// with every thread arrived.
class Barrier {
 public:
  explicit Barrier(int count) : count_(count) {}
  void arriveAndWait() {
    std::unique_lock lock(mutex_);
    const long phase = phase_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++phase_;
      changed_.notify_all();
      return;
    }
    changed_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int count_;
  int arrived_ = 0;
  long phase_ = 0;
};

// The library as loaded for the current round: every thread reads it at the
// start of a round, after the barrier that follows the load.
struct Round {
  const quorel::Library* library = nullptr;
  const QuorelTestHooks* hooks = nullptr;
  uintptr_t fill = 0;
};

// One thread's side of the host: its tables and what they must hold.
struct Worker {
  Round round;
  quorel::Tables tables{kCapacity, kCapacity};
  std::map<uint32_t, unsigned char> handles;  // live handle -> the byte its data hold
  std::map<uint32_t, uint32_t> slots;         // live slot -> its value
  std::mt19937 random;
  uint32_t nestedValue = 0;  // for the routines called through requests
  int fills = 0;

  explicit Worker(uint32_t seed) : random(seed) {}

  // Requests go to the current round's load.
  quorel::Host host() const { return quorel::Host(*round.library); }
  uint32_t lowestFree(const std::map<uint32_t, unsigned char>& live) const {
    uint32_t n = 1;
    while (live.count(n)) ++n;
    return n < kCapacity ? n : 0;
  }
  uint32_t anyLive(const auto& live) {
    if (live.empty()) return static_cast<uint32_t>(random() % kCapacity);
    auto it = live.begin();
    std::advance(it, random() % live.size());
    return it->first;
  }

  void allocHandle() {
    uint32_t size = random() % 96;
    uint32_t expected = lowestFree(handles);
    uint32_t number = host().allocHandle(size, static_cast<uint16_t>(0x4200 | size));
    Expect(number == expected, "AllocHandle answered another number");
    if (number == 0) return;
    auto* data = static_cast<unsigned char*>(host().handleToPointer(number));
    Expect(data != nullptr, "a new handle does not resolve");
    if (data == nullptr) return;
    auto fill = static_cast<unsigned char>(number + size);
    std::memset(data, fill, size);
    handles[number] = fill;
  }
  void checkHandle() {
    uint32_t number = anyLive(handles);
    auto* data = static_cast<unsigned char*>(host().handleToPointer(number));
    if (!handles.count(number)) return Expect(data == nullptr, "a free handle resolves");
    if (data == nullptr) return Expect(false, "a live handle does not resolve");
    uint16_t tag;
    std::memcpy(&tag, data - 2, 2);
    uint32_t size = tag & 0xFF;
    Expect((tag & 0xFF00) == 0x4200, "a block's tag changed");
    for (uint32_t i = 0; i < size; ++i) Expect(data[i] == handles[number], "a block's data changed");
  }
  void freeHandle() {
    uint32_t number = anyLive(handles);
    host().freeHandle(number);
    handles.erase(number);
    Expect(host().handleToPointer(number) == nullptr, "a freed handle resolves");
  }
  void slotRequest() {
    switch (random() % 3) {
      case 0: {
        uint32_t value = random() | 1;
        uint32_t number = host().allocSlot(value);
        Expect((number == 0) == (slots.size() == kCapacity - 1u), "AllocSlot refused with room, or took a slot without");
        if (number != 0) {
          Expect(!slots.count(number), "AllocSlot answered a live slot");
          slots[number] = value;
        }
        break;
      }
      case 1: {
        uint32_t number = anyLive(slots);
        host().freeSlot(number);
        slots.erase(number);
        break;
      }
      default: {
        uint32_t number = anyLive(slots);
        uint32_t expected = slots.count(number) ? slots[number] : 0;
        Expect(host().getSlot(number) == expected, "GetSlot answered another value");
      }
    }
    Expect(tables.slots()->inUse == slots.size(), "the slot count");
  }

  // A small bitmap of random geometry, filled through the library (directly
  // or from inside a routine) and compared with the reference byte for byte.
  void fill(bool nested);
  void nestedSlots();
  void requests(int count);
  void freeEverything() {
    for (auto [number, fill] : handles) host().freeHandle(number);
    handles.clear();
    for (auto [number, value] : slots) host().freeSlot(number);
    slots.clear();
  }
};

thread_local Worker* t_worker;

// Contexts released at an unload, by address: each must be released once.
std::map<uintptr_t, int> g_freed;
void CountFreed(int event, uintptr_t argument) {
  if (event == EVENT_CONTEXT_FREED) g_freed[argument]++;
}

// Called through CallWithValues: nested slot requests on the same thread.
void QUOREL_CALL NestedSlots(uintptr_t value, uintptr_t extra) {
  Worker& w = *t_worker;
  uint32_t number = w.host().allocSlot(static_cast<uint32_t>(value));
  if (number == 0) return;
  Expect(w.host().getSlot(number) == value, "a nested GetSlot");
  w.host().freeSlot(number);
  w.nestedValue = static_cast<uint32_t>(extra);
}

// Called through CallWithArguments with the number of a handle that holds a
// gradient request: the whole fill, sent from inside a routine.
uintptr_t QUOREL_CALL NestedFill(uintptr_t number, ArgumentBlock*) {
  Worker& w = *t_worker;
  ArgumentBlock call{};
  quorel_set_argument_handle(&call, static_cast<uint32_t>(number));
  w.host().callFunction(w.round.fill, call);
  return number + 1;
}

void Worker::fill(bool nested) {
  GradientRequest r{};
  r.bytesPerPixel = 3 + static_cast<int32_t>(random() % 2);
  r.rowPadding = static_cast<int32_t>(random() % 4);
  r.bitmapWidth = 1 + static_cast<int32_t>(random() % 24);
  r.bitmapHeight = 1 + static_cast<int32_t>(random() % 12);
  r.left = 1 + static_cast<int32_t>(random() % r.bitmapWidth);
  r.right = r.left + static_cast<int32_t>(random() % (r.bitmapWidth - r.left + 1));
  r.top = 1 + static_cast<int32_t>(random() % r.bitmapHeight);
  r.bottom = r.top + static_cast<int32_t>(random() % (r.bitmapHeight - r.top + 1));
  r.direction = 1 + static_cast<int32_t>(random() % 3);
  int32_t* colours[] = {&r.startRed, &r.startGreen, &r.startBlue, &r.endRed, &r.endGreen, &r.endBlue};
  for (int32_t* c : colours) *c = static_cast<int32_t>(random() % 256);
  std::vector<unsigned char> bitmap((size_t(r.bytesPerPixel) * r.bitmapWidth + r.rowPadding) * r.bitmapHeight);
  for (auto& b : bitmap) b = static_cast<unsigned char>(random());
  std::vector<unsigned char> expected = bitmap;
  r.pixels = reinterpret_cast<uintptr_t>(bitmap.data());
  qt::ReferenceBlend(expected.data(), r);

  if (handles.size() >= kCapacity - 1u) freeHandle();  // room for the request's handle
  uint32_t number = host().allocHandle(sizeof r);
  Expect(number != 0, "no handle for a fill");
  if (number == 0) return;
  std::memcpy(host().handleToPointer(number), &r, sizeof r);
  if (nested) {
    Expect(host().callWithArguments(reinterpret_cast<uintptr_t>(&NestedFill), number) == number + 1,
           "a nested fill's routine answered another value");
  } else {
    ArgumentBlock arguments{};
    quorel_set_argument_handle(&arguments, number);
    host().callFunction(round.fill, arguments);
  }
  host().freeHandle(number);
  Expect(bitmap == expected, "a fill differs from the blend");
  fills++;
}

void Worker::nestedSlots() {
  auto extra = static_cast<uint32_t>(random());
  host().callWithValues(reinterpret_cast<uintptr_t>(&NestedSlots), random() | 1, extra);
  Expect(nestedValue == extra || slots.size() == kCapacity - 1u, "a nested routine did not run");
}

void Worker::requests(int count) {
  Worker* outer = t_worker;
  t_worker = this;  // for the routines, which run on this thread inside its requests
  for (int i = 0; i < count; ++i) {
    switch (random() % 10) {
      case 0: case 1: allocHandle(); break;
      case 2: checkHandle(); break;
      case 3: freeHandle(); break;
      case 4: case 5: slotRequest(); break;
      case 6: nestedSlots(); break;
      case 7: fill(false); break;
      case 8: fill(true); break;
      default: Expect(host().queryLibrary().version == QUOREL_INTERFACE_VERSION, "QueryLibrary"); break;
    }
  }
  t_worker = outer;
}

// A thread that comes, sends a few requests on tables of its own and goes.
void ShortLived(Round round, uint32_t seed) {
  Worker w(seed);
  w.round = round;
  Expect(w.host().initThread(w.tables).version == QUOREL_INTERFACE_VERSION, "InitThread on a short-lived thread");
  w.requests(8);
  w.freeEverything();
}

TEST(Stress, ThreadsOfEveryLifetimeAcrossReloads) {
  const int requests = FromEnvironment("QUOREL_STRESS_REQUESTS", QUOREL_STRESS_REQUESTS);
  const int rounds = FromEnvironment("QUOREL_STRESS_ROUNDS", 3);
  g_failures.count = 0;
  Round current;
  Barrier loaded(kLongLived + 1), done(kLongLived + 1);

  std::vector<std::thread> longLived;
  std::atomic<int> freshContexts{0};
  for (int i = 0; i < kLongLived; ++i) {
    longLived.emplace_back([&, i] {
      Worker w(1000 + i);
      for (int r = 0; r < rounds; ++r) {
        loaded.arriveAndWait();
        w.round = current;
        // A thread that lived through an unload meets the new load with no
        // context: its first request makes a fresh one, without tables.
        Expect(w.round.hooks->context() == nullptr, "a context outlived its load");
        Expect(w.host().allocSlot(7) == 0, "a table survived the reload");
        Expect(w.round.hooks->context() != nullptr, "no context after the first request");
        freshContexts++;
        w.host().initThread(w.tables);
        w.requests(requests);
        w.freeEverything();
        done.arriveAndWait();
      }
      loaded.arriveAndWait();  // alive through the last unload
    });
  }

  for (int r = 0; r < rounds; ++r) {
    qt::Loaded loaded_ = qt::Loaded::load();
    quorel::Host host(loaded_.library);
    current.library = &loaded_.library;
    current.hooks = loaded_.hooks;
    for (const auto& f : host.functions())
      if (f.name == "quorel_fillgradient") current.fill = f.routine;
    loaded.arriveAndWait();

    // Short-lived threads come and go while the long-lived ones work.
    std::atomic<bool> working{true};
    std::atomic<int> shortLived{0};
    std::thread spawner([&] {
      for (uint32_t seed = 0; working || seed < 4; ++seed) {
        std::thread([&, seed] { ShortLived(current, seed); }).join();
        shortLived++;
      }
    });
    done.arriveAndWait();
    working = false;
    spawner.join();

    EXPECT_EQ(loaded_.hooks->live(PLAT_BLOCK_ALLOC), 0) << "round " << r;
    // One context for the loading thread and one per long-lived thread: the
    // short-lived threads' went when they ended.
    long contexts = loaded_.hooks->live(PLAT_HEAP_ALLOC);
    EXPECT_EQ(contexts, 1 + kLongLived) << "round " << r;
    EXPECT_GE(shortLived, 4) << "round " << r;
    g_freed.clear();
    loaded_.hooks->set_sink(CountFreed);
    loaded_.library.unload();
    EXPECT_EQ(g_freed.size(), size_t(contexts)) << "round " << r;
    for (auto [address, times] : g_freed) EXPECT_EQ(times, 1) << "round " << r;
  }
  loaded.arriveAndWait();
  for (auto& t : longLived) t.join();
  EXPECT_EQ(freshContexts, kLongLived * rounds);
  EXPECT_EQ(g_failures.count, 0) << g_failures.first;
}

#ifndef _WIN32
void WriteFreed(int event, uintptr_t) {
  if (event != EVENT_CONTEXT_FREED) return;
  ssize_t ignored = write(2, "freed ", 6);
  (void)ignored;
}

// The threads below still hold handle blocks when the process ends, as such
// a host's threads do. LeakSanitizer, where it runs, would call them lost:
// the packed HandleTable holds their addresses unaligned, where it does not look.
extern "C" void __lsan_disable() __attribute__((weak));

// A host that ends its process while other threads are still sending
// requests: exit runs the library's unload hooks under those threads, so
// they must release nothing the threads still use (their contexts, the
// key, the lock). The system takes the memory back.
[[noreturn]] void ExitWhileThreadsSendRequests() {
  auto* loaded = new qt::Loaded(qt::Loaded::load());  // never unloaded: the process ends with it
  Round round{&loaded->library, loaded->hooks, 0};
  quorel::Host host(loaded->library);
  for (const auto& f : host.functions())
    if (f.name == "quorel_fillgradient") round.fill = f.routine;
  constexpr int kThreads = 8;
  static std::atomic<int> busy{0};
  for (int i = 0; i < kThreads; ++i) {
    std::thread([round, i] {
      if (__lsan_disable != nullptr) __lsan_disable();  // for this thread's allocations
      auto* w = new Worker(static_cast<uint32_t>(i));  // outlives the process's exit handlers
      w->round = round;
      w->host().initThread(w->tables);
      w->requests(20);
      busy++;
      for (;;) w->requests(100);
    }).detach();
  }
  while (busy < kThreads) std::this_thread::yield();
  loaded->hooks->set_sink(WriteFreed);
  ssize_t ignored = write(2, "exiting ", 8);
  (void)ignored;
  std::exit(0);
}

TEST(StressDeathTest, ProcessExitWithThreadsInsideRequestsReleasesNothingTheyUse) {
  EXPECT_EXIT(ExitWhileThreadsSendRequests(), ::testing::ExitedWithCode(0), "^exiting $");
}
#endif

}  // namespace
