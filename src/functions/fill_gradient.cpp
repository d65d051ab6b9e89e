#include "functions/fill_gradient.h"

#include <cstring>

#include "functions/fill_context.h"
#include "functions/gradient_plan.h"
#include "host_link/handle_table.h"

namespace {

/* The argument's request, checked; false where it is refused. */
bool PlanOf(ArgumentBlock* arguments, GradientPlan* plan) {
  // A block shorter than a whole request would be read past its end.
  GradientRequest request;
  if (!ReadHandleData(quorel_argument_handle(arguments), &request)) return false;
  return PlanGradient(request, plan);
}

/* A one-pixel rectangle is step 0 of its ramp in every direction: the
   start colour, in both blends, since no threshold of the dither reaches a
   whole unit. It needs no row writers, ramp or scratch, and is done here,
   before the call that sets those up. */
void FillPlan(const GradientPlan& plan, const Directions& blend) {
  if (plan.width == 1 && plan.height == 1) {
    std::memcpy(plan.topLeft, &plan.start, sizeof plan.start);
    return;
  }
  FillInDirection(plan, blend);
}

}  // namespace

extern "C" void QUOREL_CALL FillGradient(ArgumentBlock* arguments) {
  GradientPlan plan;
  if (PlanOf(arguments, &plan)) FillPlan(plan, kPlainDirections);
}

extern "C" void QUOREL_CALL FillGradientDithered(ArgumentBlock* arguments) {
  GradientPlan plan;
  if (PlanOf(arguments, &plan)) FillPlan(plan, kDitheredDirections);
}
