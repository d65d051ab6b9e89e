/* fill_gradient.h: "quorel_fillgradient", a linear blend between two
   colours over a rectangle of a bottom-up blue-green-red bitmap in the
   caller's memory: top to bottom, left to right, or diagonally from the top
   left. Its argument's handle holds a GradientRequest. */
#ifndef QUOREL_FILL_GRADIENT_H
#define QUOREL_FILL_GRADIENT_H

#include <quorel/quorel.h>

#ifdef __cplusplus
extern "C" {
#endif

void QUOREL_CALL FillGradient(ArgumentBlock* arguments);

#ifdef __cplusplus
}
#endif

#endif
