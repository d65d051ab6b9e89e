/*
 * One constant entry ties the name quorel_fillgradient to FillGradient's address.
 */
#include "functions/function_list.h"

const FunctionEntry kFunctions[] = {
    {(uintptr_t) "quorel_fillgradient", (uintptr_t)&FillGradient, 1, (uintptr_t) "C"},
};
