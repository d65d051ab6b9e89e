/* gradient_directions.h: the fill of a checked gradient plan, in whichever
   of the three directions it names. */
#ifndef QUOREL_GRADIENT_DIRECTIONS_H
#define QUOREL_GRADIENT_DIRECTIONS_H

#include "functions/gradient_plan.h"

/* Where the plan's scratch strip cannot be had, nothing is written. */
void FillPlan(const GradientPlan& plan);

#endif
