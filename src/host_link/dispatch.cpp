#include "host_link/dispatch.h"

#include "host_link/handle_table.h"
#include "host_link/library_table.h"
#include "host_link/slot_table.h"
#include "host_link/thread_context.h"

static uint32_t Low32(uintptr_t field) { return static_cast<uint32_t>(field); }

// Sizes, handle and slot numbers and slot values are 32-bit quantities.
// Where fields are 64 bits wide, a value with high bits set is none of them:
// cutting it would answer a 16-byte block to a request for 4 GiB and 16 bytes,
// or name handle 1 by 2^32 + 1, so such a request answers 0 and does nothing.
static bool Fits32(uintptr_t field) { return (static_cast<uint64_t>(field) >> 32) == 0; }

static void AnswerLibrary(ApiRequest* request) {
  request->extra = QUOREL_INTERFACE_VERSION;
  request->value = reinterpret_cast<uintptr_t>(TheLibraryTable());
}

static void InitThread(ThreadContext* context, ApiRequest* request) {
  context->hostRoutine = request->routine;
  context->handleTable = reinterpret_cast<HandleTable*>(request->value);
  context->slotTable = reinterpret_cast<SlotTable*>(request->extra);
  AnswerLibrary(request);
}

static void CallFunction(ApiRequest* request) {
  if (request->routine == 0) return;
  reinterpret_cast<QuorelFunction>(request->routine)(&request->arguments);
}

static void CallWithValues(ApiRequest* request) {
  if (request->routine == 0) return;
  reinterpret_cast<QuorelValuesRoutine>(request->routine)(request->value, request->extra);
}

static void CallWithArguments(ApiRequest* request) {
  if (request->routine == 0) {
    request->value = 0;
    return;
  }
  auto routine = reinterpret_cast<QuorelArgumentsRoutine>(request->routine);
  request->value = routine(request->value, &request->arguments);
}

static void RunCommand(ThreadContext* context, ApiRequest* request) {
  switch (request->command) {
    case QUOREL_INIT_THREAD: InitThread(context, request); break;
    case QUOREL_CALL_FUNCTION: CallFunction(request); break;
    case QUOREL_ALLOC_HANDLE:
      request->value = Fits32(request->value) ? AllocHandle(Low32(request->value), static_cast<uint16_t>(request->extra)) : 0;
      break;
    case QUOREL_FREE_HANDLE:
      if (Fits32(request->value)) FreeHandle(Low32(request->value));
      break;
    case QUOREL_HANDLE_TO_POINTER:
      request->value = Fits32(request->value) ? reinterpret_cast<uintptr_t>(HandleToPointer(Low32(request->value))) : 0;
      break;
    case QUOREL_CALL_WITH_VALUES: CallWithValues(request); break;
    case QUOREL_CALL_WITH_ARGUMENTS: CallWithArguments(request); break;
    case QUOREL_QUERY_LIBRARY: AnswerLibrary(request); break;
    case QUOREL_ALLOC_SLOT: request->value = Fits32(request->value) ? AllocSlot(Low32(request->value)) : 0; break;
    case QUOREL_FREE_SLOT:
      if (Fits32(request->value)) FreeSlot(Low32(request->value));
      break;
    case QUOREL_GET_SLOT: request->value = Fits32(request->value) ? GetSlot(Low32(request->value)) : 0; break;
    default: break;  // unknown codes change nothing
  }
}

extern "C" int32_t QUOREL_CALL DispatchAPI(ApiRequest* request) {
  if (request == nullptr) return 0;
  ThreadContext* context = CurrentContext();
  if (context == nullptr) return 0;
  // Each request's abort point lives in this frame; the context names the
  // current one. Putting back the pointer found on entry leaves an outer
  // request's abort point as it was after a nested one.
  plat_abort_point point;
  plat_abort_point* outer = context->abortPoint;
  context->abortPoint = &point;
  if (plat_abort_set(point) == 0) RunCommand(context, request);
  context->abortPoint = outer;
  return 0;
}
