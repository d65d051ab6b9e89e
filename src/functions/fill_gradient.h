/* fill_gradient.h: the two offered blends of two colours over a rectangle
   of a bottom-up blue-green-red bitmap in the caller's memory: top to
   bottom, left to right, or diagonally from the top left. Each argument's
   handle holds a GradientRequest; both check it alike and write nothing for
   a request they refuse.

   "quorel_fillgradient" (FillGradient) rounds each channel toward the first
   colour; "quorel_fillgradient_dithered" (FillGradientDithered) rounds it
   up or down by an 8x8 threshold matrix laid on the picture, so that a
   small area averages the exact blend (colour_ramps.h). */
#ifndef QUOREL_FILL_GRADIENT_H
#define QUOREL_FILL_GRADIENT_H

#include <quorel/quorel.h>

#ifdef __cplusplus
extern "C" {
#endif

void QUOREL_CALL FillGradient(ArgumentBlock* arguments);
void QUOREL_CALL FillGradientDithered(ArgumentBlock* arguments);

#ifdef __cplusplus
}
#endif

#endif
