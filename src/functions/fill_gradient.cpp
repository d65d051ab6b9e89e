#include "functions/fill_gradient.h"

#include "functions/gradient_directions.h"
#include "functions/gradient_plan.h"
#include "host_link/handle_table.h"

extern "C" void QUOREL_CALL FillGradient(ArgumentBlock* arguments) {
  // A block shorter than a whole request would be read past its end.
  GradientRequest request;
  if (!ReadHandleData(quorel_argument_handle(arguments), &request, sizeof request)) return;
  GradientPlan plan;
  if (PlanGradient(request, &plan)) FillPlan(plan);
}
