// DispatchAPI: thread preparation, the library table, unknown codes, fields
// wider than 32 bits, the call commands and each request's abort point.
#include <thread>
#include <vector>

#include "support.h"

namespace {

class Dispatch : public qt::LibraryTest {};

TEST_F(Dispatch, QueryLibraryOnAFreshThreadAnswersAndLeavesTheContextWithoutTables) {
  std::thread([&] {
    quorel::InterfaceInfo info = host.queryLibrary();
    EXPECT_EQ(info.version, 5000u);
    ASSERT_NE(info.table, nullptr);
    EXPECT_EQ(qt::val(info.table->link), 0u);
    // The plain blend first, as it always stood, then the dithered one.
    ASSERT_EQ(qt::val(info.table->count), 2u);
    auto functions = quorel::readLibraryTable(info.table);
    EXPECT_EQ(functions[0].name, "quorel_fillgradient");
    EXPECT_EQ(functions[1].name, "quorel_fillgradient_dithered");
    for (const auto& f : functions) {
      EXPECT_EQ(f.paramCount, 1u) << f.name;
      EXPECT_EQ(f.paramTypes, "C") << f.name;
      EXPECT_NE(f.routine, 0u) << f.name;
    }
    EXPECT_NE(functions[0].routine, functions[1].routine);
    QuorelContextInputs context;
    ASSERT_TRUE(hooks->context_inputs(&context));
    EXPECT_EQ(context.handleTable, 0u);
    EXPECT_EQ(context.slotTable, 0u);
    EXPECT_EQ(context.hostRoutine, 0u);
  }).join();
}

TEST_F(Dispatch, InitThreadRecordsItsThreeInputsAndAnswersLikeQueryLibrary) {
  quorel::Tables other(4, 4);
  ApiRequest request = host.send(QUOREL_INIT_THREAD, reinterpret_cast<uintptr_t>(other.handles()),
                                 reinterpret_cast<uintptr_t>(other.slots()), 0x1234);
  ApiRequest query = host.send(QUOREL_QUERY_LIBRARY, 99, 98, 97);
  EXPECT_EQ(qt::val(request.extra), 5000u);
  EXPECT_EQ(qt::val(request.value), qt::val(query.value));
  EXPECT_EQ(qt::val(query.extra), 5000u);
  EXPECT_EQ(qt::val(query.routine), 97u);

  QuorelContextInputs context;
  ASSERT_TRUE(hooks->context_inputs(&context));
  EXPECT_EQ(reinterpret_cast<void*>(context.handleTable), other.handles());
  EXPECT_EQ(reinterpret_cast<void*>(context.slotTable), other.slots());
  EXPECT_EQ(context.hostRoutine, 0x1234u);  // and QueryLibrary changed none of them
  host.initThread(tables);                    // `other` goes before the fixture does
}

TEST_F(Dispatch, UnknownCodesChangeNoByteOfTheRequest) {
  for (uint32_t code : {3u, 5u, 7u, 8u, 9u, 12u, 13u, 15u, 19u, 20u, 255u, 0x80000000u, 0xFFFFFFFFu}) {
    ApiRequest request;
    std::memset(&request, 0xA5, sizeof request);
    request.command = code;
    ApiRequest before = request;
    EXPECT_EQ(library().send(request), 0);
    EXPECT_TRUE(qt::sameBytes(request, before)) << "code " << code;
  }
}

// Sizes, handle and slot numbers and slot values are 32-bit quantities:
// where fields are 64 bits wide, a value with high bits set is none of them.
TEST_F(Dispatch, ValuesWiderThan32BitsAreRefusedNotCut) {
  if (sizeof(uintptr_t) != 8) GTEST_SKIP() << "fields are 32 bits wide here";
  const auto high = static_cast<uintptr_t>(uint64_t{1} << 32);
  ASSERT_EQ(host.allocHandle(8), 1u);
  ASSERT_EQ(host.allocSlot(5), 1u);
  EXPECT_EQ(qt::val(host.send(QUOREL_ALLOC_HANDLE, high + 16).value), 0u);
  EXPECT_EQ(qt::val(host.send(QUOREL_HANDLE_TO_POINTER, high + 1).value), 0u);
  EXPECT_EQ(qt::val(host.send(QUOREL_GET_SLOT, high + 1).value), 0u);
  EXPECT_EQ(qt::val(host.send(QUOREL_ALLOC_SLOT, high + 7).value), 0u);
  // The two commands without an answer leave value as the host wrote it.
  EXPECT_EQ(qt::val(host.send(QUOREL_FREE_HANDLE, high + 1).value), high + 1);
  EXPECT_EQ(qt::val(host.send(QUOREL_FREE_SLOT, high + 1).value), high + 1);
  EXPECT_NE(host.handleToPointer(1), nullptr);
  EXPECT_EQ(host.getSlot(1), 5u);
  EXPECT_EQ(qt::val(tables.slots()->inUse), 1u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 1);
}

// Routines the tests hand to the call commands.
struct Seen {
  int calls = 0;
  uintptr_t value = 0, extra = 0;
  uint32_t handle = 0;
};
Seen g_seen;

void QUOREL_CALL TakeArguments(ArgumentBlock* arguments) {
  g_seen.calls++;
  g_seen.handle = quorel_argument_handle(arguments);
}
void QUOREL_CALL TakeValues(uintptr_t value, uintptr_t extra) {
  g_seen.calls++;
  g_seen.value = value;
  g_seen.extra = extra;
}
uintptr_t QUOREL_CALL Answer(uintptr_t value, ArgumentBlock* arguments) {
  g_seen.calls++;
  g_seen.handle = quorel_argument_handle(arguments);
  return value * 3 + 1;
}

template <class F>
uintptr_t Address(F f) {
  return reinterpret_cast<uintptr_t>(f);
}

TEST_F(Dispatch, CallCommandsPassTheirInputsAndOnlyCallWithArgumentsAnswers) {
  g_seen = {};
  ArgumentBlock arguments{};
  quorel_set_argument_handle(&arguments, 0xCAFE);

  ApiRequest a = host.send(QUOREL_CALL_FUNCTION, 41, 42, Address(TakeArguments), arguments);
  EXPECT_EQ(g_seen.handle, 0xCAFEu);
  EXPECT_EQ(qt::val(a.value), 41u);
  EXPECT_EQ(qt::val(a.extra), 42u);

  ApiRequest b = host.send(QUOREL_CALL_WITH_VALUES, 0xDEAD, 0xBEEF, Address(TakeValues));
  EXPECT_EQ(qt::val(g_seen.value), 0xDEADu);
  EXPECT_EQ(qt::val(g_seen.extra), 0xBEEFu);
  EXPECT_EQ(qt::val(b.value), 0xDEADu);

  g_seen.handle = 0;
  EXPECT_EQ(host.callWithArguments(Address(Answer), 10, arguments), 31u);
  EXPECT_EQ(g_seen.handle, 0xCAFEu);
  EXPECT_EQ(g_seen.calls, 3);
}

TEST_F(Dispatch, ANullRoutineCallsNothing) {
  // Without the check each of these would jump to address 0.
  EXPECT_EQ(host.send(QUOREL_CALL_FUNCTION, 5, 6, 0).value, 5u);
  EXPECT_EQ(host.send(QUOREL_CALL_WITH_VALUES, 5, 6, 0).value, 5u);
  EXPECT_EQ(host.send(QUOREL_CALL_WITH_ARGUMENTS, 5, 6, 0).value, 0u);
}

// Nested requests: a routine sends a request of its own on the same thread.
struct Nesting {
  const QuorelTestHooks* hooks;
  const quorel::Library* library;
  const void *outerBefore, *outerAfter;
};
Nesting g_nesting;

const void* AbortPoint() { return g_nesting.hooks->abort_point(); }

void QUOREL_CALL Nest(ArgumentBlock*) {
  g_nesting.outerBefore = AbortPoint();
  quorel::Host(*g_nesting.library).queryLibrary();
  g_nesting.outerAfter = AbortPoint();
}

TEST_F(Dispatch, ANestedRequestLeavesTheOuterAbortPointAsItWas) {
  g_nesting = {hooks, &library(), nullptr, nullptr};
  const void* idle = AbortPoint();
  host.callFunction(Address(Nest));
  EXPECT_NE(g_nesting.outerBefore, idle);  // the outer request set its own
  EXPECT_EQ(g_nesting.outerAfter, g_nesting.outerBefore);
  EXPECT_EQ(AbortPoint(), idle);  // and put back the one it found
}

const QuorelTestHooks* g_abortHooks;
void QUOREL_CALL Abandon(uintptr_t, uintptr_t) { g_abortHooks->abort_request(); }

TEST_F(Dispatch, AJumpToTheAbortPointEndsOnlyTheCurrentRequest) {
  g_abortHooks = hooks;
  const void* idle = hooks->abort_point();
  ApiRequest request = host.send(QUOREL_CALL_WITH_VALUES, 1, 2, Address(Abandon));
  EXPECT_EQ(qt::val(request.value), 1u);
  EXPECT_EQ(hooks->abort_point(), idle);
  EXPECT_EQ(host.queryLibrary().version, 5000u);  // the thread goes on being served
}

// A function's routine is an ordinary C function: called directly, without
// CallFunction, it finds its handle through the calling thread's tables
// just the same, and on a thread that named none it writes nothing.
TEST_F(Dispatch, AFunctionsRoutineCalledDirectlyWorksAsThroughCallFunction) {
  auto fill = reinterpret_cast<QuorelFunction>(host.functions().at(0).routine);
  const std::vector<unsigned char> fresh(3 * 4 * 2, 7);
  std::vector<unsigned char> called = fresh, direct = fresh, elsewhere = fresh;
  GradientRequest request{};
  request.bytesPerPixel = 3;
  request.bitmapWidth = 4;
  request.bitmapHeight = 2;
  request.direction = QUOREL_DIAGONAL;
  request.top = request.left = 1;
  request.bottom = 2;
  request.right = 4;
  request.endRed = 255;
  request.endBlue = 100;
  const uint32_t number = host.allocHandle(sizeof request);
  ArgumentBlock arguments{};
  quorel_set_argument_handle(&arguments, number);
  auto aimAt = [&](std::vector<unsigned char>& pixels) {
    request.pixels = reinterpret_cast<uintptr_t>(pixels.data());
    std::memcpy(host.handleToPointer(number), &request, sizeof request);
  };

  aimAt(called);
  host.callFunction(reinterpret_cast<uintptr_t>(fill), arguments);
  aimAt(direct);
  fill(&arguments);
  EXPECT_NE(called, fresh);
  EXPECT_EQ(direct, called);

  aimAt(elsewhere);
  std::thread([&] { fill(&arguments); }).join();
  EXPECT_EQ(elsewhere, fresh);
}

}  // namespace
