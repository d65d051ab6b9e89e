// A thread's context is released when the thread ends, or at unload if the
// thread outlives the library, whichever comes first, exactly once; and the
// races around a thread's end: an unload at the same moment, a thread that
// ends before its first request, a request sent from a callback of the host
// that runs at the thread's end after the library's own.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "support.h"

namespace {

using qt::Loaded;

// Every context the library releases, from whichever thread releases it.
struct Releases {
  std::mutex mutex;
  std::map<uintptr_t, int> times;  // context address -> times released
  int total = 0;
  bool tornDown = false;
  int afterTeardown = 0;  // released by the teardown, after detach

  void clear() {
    std::lock_guard lock(mutex);
    times.clear();
    total = 0;
    tornDown = false;
    afterTeardown = 0;
  }
  // Whether exactly these contexts were released, each once.
  bool exactly(const std::set<uintptr_t>& contexts) {
    std::lock_guard lock(mutex);
    if (total != static_cast<int>(contexts.size()) || times.size() != contexts.size()) return false;
    for (auto [address, count] : times) {
      if (count != 1 || !contexts.count(address)) return false;
    }
    return true;
  }
};
Releases g_releases;

void Record(int event, uintptr_t argument) {
  std::lock_guard lock(g_releases.mutex);
  if (event == EVENT_TEARDOWN) g_releases.tornDown = true;
  if (event != EVENT_CONTEXT_FREED) return;
  g_releases.times[argument]++;
  g_releases.total++;
  if (g_releases.tornDown) g_releases.afterTeardown++;
}

uintptr_t ContextOf(const Loaded& loaded) { return reinterpret_cast<uintptr_t>(loaded.hooks->context()); }

// Lets threads run on once it is open.
class Gate {
 public:
  void arriveAndWait() {
    arrived_++;
    while (!open_) std::this_thread::yield();
  }
  void waitFor(int arrived) const {
    while (arrived_ < arrived) std::this_thread::yield();
  }
  void open() { open_ = true; }

 private:
  std::atomic<int> arrived_{0};
  std::atomic<bool> open_{false};
};

// A key of the host's, made after the library's, so that at a thread's end
// its callback runs after the library's: it runs the task the thread set.
class HostKey {
 public:
  using Task = std::function<void()>;
#ifdef _WIN32
  HostKey() : index_(FlsAlloc(RunOnFiberEnd)) {}
  ~HostKey() { FlsFree(index_); }
  void set(Task* task) { FlsSetValue(index_, task); }
#else
  HostKey() { pthread_key_create(&key_, Run); }
  ~HostKey() { pthread_key_delete(key_); }
  void set(Task* task) { pthread_setspecific(key_, task); }
#endif

 private:
  static void Run(void* task) { (*static_cast<Task*>(task))(); }
#ifdef _WIN32
  static VOID WINAPI RunOnFiberEnd(PVOID task) { Run(task); }
  DWORD index_;
#else
  pthread_key_t key_;
#endif
};

// Threads of the host that each send a request and then wait to be let go,
// when they end. Once made, every one has its context, and all are alive
// together, so no two contexts share an address.
class Clients {
 public:
  Clients(const Loaded& loaded, int count) : count_(count), ends_(count, [this] { pastTheLibrary_++; }) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, &loaded, i] {
        quorel::Host(loaded.library).queryLibrary();
        {
          std::lock_guard lock(mutex_);
          contexts_.insert(ContextOf(loaded));
        }
        key_.set(&ends_[i]);
        gate_.arriveAndWait();  // and end
      });
    }
    gate_.waitFor(count);
  }
  ~Clients() { join(); }
  std::set<uintptr_t> contexts() {
    std::lock_guard lock(mutex_);
    return contexts_;
  }
  // Lets every thread end.
  void letGo() { gate_.open(); }
  // Waits until the library's callback has run on every thread that ends.
  void waitPastTheLibrary() {
    while (pastTheLibrary_ < count_) std::this_thread::yield();
  }
  void join() {
    gate_.open();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  const int count_;
  std::mutex mutex_;
  std::set<uintptr_t> contexts_;
  Gate gate_;
  HostKey key_;
  std::vector<HostKey::Task> ends_;
  std::atomic<int> pastTheLibrary_{0};
  std::vector<std::thread> threads_;
};

std::set<uintptr_t> With(std::set<uintptr_t> contexts, uintptr_t one) {
  contexts.insert(one);
  return contexts;
}

TEST(ThreadEnd, AContextIsReleasedOnceAtItsThreadsEndOrAtTheUnload) {
  g_releases.clear();
  Loaded loaded = Loaded::load();
  loaded.hooks->set_sink(Record);
  const uintptr_t loadingThread = ContextOf(loaded);

  Clients ending(loaded, 12);
  ending.join();
  EXPECT_EQ(ending.contexts().size(), 12u);
  EXPECT_TRUE(g_releases.exactly(ending.contexts())) << "released at the threads' end";
  EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 1);

  // Threads that outlive the library: the unload releases their contexts,
  // and their end, after it, releases nothing.
  g_releases.clear();
  Clients outliving(loaded, 4);
  EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 5);
  loaded.library.unload();
  outliving.join();
  EXPECT_TRUE(g_releases.exactly(With(outliving.contexts(), loadingThread))) << "released by the unload";
  EXPECT_EQ(g_releases.afterTeardown, 0) << "detach releases them all; the teardown finds none";
}

TEST(ThreadEnd, AThreadThatEndsBeforeItsFirstRequestLeavesNothingToRelease) {
  g_releases.clear();
  Gate loadedGate;
  std::thread startedBefore([&] { loadedGate.arriveAndWait(); });  // lives through the load, sends nothing
  std::optional<Loaded> loaded(Loaded::load());
  loaded->hooks->set_sink(Record);
  loadedGate.open();
  startedBefore.join();

  std::thread([&] { EXPECT_EQ(loaded->hooks->context(), nullptr); }).join();  // only looked
  // Threads whose first request found no context to be had.
  for (int service : {PLAT_HEAP_ALLOC, PLAT_KEY_SET}) {
    loaded->hooks->fail_at(service, 1);
    std::thread([&] {
      ApiRequest request{};
      request.command = QUOREL_QUERY_LIBRARY;
      loaded->library.send(request);
      EXPECT_EQ(request.extra, 0u) << "served without a context";
      EXPECT_EQ(loaded->hooks->context(), nullptr);
    }).join();
  }
  EXPECT_EQ(loaded->hooks->live(PLAT_HEAP_ALLOC), 1);  // the loading thread's
  EXPECT_TRUE(g_releases.exactly({}));
  const uintptr_t loadingThread = ContextOf(*loaded);
  loaded.reset();
  EXPECT_TRUE(g_releases.exactly({loadingThread}));
}

// What a callback of the host, running at a thread's end after the
// library's own, sees when it sends requests.
struct LateRequests {
  const Loaded* loaded;
  quorel::Tables* tables;
  bool contextBefore = true;  // whether the library still named a context
  uint32_t version = 0;
  uint32_t kept = 0;
  bool contextAfter = false;

  void send() {
    contextBefore = loaded->hooks->context() != nullptr;
    quorel::Host host(loaded->library);
    version = host.initThread(*tables).version;
    uint32_t slot = host.allocSlot(77);
    kept = host.getSlot(slot);
    host.freeSlot(slot);
    contextAfter = loaded->hooks->context() != nullptr;
  }
};

TEST(ThreadEnd, ARequestFromALaterCallbackOfTheHostAtTheThreadsEndIsServedAndReleased) {
  g_releases.clear();
  std::optional<Loaded> loaded(Loaded::load());
  loaded->hooks->set_sink(Record);
  quorel::Tables tables(4, 4), lateTables(4, 4);
  LateRequests late{&*loaded, &lateTables};
  {
    HostKey key;
    HostKey::Task atTheEnd = [&] { late.send(); };
    std::thread([&] {
      quorel::Host host(loaded->library);
      host.initThread(tables);
      key.set(&atTheEnd);
    }).join();
  }
  // The library's callback has released the thread's context and forgotten
  // it before the host's callback ran: the late requests made a fresh one.
  EXPECT_FALSE(late.contextBefore);
  EXPECT_EQ(late.version, QUOREL_INTERFACE_VERSION);
  EXPECT_EQ(late.kept, 77u);
  EXPECT_TRUE(late.contextAfter);
#ifdef _WIN32
  // The system releases a thread's fiber-local values in one pass, so the
  // fresh context stays until the unload.
  const long lateContexts = 1;
#else
  // The C library calls the key callbacks again while any value is set: the
  // fresh context went at the thread's end too.
  const long lateContexts = 0;
#endif
  EXPECT_EQ(loaded->hooks->live(PLAT_HEAP_ALLOC), 1 + lateContexts);
  loaded.reset();
  int released = 0;
  {
    std::lock_guard lock(g_releases.mutex);
    released = g_releases.total;
  }
  EXPECT_EQ(released, 3) << "the thread's first and late contexts and the loading thread's, each once";
}

int RaceRounds() {
#if defined(_WIN32) || defined(__i386__)
  return 30;  // emulated targets (Wine, qemu-i386): thread starts and loads are slow
#else
  return 200;
#endif
}

// When the ending threads go: as the unload starts, racing it, or from
// inside it, at the start of detach or of the teardown. The teardown waits
// until the library's callback has run on each of them before the key goes:
// on POSIX, a thread whose C library has picked the callback up as the key
// goes may still call it after the library's code is unmapped (the window
// the C library leaves; Windows closes it).
int g_letGoAt = -1;
Clients* g_ending;

void LetGoAtEvent(int event, uintptr_t argument) {
  Record(event, argument);
  if (event == g_letGoAt) g_ending->letGo();
  if (event == EVENT_TEARDOWN) g_ending->waitPastTheLibrary();
}

// Threads end while another thread unloads the library: each context is
// released once, by the thread's end or by the unload.
TEST(ThreadEnd, ThreadsEndingWhileAnotherThreadUnloadsReleaseEachContextOnce) {
  for (int round = 0; round < RaceRounds(); ++round) {
    const int letGoAt[] = {-1, EVENT_DETACH, EVENT_TEARDOWN};
    g_releases.clear();
    Loaded loaded = Loaded::load();
    const uintptr_t loadingThread = ContextOf(loaded);
    Clients ending(loaded, 4);  // no request runs when the unload starts
    g_ending = &ending;
    g_letGoAt = letGoAt[round % 3];
    loaded.hooks->set_sink(LetGoAtEvent);
    if (g_letGoAt < 0) ending.letGo();
    loaded.library.unload();
    ending.join();
    const char* moment = g_letGoAt == EVENT_DETACH ? "detach" : g_letGoAt == EVENT_TEARDOWN ? "teardown" : "the start";
    ASSERT_TRUE(g_releases.exactly(With(ending.contexts(), loadingThread)))
        << "round " << round << ", threads ending from " << moment;
  }
}

}  // namespace
