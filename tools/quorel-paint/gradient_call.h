// gradient_call.h: painting a gradient through the loaded library, as any
// host does it: InitThread with the host's own tables, "quorel_fillgradient"
// or "quorel_fillgradient_dithered" looked up by name, its GradientRequest
// laid in a handle, CallFunction.
#pragma once

#include "bitmap.h"
#include "host_kit.h"
#include "picture.h"

namespace quorel {

inline constexpr const char* kFillGradientName = "quorel_fillgradient";
inline constexpr const char* kFillGradientDitheredName = "quorel_fillgradient_dithered";

struct Gradient {
  GradientDirection direction;
  Rgb from, to;
  Rect rect;  // inside the bitmap, checked by the caller
  bool dithered = false;  // rounded by the library's ordered dither rather than truncated
};

// The request for painting the gradient over the bitmap in place.
GradientRequest gradientRequest(Bitmap& bitmap, const Gradient& gradient);

Result<void> paintGradient(const Library& library, Bitmap& bitmap, const Gradient& gradient);

}  // namespace quorel
