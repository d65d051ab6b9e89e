/* dithered_directions.h: the dithered fill of a checked gradient plan, in
   whichever of the three directions it names. */
#ifndef QUOREL_DITHERED_DIRECTIONS_H
#define QUOREL_DITHERED_DIRECTIONS_H

#include "functions/gradient_plan.h"

/* Where the plan's scratch strips cannot be had, nothing is written. */
void FillDitheredPlan(const GradientPlan& plan);

#endif
