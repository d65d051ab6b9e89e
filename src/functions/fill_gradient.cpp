#include "functions/fill_gradient.h"

#include <cstring>

#include "functions/fill_context.h"
#include "functions/gradient_plan.h"
#include "host_link/handle_table.h"

namespace {

/* Fills the rectangle of the argument's request with the blend; writes
   nothing where the request is refused. A block shorter than a whole
   request would be read past its end, so it is refused too. A one-pixel
   rectangle is step 0 of its ramp in every direction: the start colour, in
   both blends, since no threshold of the dither reaches a whole unit. It
   needs no plan, row writers, ramp or scratch, and is written here. */
void FillRequest(ArgumentBlock* arguments, const Directions& blend) {
  GradientRequest request;
  uint64_t stride;
  if (!ReadHandleData(quorel_argument_handle(arguments), &request) || !SoundRequest(request, &stride)) return;
  if (request.left == request.right && request.top == request.bottom) {
    const Colour start = LowBytes(request.startRed, request.startGreen, request.startBlue);
    std::memcpy(TopLeft(request, stride), &start, sizeof start);
    return;
  }
  FillInDirection(PlanOf(request, stride), blend);
}

}  // namespace

extern "C" void QUOREL_CALL FillGradient(ArgumentBlock* arguments) { FillRequest(arguments, kPlainDirections); }

extern "C" void QUOREL_CALL FillGradientDithered(ArgumentBlock* arguments) { FillRequest(arguments, kDitheredDirections); }
