/*
 * Offers FillGradient by name and address, with a count that follows the entries.
 */
#include "functions/function_list.h"

#include "functions/fill_gradient.h"

const FunctionEntry kFunctions[] = {
    {reinterpret_cast<uintptr_t>("quorel_fillgradient"), reinterpret_cast<uintptr_t>(&FillGradient), 1,
     reinterpret_cast<uintptr_t>("C")},
};
const uint16_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];
