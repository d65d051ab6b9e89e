#include "functions/fill_gradient.h"

#include <cstring>

#include "functions/gradient_directions.h"
#include "functions/gradient_plan.h"
#include "host_link/handle_table.h"

extern "C" void QUOREL_CALL FillGradient(ArgumentBlock* arguments) {
  uint32_t number = quorel_argument_handle(arguments);
  if (!LockHandle(number)) return;
  const void* data = HandleToPointer(number);
  // A block shorter than a whole request would be read past its end.
  bool whole = data != nullptr && HandleDataSize(number) >= sizeof(GradientRequest);
  GradientRequest request;
  if (whole) std::memcpy(&request, data, sizeof request);
  UnlockHandle(number);
  if (!whole) return;
  GradientPlan plan;
  if (PlanGradient(request, &plan)) FillPlan(plan);
}
