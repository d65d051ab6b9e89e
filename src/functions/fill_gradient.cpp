#include "functions/fill_gradient.h"

#include "functions/fill_context.h"
#include "functions/gradient_plan.h"
#include "host_link/handle_table.h"

namespace {

/* The argument's request, checked; false where it is refused. */
bool PlanOf(ArgumentBlock* arguments, GradientPlan* plan) {
  // A block shorter than a whole request would be read past its end.
  GradientRequest request;
  if (!ReadHandleData(quorel_argument_handle(arguments), &request, sizeof request)) return false;
  return PlanGradient(request, plan);
}

}  // namespace

extern "C" void QUOREL_CALL FillGradient(ArgumentBlock* arguments) {
  GradientPlan plan;
  if (PlanOf(arguments, &plan)) FillInDirection(plan, kPlainDirections);
}

extern "C" void QUOREL_CALL FillGradientDithered(ArgumentBlock* arguments) {
  GradientPlan plan;
  if (PlanOf(arguments, &plan)) FillInDirection(plan, kDitheredDirections);
}
