// pixman_gradient.h: pixman's linear gradient, the peer a user would
// otherwise pick, of the same size, direction and pixel size as a fill; an
// empty batch where the build has no pixman.
#pragma once

#include "timing.h"

#if QUOREL_PIXMAN
bench::Batch PixmanGradient(int direction, int bytesPerPixel, int width, int height);
#else
inline bench::Batch PixmanGradient(int, int, int, int) { return {}; }
#endif
