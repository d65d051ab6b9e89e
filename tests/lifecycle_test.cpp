// Loading, thread contexts and unloading, watched through the test hooks.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "support.h"

namespace {

using qt::Loaded;

TEST(Lifecycle, LoadingThreadHasAContextBeforeItsFirstRequest) {
  Loaded loaded = Loaded::load();
  EXPECT_STREQ(loaded.hooks->event_log(), "construct attach");
  EXPECT_NE(loaded.hooks->context(), nullptr);
  EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 1);
}

TEST(Lifecycle, OtherThreadGetsItsContextOnFirstRequestAndKeepsIt) {
  Loaded loaded = Loaded::load();
  quorel::Host host(loaded.library);
  void* before = &before;
  void *first = nullptr, *second = nullptr;
  long live = 0;
  std::thread([&] {
    before = loaded.hooks->context();
    host.queryLibrary();
    first = loaded.hooks->context();
    host.queryLibrary();
    second = loaded.hooks->context();
    live = loaded.hooks->live(PLAT_HEAP_ALLOC);
  }).join();
  EXPECT_EQ(before, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, loaded.hooks->context());
  EXPECT_EQ(live, 2);
  EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 1);  // gone with its thread
}

// A thread that outlives a load of the library, running what it is handed.
class Worker {
 public:
  Worker() : thread_([this] { Serve(); }) {}
  ~Worker() {
    Run(nullptr);
    thread_.join();
  }
  // Runs the task on the worker's thread and waits for it; null ends it.
  void Run(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    task_ = std::move(task);
    pending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !pending_; });
  }

 private:
  void Serve() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return pending_; });
      std::function<void()> task = std::move(task_);
      if (task) task();
      pending_ = false;
      changed_.notify_all();
      if (!task) return;
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool pending_ = false;
  std::thread thread_;
};

TEST(Lifecycle, AThreadThatOutlivesAnUnloadFindsAFreshContextAfterTheReload) {
  Worker worker;
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(testing::Message() << "load " << load);
    Loaded loaded = Loaded::load();
    quorel::Tables tables(4, 4);
    void *before = &before, *after = nullptr;
    uint32_t slot = 0, value = 0;
    worker.Run([&] {
      before = loaded.hooks->context();
      quorel::Host host(loaded.library);
      host.initThread(tables);
      after = loaded.hooks->context();
      slot = host.allocSlot(40 + load);
      value = static_cast<uint32_t>(host.send(QUOREL_GET_SLOT, slot).value);
    });
    EXPECT_EQ(before, nullptr);  // not the context freed at the last unload
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(value, uint32_t(40 + load));
    EXPECT_EQ(loaded.hooks->live(PLAT_HEAP_ALLOC), 2);
  }
}

void WriteEvent(int event, uintptr_t) {
  static const char* const names[] = {"construct ", "attach ", "detach ", "teardown ", "freed "};
  ssize_t ignored = write(2, names[event], std::strlen(names[event]));
  (void)ignored;
}

TEST(LifecycleDeathTest, ProcessExitRunsDetachThenTeardown) {
  EXPECT_EXIT(
      {
        Loaded* loaded = new Loaded(Loaded::load());  // never unloaded: the process ends with it
        std::fprintf(stderr, "%s ", loaded->hooks->event_log());
        std::fflush(stderr);
        loaded->hooks->set_sink(WriteEvent);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^construct attach detach teardown $");
}

// At process exit the system may already have killed a thread in the middle
// of a request, holding the library's lock (on Windows it kills every other
// thread before the exit notifications): exit must release nothing and take
// no lock, or it would wait for ever or end the process before the other
// libraries' exit code has run.
TEST(LifecycleDeathTest, ProcessExitWhileAnotherThreadHoldsTheLockReleasesNothing) {
  EXPECT_EXIT(
      {
        Loaded* loaded = new Loaded(Loaded::load());  // never unloaded: the process ends with it
        std::fprintf(stderr, "%s ", loaded->hooks->event_log());
        std::fflush(stderr);
        static std::atomic<bool> holding{false};
        std::thread([loaded] {
          quorel::Host(loaded->library).queryLibrary();  // a context of its own too
          loaded->hooks->while_locked([] {
            holding = true;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
          });
        }).detach();
        while (!holding) std::this_thread::yield();
        loaded->hooks->set_sink(WriteEvent);
        std::thread([] {  // where threads run on during exit: fail rather than wait for ever
          std::this_thread::sleep_for(std::chrono::seconds(30));
          _exit(3);
        }).detach();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^construct attach detach teardown $");
}

// The testable library reads its environment at load, before any hook can be called.
void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// Arms the library's failure switches before its load-time code runs.
class FaultEnvironment {
 public:
  explicit FaultEnvironment(const char* faults) { SetEnvironment("QUOREL_TEST_FAULTS", faults); }
  ~FaultEnvironment() { SetEnvironment("QUOREL_TEST_FAULTS", ""); }
};

// The events of loads the test cannot watch through the hooks: appended by
// the library to a file named in its environment.
class EventFile {
 public:
  EventFile()
      : path_(std::filesystem::temp_directory_path() /
              ("quorel-test-events-" + std::to_string(std::random_device{}()) + ".txt")) {
    std::filesystem::remove(path_);
    SetEnvironment("QUOREL_TEST_EVENT_FILE", path_.string().c_str());
  }
  ~EventFile() {
    SetEnvironment("QUOREL_TEST_EVENT_FILE", "");
    std::filesystem::remove(path_);
  }
  std::string read() const {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

#ifdef _WIN32
TEST(Lifecycle, WithoutAThreadKeyTheLoadIsRefusedAndTheTeardownStillRuns) {
  EventFile events;
  {
    FaultEnvironment faults("key_create:1");
    auto refused = quorel::Library::load(qt::testableLibraryPath());
    EXPECT_FALSE(refused);
  }
  // The runtime's detach after the failed attach does nothing; the teardown runs.
  EXPECT_EQ(events.read(), "construct attach teardown ");

  qt::Loaded again = qt::Loaded::load();  // a later load gets a key
  EXPECT_TRUE(again.hooks->key_held());
  again.library.unload();
  EXPECT_EQ(events.read(), "construct attach teardown construct attach detach teardown ");
}
#else
// The names of the lifecycle events a load's sink receives.
std::string g_events;

void Record(int event, uintptr_t) {
  static const char* const names[] = {"construct", "attach", "detach", "teardown"};
  if (event == EVENT_CONTEXT_FREED) return;
  if (!g_events.empty()) g_events += ' ';
  g_events += names[event];
}

TEST(Lifecycle, WithoutAThreadKeyTheLibraryServesNothingAndStillTearsDown) {
  EventFile events;
  g_events.clear();
  std::optional<Loaded> loaded;
  {
    FaultEnvironment faults("key_create:1");
    loaded.emplace(Loaded::load());
  }
  EXPECT_FALSE(loaded->hooks->key_held());
  EXPECT_EQ(loaded->hooks->live(PLAT_HEAP_ALLOC), 0);

  quorel::Tables tables(4, 4);
  for (uint32_t command : {QUOREL_INIT_THREAD, QUOREL_QUERY_LIBRARY, QUOREL_ALLOC_SLOT}) {
    ApiRequest request{};
    request.command = command;
    request.value = reinterpret_cast<uintptr_t>(tables.handles());
    request.extra = 7;
    ApiRequest before = request;
    EXPECT_EQ(loaded->library.send(request), 0);
    EXPECT_TRUE(qt::sameBytes(request, before)) << "command " << command;
  }
  EXPECT_EQ(loaded->hooks->context(), nullptr);

  loaded->hooks->set_sink(Record);
  loaded->library.unload();
  EXPECT_EQ(g_events, "teardown");  // no detach after a failed attach
  EXPECT_EQ(events.read(), "construct attach teardown ");

  Loaded again = Loaded::load();  // a later load gets a key
  EXPECT_TRUE(again.hooks->key_held());
  EXPECT_EQ(quorel::Host(again.library).queryLibrary().version, 5000u);
}
#endif

TEST(Lifecycle, ThreadWhoseContextCannotBeMadeGetsNoServiceAndTriesAgain) {
  std::optional<Loaded> loaded;
  {
    FaultEnvironment faults("heap_alloc:1");
    loaded.emplace(Loaded::load());
  }
  EXPECT_TRUE(loaded->hooks->key_held());
  EXPECT_EQ(loaded->hooks->context(), nullptr);  // the loading thread got none at attach

  for (int service : {PLAT_HEAP_ALLOC, PLAT_KEY_SET}) {
    loaded->hooks->fail_at(service, 1);
    ApiRequest request{};
    request.command = QUOREL_QUERY_LIBRARY;
    request.value = 11;
    ApiRequest before = request;
    EXPECT_EQ(loaded->library.send(request), 0);
    EXPECT_TRUE(qt::sameBytes(request, before)) << "service " << service;
    EXPECT_EQ(loaded->hooks->context(), nullptr);
    EXPECT_EQ(loaded->hooks->live(PLAT_HEAP_ALLOC), 0);
  }

  EXPECT_EQ(quorel::Host(loaded->library).queryLibrary().version, 5000u);
  EXPECT_NE(loaded->hooks->context(), nullptr);
  EXPECT_EQ(loaded->hooks->live(PLAT_HEAP_ALLOC), 1);
}

}  // namespace
