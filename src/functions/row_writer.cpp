#include "functions/row_writer.h"

#include <cstring>

/* 1 where the fill may use SSE2 vector stores (streamed or not), else 0. */
#if defined(__SSE2__) && !defined(QUOREL_NO_SIMD)
#include <emmintrin.h>
#define QUOREL_USE_SSE2 1
#else
#define QUOREL_USE_SSE2 0
#endif

namespace {

/* A run of one colour's bytes, 24 at a time as three 8-byte words, starting
   at channel `phase` (0 blue, 1 green, 2 red). Built in registers: a
   pattern assembled in memory with narrow stores and read back wide would
   stall on every row. */
struct Run24 {
  uint64_t word[3];
};

uint32_t Packed(Colour colour) {
  return colour.blue | static_cast<uint32_t>(colour.green) << 8 | static_cast<uint32_t>(colour.red) << 16;
}

/* The colour's three bytes starting at channel `phase`. */
uint64_t Rotated(uint32_t packed, size_t phase) {
  if (phase == 0) return packed;
  if (phase == 1) return (packed >> 8) | (packed & 0xFFu) << 16;
  return (packed >> 16) | (packed & 0xFFFFu) << 8;
}

Run24 RunAt(Colour colour, size_t phase) {
  uint32_t packed = Packed(colour);
  Run24 run;
  for (size_t k = 0; k < 3; ++k) {
    uint64_t c = Rotated(packed, (phase + 2 * k) % 3);  // byte 8k is channel (phase + 8k) % 3
    run.word[k] = c | c << 24 | c << 48;
  }
  return run;
}

void FillRow3(unsigned char* row, Colour colour, size_t bytes, size_t phase) {
  if (bytes == 0) return;
  Run24 run = RunAt(colour, phase);
  size_t done = 0;
  for (; done + 24 <= bytes; done += 24) std::memcpy(row + done, run.word, 24);
  const auto* tail = reinterpret_cast<const unsigned char*>(run.word);
  for (size_t i = 0; done + i < bytes; ++i) row[done + i] = tail[i];
}

uint32_t Load32(const unsigned char* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

void Store32(unsigned char* p, uint32_t word) { std::memcpy(p, &word, 4); }

constexpr uint32_t kColourBytes = 0x00FFFFFFu; /* little-endian: bytes 0..2 */

#if QUOREL_USE_SSE2
size_t BytesToAlignment(const unsigned char* p) { return (16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15; }

/* 48 bytes a step as three vectors; streamed stores need 16-byte aligned
   addresses, so a streamed row starts with a few plain bytes. */
void VectorFillRow3(unsigned char* row, Colour colour, size_t bytes, bool stream) {
  size_t head = stream ? BytesToAlignment(row) : 0;
  if (head + 48 > bytes) return FillRow3(row, colour, bytes, 0);
  FillRow3(row, colour, head, 0);
  Run24 run = RunAt(colour, head % 3);
  const __m128i a = _mm_set_epi64x(static_cast<long long>(run.word[1]), static_cast<long long>(run.word[0]));
  const __m128i b = _mm_set_epi64x(static_cast<long long>(run.word[0]), static_cast<long long>(run.word[2]));
  const __m128i c = _mm_set_epi64x(static_cast<long long>(run.word[2]), static_cast<long long>(run.word[1]));
  size_t done = head;
  if (stream) {
    for (; done + 48 <= bytes; done += 48) {
      auto* out = reinterpret_cast<__m128i*>(row + done);
      _mm_stream_si128(out, a);
      _mm_stream_si128(out + 1, b);
      _mm_stream_si128(out + 2, c);
    }
  } else {
    for (; done + 48 <= bytes; done += 48) {
      auto* out = reinterpret_cast<__m128i*>(row + done);
      _mm_storeu_si128(out, a);
      _mm_storeu_si128(out + 1, b);
      _mm_storeu_si128(out + 2, c);
    }
  }
  FillRow3(row + done, colour, bytes - done, done % 3);
}

void StreamCopy(unsigned char* row, const unsigned char* source, size_t bytes) {
  size_t head = BytesToAlignment(row);
  if (head + 64 > bytes) {
    std::memcpy(row, source, bytes);
    return;
  }
  std::memcpy(row, source, head);
  size_t done = head;
  for (; done + 64 <= bytes; done += 64) {
    auto* in = reinterpret_cast<const __m128i*>(source + done);
    auto* out = reinterpret_cast<__m128i*>(row + done);
    __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    _mm_stream_si128(out, a);
    _mm_stream_si128(out + 1, b);
    _mm_stream_si128(out + 2, c);
    _mm_stream_si128(out + 3, d);
  }
  std::memcpy(row + done, source + done, bytes - done);
}

/* Four pixels at a time: keep byte 3 of each, take bytes 0..2 from the colour. */
size_t MergeFill4(unsigned char* row, uint32_t colour, size_t pixels) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~kColourBytes));
  const __m128i fill = _mm_set1_epi32(static_cast<int>(colour));
  size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(row + 4 * i);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keep), fill));
  }
  return i;
}

size_t MergeCopy4(unsigned char* row, const unsigned char* source, size_t pixels) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~kColourBytes));
  size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(row + 4 * i);
    __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keep), _mm_andnot_si128(keep, from)));
  }
  return i;
}
#else
size_t MergeFill4(unsigned char*, uint32_t, size_t) { return 0; }
size_t MergeCopy4(unsigned char*, const unsigned char*, size_t) { return 0; }
#endif

}  // namespace

void FillRow(unsigned char* row, Colour colour, size_t pixels, size_t bytesPerPixel, bool stream) {
  if (bytesPerPixel == 3) {
#if QUOREL_USE_SSE2
    return VectorFillRow3(row, colour, 3 * pixels, stream);
#else
    (void)stream;
    return FillRow3(row, colour, 3 * pixels, 0);
#endif
  }
  if (bytesPerPixel == 4) {
    uint32_t word = Packed(colour);
    for (size_t i = MergeFill4(row, word, pixels); i < pixels; ++i) {
      unsigned char* pixel = row + 4 * i;
      Store32(pixel, (Load32(pixel) & ~kColourBytes) | word);
    }
    return;
  }
  for (size_t i = 0; i < pixels; ++i) PutColour(row + i * bytesPerPixel, colour);
}

void CopyRow(unsigned char* row, const unsigned char* source, size_t sourcePixelBytes, size_t pixels,
             size_t bytesPerPixel, bool stream) {
  if (bytesPerPixel == 3) {
#if QUOREL_USE_SSE2
    if (stream) return StreamCopy(row, source, 3 * pixels);
#endif
    (void)stream;
    std::memmove(row, source, 3 * pixels);
    return;
  }
  if (bytesPerPixel == 4) {
    for (size_t i = MergeCopy4(row, source, pixels); i < pixels; ++i) {
      unsigned char* pixel = row + 4 * i;
      Store32(pixel, (Load32(pixel) & ~kColourBytes) | (Load32(source + 4 * i) & kColourBytes));
    }
    return;
  }
  for (size_t i = 0; i < pixels; ++i) std::memcpy(row + i * bytesPerPixel, source + i * sourcePixelBytes, 3);
}

void RowsDone(bool stream) {
#if QUOREL_USE_SSE2
  if (stream) _mm_sfence();
#endif
  (void)stream;
}
