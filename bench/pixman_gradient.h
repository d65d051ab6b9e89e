// pixman_gradient.h: pixman's linear gradient, the peer a user would
// otherwise pick, of the same size, direction and pixel size as a fill, and
// dithered by its 8x8 ordered matrix beside a dithered fill; an empty batch
// where the build has no pixman.
#pragma once

#include "timing.h"

#if QUOREL_PIXMAN
bench::Batch PixmanGradient(int direction, int bytesPerPixel, int width, int height, bool dithered);
#else
inline bench::Batch PixmanGradient(int, int, int, int, bool) { return {}; }
#endif
