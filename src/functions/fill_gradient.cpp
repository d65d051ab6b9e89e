#include "functions/fill_gradient.h"

#include <cstring>

#include "host_link/handle_table.h"

extern "C" void QUOREL_CALL FillGradient(ArgumentBlock* arguments) {
  uint32_t number = quorel_argument_handle(arguments);
  LockHandle(number);
  const void* data = HandleToPointer(number);
  uint32_t size = HandleDataSize(number);
  UnlockHandle(number);
  // A block shorter than a whole request would be read past its end.
  if (data == nullptr || size < sizeof(GradientRequest)) return;
  GradientRequest request;
  std::memcpy(&request, data, sizeof request);
  GradientPlan plan;
  if (PlanGradient(request, &plan)) FillPlan(plan);
}
