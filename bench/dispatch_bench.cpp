// The cost of one request through DispatchAPI beside the same lookup as a
// direct call into the library's code.
#include <benchmark/benchmark.h>

#include "host_kit.h"
#include "host_link/slot_table.h"
#include "host_link/thread_context.h"

namespace {

void GetSlotThroughDispatch(benchmark::State& state) {
  auto library = quorel::Library::load(quorel::defaultLibraryPath());
  if (!library) {
    state.SkipWithError(library.error().c_str());
    return;
  }
  quorel::Tables tables(16, 16);
  quorel::Host host(*library);
  host.initThread(tables);
  uint32_t slot = host.allocSlot(42);
  ApiRequest request{};
  for (auto _ : state) {
    request.command = QUOREL_GET_SLOT;
    request.value = slot;
    library->send(request);
    benchmark::DoNotOptimize(request.value);
  }
  if (request.value != 42) state.SkipWithError("wrong answer");
}
BENCHMARK(GetSlotThroughDispatch);

void GetSlotDirect(benchmark::State& state) {
  quorel::Tables tables(16, 16);
  ThreadContext* context = CurrentContext();  // this program's own linked-in copy
  context->slotTable = tables.slots();
  uint32_t slot = AllocSlot(42);
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(slot);
    value = GetSlot(slot);
    benchmark::DoNotOptimize(value);
  }
  if (value != 42) state.SkipWithError("wrong answer");
  context->slotTable = nullptr;
}
BENCHMARK(GetSlotDirect);

}  // namespace


