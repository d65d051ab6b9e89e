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
#include <cstring>

#include "functions/colour_ramp.h"

/* A strip of colours is held packed: 3 bytes a pixel for 3-byte bitmaps,
   else 4 (blue, green, red, 0). */
inline size_t StripPixelBytes(size_t bytesPerPixel) { return bytesPerPixel == 3 ? 3 : 4; }

/* Bytes 0..2 of the pixel get the colour. */
inline void PutColour(unsigned char* pixel, PackedColour colour) {
  uint16_t low = static_cast<uint16_t>(colour);
  std::memcpy(pixel, &low, 2);
  pixel[2] = static_cast<unsigned char>(colour >> 16);
}

/* The colour in bytes 0..2 and 0 in byte 3, in one store: for a strip's
   4-byte pixel, or a 3-byte pixel whose next one is written after it. */
inline void PutColourWord(unsigned char* pixel, PackedColour colour) { std::memcpy(pixel, &colour, 4); }

/* Rows of one or two 3-byte pixels, as in a narrow column, cost a couple of
   stores: inline, the call of FillRow or CopyRow would cost more. */
inline bool IsNarrow3(size_t pixels, size_t bytesPerPixel) { return bytesPerPixel == 3 && pixels <= 2; }

inline void FillNarrow3(unsigned char* row, PackedColour colour, size_t pixels) {
  if (pixels == 2) {
    PutColourWord(row, colour | colour << 24);
    PutColour(row + 3, colour);
  } else {
    PutColour(row, colour);
  }
}

inline void CopyNarrow3(unsigned char* row, const unsigned char* source, size_t pixels) {
  if (pixels == 2) {
    uint32_t head, tail;
    std::memcpy(&head, source, 4);
    std::memcpy(&tail, source + 2, 4);
    std::memcpy(row, &head, 4);
    std::memcpy(row + 2, &tail, 4);
  } else {
    uint16_t low;
    std::memcpy(&low, source, 2);
    std::memcpy(row, &low, 2);
    row[2] = source[2];
  }
}

/* Every pixel of the row gets one colour. */
void FillRow(unsigned char* row, PackedColour colour, size_t pixels, size_t bytesPerPixel, bool stream);

/* Pixel i of the row gets bytes 0..2 of source + i * sourcePixelBytes. For
   3-byte pixels sourcePixelBytes must be 3, for 4-byte pixels 4. */
void CopyRow(unsigned char* row, const unsigned char* source, size_t sourcePixelBytes, size_t pixels,
             size_t bytesPerPixel, bool stream);

void RowsDone(bool stream);

#endif
