/* row_writer.h: writing one row of a rectangle's pixels. Only bytes 0, 1 and
   2 (blue, green, red) of each pixel are written; any bytes after them keep
   their values. Rows of 3-byte pixels are plain byte runs; rows of 4-byte
   pixels are merged a word at a time; wider pixels go one by one.

   "stream" asks for stores that bypass the cache, for fills much larger
   than the cache, where reading each line in before overwriting it would
   double the memory traffic. Call RowsDone after the last streamed row. */
#ifndef QUOREL_ROW_WRITER_H
#define QUOREL_ROW_WRITER_H

#include <cstddef>
#include <cstdint>

#include "functions/colour_ramp.h"

/* A strip of colours is held packed: 3 bytes a pixel for 3-byte bitmaps,
   else 4 (blue, green, red, 0). */
inline size_t StripPixelBytes(size_t bytesPerPixel) { return bytesPerPixel == 3 ? 3 : 4; }

inline void PutColour(unsigned char* pixel, Colour colour) {
  pixel[0] = colour.blue;
  pixel[1] = colour.green;
  pixel[2] = colour.red;
}

/* Every pixel of the row gets one colour. */
void FillRow(unsigned char* row, Colour colour, size_t pixels, size_t bytesPerPixel, bool stream);

/* Pixel i of the row gets bytes 0..2 of source + i * sourcePixelBytes. For
   3-byte pixels sourcePixelBytes must be 3, for 4-byte pixels 4. */
void CopyRow(unsigned char* row, const unsigned char* source, size_t sourcePixelBytes, size_t pixels,
             size_t bytesPerPixel, bool stream);

void RowsDone(bool stream);

#endif
