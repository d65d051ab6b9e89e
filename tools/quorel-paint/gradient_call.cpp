#include "gradient_call.h"

#include <algorithm>
#include <string>

namespace quorel {

GradientRequest gradientRequest(Bitmap& bitmap, const Gradient& g) {
  GradientRequest r{};
  r.pixels = reinterpret_cast<uintptr_t>(bitmap.bytes().data());
  r.bytesPerPixel = bitmap.bytesPerPixel();
  r.rowPadding = bitmap.rowPadding();
  r.bitmapHeight = bitmap.size().height;
  r.bitmapWidth = bitmap.size().width;
  r.direction = g.direction;
  // The library counts rows and columns from 1; quorel-paint from 0.
  r.top = g.rect.top + 1;
  r.bottom = g.rect.bottom + 1;
  r.left = g.rect.left + 1;
  r.right = g.rect.right + 1;
  r.startRed = g.from.red;
  r.startGreen = g.from.green;
  r.startBlue = g.from.blue;
  r.endRed = g.to.red;
  r.endGreen = g.to.green;
  r.endBlue = g.to.blue;
  return r;
}

Result<void> paintGradient(const Library& library, Bitmap& bitmap, const Gradient& gradient) {
  // One handle for the request is all this thread needs; slots go unused.
  Tables tables(4, 4);
  Host host(library);
  auto info = checkInterface(host.initThread(tables));
  // The thread's context keeps the tables' addresses: take them back before the tables go.
  struct Forget {
    Host& host;
    ~Forget() { host.send(QUOREL_INIT_THREAD); }
  } forget{host};
  if (!info) return std::unexpected(info.error());
  auto functions = host.functions();
  // Both blends take the same request; only the name differs.
  const std::string name = gradient.dithered ? kFillGradientDitheredName : kFillGradientName;
  auto fill = std::ranges::find(functions, name, &FunctionInfo::name);
  if (fill == functions.end()) return std::unexpected("the library does not offer " + name);

  GradientRequest request = gradientRequest(bitmap, gradient);
  return host.callWithData(fill->routine, std::as_bytes(std::span(&request, 1)));
}

}  // namespace quorel
