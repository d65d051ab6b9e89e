/* gradient_directions.h: the fill of a checked gradient plan, in whichever
   of the three directions it names. */
#ifndef QUOREL_GRADIENT_DIRECTIONS_H
#define QUOREL_GRADIENT_DIRECTIONS_H

#include "functions/gradient_plan.h"

/* False when the plan's scratch strip cannot be had, in which case nothing
   is written. */
bool FillPlan(const GradientPlan& plan);

#endif
