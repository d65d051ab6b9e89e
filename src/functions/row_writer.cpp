#include "functions/row_writer.h"

#include <cstdlib>
#include <cstring>

/* 1 where the fill may use SSE2 vector stores (streamed or not), else 0. */
#if defined(__SSE2__) && !defined(QUOREL_NO_SIMD)
#include <immintrin.h>
#define QUOREL_USE_SSE2 1
#else
#define QUOREL_USE_SSE2 0
#endif

/* 1 where rows in the cache may also be written 32 bytes at a time, on
   processors that have AVX2 (asked at run time). Only on 64-bit ELF
   targets: GCC cannot keep 32-byte vectors aligned on the stack for Windows
   targets. */
#if QUOREL_USE_SSE2 && defined(__x86_64__) && defined(__ELF__)
#define QUOREL_USE_AVX2 1
#else
#define QUOREL_USE_AVX2 0
#endif

#define QUOREL_INLINE inline __attribute__((always_inline))

/* The helpers below take and return 32-byte vectors, whose passing differs
   with and without AVX; every one is inlined into its caller, so no call
   crosses that boundary. */
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

/* Vectors as the compiler's generic types: in a function built for AVX2 a
   32-byte vector is one register; the 8-byte word serves where there is no
   SSE2. Loads and stores go through memcpy, so any address will do. */
typedef uint64_t Word;
typedef uint64_t V16 __attribute__((vector_size(16)));
typedef uint64_t V32 __attribute__((vector_size(32)));

template <class V>
QUOREL_INLINE V Load(const unsigned char* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
QUOREL_INLINE void Store(unsigned char* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

/* The bytes of a 3-byte colour repeated, as 8-byte words: word k holds
   bytes 8k..8k+7 of a run that starts with blue, whose byte i is channel
   i % 3. Built in registers: a pattern assembled in memory with narrow
   stores and read back wide would stall on every row. */
struct Run24 {
  Word word[3];
};

QUOREL_INLINE Run24 RunOf(PackedColour colour) {
  Word c = colour;
  Word w0 = c | c << 24 | c << 48;
  Word s1 = w0 >> 16, w1 = s1 | s1 << 48;
  Word s2 = w1 >> 16, w2 = s2 | s2 << 48;
  return {{w0, w1, w2}};
}

/* Word k of the run starts at channel 8k % 3, so a vector that starts at
   channel 0, 1 or 2 is made of words 0 1 2 0 .., 2 0 1 2 .. or 1 2 0 1 .. */
constexpr unsigned char kWordOrder[3][4] = {{0, 1, 2, 0}, {2, 0, 1, 2}, {1, 2, 0, 1}};

/* The run's bytes as a vector that starts at channel `phase`. */
template <class V>
QUOREL_INLINE V At(const Run24& run, size_t phase) {
  const unsigned char* k = kWordOrder[phase];
  if constexpr (sizeof(V) == 8) {
    return run.word[k[0]];
  } else if constexpr (sizeof(V) == 16) {
    return V{run.word[k[0]], run.word[k[1]]};
  } else {
    return V{run.word[k[0]], run.word[k[1]], run.word[k[2]], run.word[k[3]]};
  }
}

/* The channel at offset + step, from the channel at offset; phase < 3. */
QUOREL_INLINE size_t PhaseAfter(size_t phase, size_t step) {
  size_t next = phase + step % 3;
  return next >= 3 ? next - 3 : next;
}

/* Bytes [begin, end) of a row whose byte 0 is blue, where
   sizeof(V) <= end - begin <= 3 * sizeof(V): two or three stores, the last
   one overlapping the others. */
template <class V>
QUOREL_INLINE void Span3(unsigned char* row, const Run24& run, size_t begin, size_t end) {
  constexpr size_t w = sizeof(V);
  const size_t phase = begin % 3;
  Store(row + begin, At<V>(run, phase));
  if (end - begin > 2 * w) Store(row + begin + w, At<V>(run, PhaseAfter(phase, w)));
  Store(row + end - w, At<V>(run, (end - w) % 3));
}

/* The same for a whole row of 3-byte pixels, whose phases are known. */
template <class V>
QUOREL_INLINE void Span3Whole(unsigned char* row, const Run24& run, size_t bytes) {
  constexpr size_t w = sizeof(V);
  Store(row, At<V>(run, 0));
  if (bytes > 2 * w) Store(row + w, At<V>(run, w % 3));
  Store(row + bytes - w, At<V>(run, (3 - w % 3) % 3));
}

/* Bytes [begin, end), fewer than 8 of them. */
QUOREL_INLINE void Short3(unsigned char* row, const Run24& run, size_t begin, size_t end) {
  const size_t bytes = end - begin;
  if (bytes >= 4) {
    uint32_t head = static_cast<uint32_t>(At<Word>(run, begin % 3));
    uint32_t tail = static_cast<uint32_t>(At<Word>(run, (end - 4) % 3));
    Store(row + begin, head);
    Store(row + end - 4, tail);
  } else if (bytes >= 2) {
    uint16_t head = static_cast<uint16_t>(At<Word>(run, begin % 3));
    uint16_t tail = static_cast<uint16_t>(At<Word>(run, (end - 2) % 3));
    Store(row + begin, head);
    Store(row + end - 2, tail);
  } else if (bytes == 1) {
    row[begin] = static_cast<unsigned char>(At<Word>(run, begin % 3));
  }
}

/* Bytes to the next multiple of `alignment` (a power of two) from p. */
QUOREL_INLINE size_t BytesToAlignment(const unsigned char* p, size_t alignment) {
  return (alignment - (reinterpret_cast<uintptr_t>(p) & (alignment - 1))) & (alignment - 1);
}

/* Bytes 0..bytes of the row, at least three vectors, bytes a multiple of 3.
   One unaligned vector covers the bytes before the first aligned address;
   from there whole periods of three aligned vectors (a store that crosses
   cache lines costs two), then the last period again, overlapping. */
template <class V>
QUOREL_INLINE void Long3(unsigned char* row, const Run24& run, size_t bytes) {
  constexpr size_t w = sizeof(V);
  const size_t head = BytesToAlignment(row, w);
  Store(row, At<V>(run, 0));
  const size_t pa = head % 3, pb = PhaseAfter(pa, w), pc = PhaseAfter(pb, w);
  const V a = At<V>(run, pa), b = At<V>(run, pb), c = At<V>(run, pc);
  size_t done = head;
  for (; done + 3 * w <= bytes; done += 3 * w) {
    Store(row + done, a);
    Store(row + done + w, b);
    Store(row + done + 2 * w, c);
  }
  if (done < bytes) {
    Store(row + bytes - 3 * w, At<V>(run, 0));
    Store(row + bytes - 2 * w, At<V>(run, w % 3));
    Store(row + bytes - w, At<V>(run, 2 * w % 3));
  }
}

/* Bytes [begin, end) of any length, in stores of at most 16 bytes. */
QUOREL_INLINE void Any3(unsigned char* row, const Run24& run, size_t begin, size_t end) {
  const size_t bytes = end - begin;
  if (bytes < 8) return Short3(row, run, begin, end);
#if QUOREL_USE_SSE2
  if (bytes < 16) return Span3<Word>(row, run, begin, end);
  if (bytes <= 48) return Span3<V16>(row, run, begin, end);
  for (; begin + 48 <= end; begin += 48) Span3<V16>(row, run, begin, begin + 48);
  if (begin < end) Span3<V16>(row, run, end - 48, end);
#else
  if (bytes <= 24) return Span3<Word>(row, run, begin, end);
  for (; begin + 24 <= end; begin += 24) Span3<Word>(row, run, begin, begin + 24);
  if (begin < end) Span3<Word>(row, run, end - 24, end);
#endif
}

/* A row of 3-byte pixels in the cache; bytes is a multiple of 3. */
QUOREL_INLINE void Fill3(unsigned char* row, const Run24& run, size_t bytes) {
  if (bytes < 8) return Short3(row, run, 0, bytes);
#if QUOREL_USE_SSE2
  if (bytes < 16) return Span3Whole<Word>(row, run, bytes);
  if (bytes < 48) return Span3Whole<V16>(row, run, bytes);
  Long3<V16>(row, run, bytes);
#else
  if (bytes < 24) return Span3Whole<Word>(row, run, bytes);
  Long3<Word>(row, run, bytes);
#endif
}

/* Copies of fewer than 64 bytes in two to four overlapping loads and stores;
   larger ones go to memcpy. Source and row never overlap. */
QUOREL_INLINE void Copy(unsigned char* row, const unsigned char* source, size_t bytes) {
  if (bytes >= 64 || (!QUOREL_USE_SSE2 && bytes >= 16)) {
    std::memcpy(row, source, bytes);
  } else if (bytes >= 32) {
    V16 a = Load<V16>(source), b = Load<V16>(source + 16);
    V16 c = Load<V16>(source + bytes - 32), d = Load<V16>(source + bytes - 16);
    Store(row, a), Store(row + 16, b), Store(row + bytes - 32, c), Store(row + bytes - 16, d);
  } else if (bytes >= 16) {
    V16 a = Load<V16>(source), b = Load<V16>(source + bytes - 16);
    Store(row, a), Store(row + bytes - 16, b);
  } else if (bytes >= 8) {
    Word a = Load<Word>(source), b = Load<Word>(source + bytes - 8);
    Store(row, a), Store(row + bytes - 8, b);
  } else if (bytes >= 4) {
    uint32_t a = Load<uint32_t>(source), b = Load<uint32_t>(source + bytes - 4);
    Store(row, a), Store(row + bytes - 4, b);
  } else if (bytes >= 2) {
    uint16_t a = Load<uint16_t>(source), b = Load<uint16_t>(source + bytes - 2);
    Store(row, a), Store(row + bytes - 2, b);
  } else if (bytes == 1) {
    row[0] = source[0];
  }
}

constexpr uint32_t kColourBytes = 0x00FFFFFFu; /* little-endian: bytes 0..2 */

/* 4-byte pixels keep byte 3 and take bytes 0..2 from the colour, or from the
   source's pixel. Merging a pixel twice gives the same bytes, so the last
   vector of a row may overlap the one before it. */
template <class V>
QUOREL_INLINE V Merge(V pixels, V colours) {
  const V keep = V{} + ((Word{~kColourBytes} << 32) | ~kColourBytes);
  return (pixels & keep) | (colours & ~keep);
}

QUOREL_INLINE void MergeWord(unsigned char* pixel, uint32_t colour) {
  Store(pixel, (Load<uint32_t>(pixel) & ~kColourBytes) | (colour & kColourBytes));
}

/* Rows of at least one vector: the first vector unaligned, then aligned
   ones from the first aligned address on, the last one overlapping. Where
   rows are not 4-byte aligned no vector can be both aligned and made of
   whole pixels, and the rest follow the first. */
QUOREL_INLINE size_t MergeStart(const unsigned char* row, size_t vector) {
  size_t head = BytesToAlignment(row, vector);
  return head % 4 == 0 ? head : vector;
}

template <class V>
QUOREL_INLINE void MergeFill4(unsigned char* row, uint32_t colour, size_t bytes) {
  const V fill = V{} + (static_cast<Word>(colour) << 32 | colour);
  Store(row, Merge(Load<V>(row), fill));
  size_t done = MergeStart(row, sizeof(V));
  for (; done + sizeof(V) <= bytes; done += sizeof(V)) Store(row + done, Merge(Load<V>(row + done), fill));
  if (done < bytes) Store(row + bytes - sizeof(V), Merge(Load<V>(row + bytes - sizeof(V)), fill));
}

template <class V>
QUOREL_INLINE void MergeCopy4(unsigned char* row, const unsigned char* source, size_t bytes) {
  Store(row, Merge(Load<V>(row), Load<V>(source)));
  size_t done = MergeStart(row, sizeof(V));
  for (; done + sizeof(V) <= bytes; done += sizeof(V)) {
    Store(row + done, Merge(Load<V>(row + done), Load<V>(source + done)));
  }
  if (done < bytes) {
    size_t last = bytes - sizeof(V);
    Store(row + last, Merge(Load<V>(row + last), Load<V>(source + last)));
  }
}

/* Rows of 4-byte pixels narrower than a 16-byte vector, or all of them where
   there is no SSE2: a word at a time. */
QUOREL_INLINE void SmallFill4(unsigned char* row, uint32_t colour, size_t bytes) {
  for (size_t done = 0; done < bytes; done += 4) MergeWord(row + done, colour);
}

QUOREL_INLINE void SmallCopy4(unsigned char* row, const unsigned char* source, size_t bytes) {
  for (size_t done = 0; done < bytes; done += 4) MergeWord(row + done, Load<uint32_t>(source + done));
}

#if QUOREL_USE_AVX2
#if defined(QUOREL_TEST_HOOKS)
/* The testable build can be told to use less than the processor has, so
   that the tests reach every path on any machine: QUOREL_TEST_SIMD=avx2
   leaves out masked stores, sse2 AVX2 as well. */
int SimdLevel() {
  const char* level = std::getenv("QUOREL_TEST_SIMD");
  if (level == nullptr) return 2;
  return std::strcmp(level, "sse2") == 0 ? 0 : std::strcmp(level, "avx2") == 0 ? 1 : 2;
}
#else
constexpr int SimdLevel() { return 2; }
#endif

bool HasAvx2() { return SimdLevel() >= 1 && __builtin_cpu_supports("avx2"); }

/* Byte i of a 32-byte vector that starts at channel p is channel (p + i) % 3,
   taken by a byte shuffle from a colour repeated in every 4 bytes. */
struct Shuffles {
  alignas(32) unsigned char byPhase[3][32];
};
constexpr Shuffles MakeShuffles() {
  Shuffles s{};
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 32; ++i) s.byPhase[p][i] = static_cast<unsigned char>((p + i) % 3);
  return s;
}
constexpr Shuffles kShuffles = MakeShuffles();

__attribute__((target("avx2"))) inline __m256i At32(__m256i colours, size_t phase) {
  return _mm256_shuffle_epi8(colours, _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffles.byPhase[phase])));
}

/* As Long3, 32 bytes a store, the vectors built in registers. */
__attribute__((target("avx2"))) void Fill3Avx2(unsigned char* row, PackedColour colour, size_t bytes) {
  const __m256i colours = _mm256_set1_epi32(static_cast<int>(colour));
  const __m256i first = At32(colours, 0), second = At32(colours, 2), third = At32(colours, 1);
  const size_t head = BytesToAlignment(row, 32);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), first);
  const size_t pa = head % 3, pb = PhaseAfter(pa, 32), pc = PhaseAfter(pb, 32);
  const __m256i a = At32(colours, pa), b = At32(colours, pb), c = At32(colours, pc);
  size_t done = head;
  for (; done + 96 <= bytes; done += 96) {
    auto* out = reinterpret_cast<__m256i*>(row + done);
    _mm256_store_si256(out, a);
    _mm256_store_si256(out + 1, b);
    _mm256_store_si256(out + 2, c);
  }
  if (done < bytes) {
    auto* out = reinterpret_cast<__m256i*>(row + bytes - 96);
    _mm256_storeu_si256(out, first);
    _mm256_storeu_si256(out + 1, second);
    _mm256_storeu_si256(out + 2, third);
  }
}

/* With AVX-512 a store can leave bytes out: 4-byte pixels get bytes 0..2
   without their rows being read at all. */
bool HasMaskedStores() {
  return SimdLevel() >= 2 && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

#define QUOREL_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
constexpr uint32_t kColourLanes = 0x77777777u; /* bytes 0..2 of each 4 */

QUOREL_AVX512 inline __mmask32 FirstBytes(size_t count) {
  return count >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((uint32_t{1} << count) - 1);
}

/* A first store up to the first 32-byte aligned address (where that falls on
   a pixel boundary), aligned stores, and a last one cut to the row's end. */
QUOREL_AVX512 void MaskedFill4(unsigned char* row, uint32_t colour, size_t bytes) {
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(colour));
  size_t done = BytesToAlignment(row, 32);
  if (done % 4 != 0 || done > bytes) done = 0;
  if (done > 0) _mm256_mask_storeu_epi8(row, kColourLanes & FirstBytes(done), fill);
  for (; done + 32 <= bytes; done += 32) _mm256_mask_storeu_epi8(row + done, kColourLanes, fill);
  if (done < bytes) _mm256_mask_storeu_epi8(row + done, kColourLanes & FirstBytes(bytes - done), fill);
}

QUOREL_AVX512 void MaskedCopy4(unsigned char* row, const unsigned char* source, size_t bytes) {
  size_t done = BytesToAlignment(row, 32);
  if (done % 4 != 0 || done > bytes) done = 0;
  if (done > 0) {
    const __mmask32 first = kColourLanes & FirstBytes(done);
    _mm256_mask_storeu_epi8(row, first, _mm256_maskz_loadu_epi8(first, source));
  }
  for (; done + 32 <= bytes; done += 32) {
    _mm256_mask_storeu_epi8(row + done, kColourLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + done)));
  }
  if (done < bytes) {
    const __mmask32 last = kColourLanes & FirstBytes(bytes - done);
    _mm256_mask_storeu_epi8(row + done, last, _mm256_maskz_loadu_epi8(last, source + done));
  }
}

__attribute__((target("avx2"))) void MergeFill4Avx2(unsigned char* row, uint32_t colour, size_t bytes) {
  MergeFill4<V32>(row, colour, bytes);
}

__attribute__((target("avx2"))) void MergeCopy4Avx2(unsigned char* row, const unsigned char* source, size_t bytes) {
  MergeCopy4<V32>(row, source, bytes);
}
#endif

#if QUOREL_USE_SSE2
/* 48 bytes a step as three streamed vectors, which need 16-byte aligned
   addresses; the few bytes before and after go through the cache. */
void StreamFill3(unsigned char* row, const Run24& run, size_t bytes) {
  size_t head = BytesToAlignment(row, 16);
  if (head + 48 > bytes) return Fill3(row, run, bytes);
  Any3(row, run, 0, head);
  const __m128i a = reinterpret_cast<__m128i>(At<V16>(run, head % 3));
  const __m128i b = reinterpret_cast<__m128i>(At<V16>(run, (head + 16) % 3));
  const __m128i c = reinterpret_cast<__m128i>(At<V16>(run, (head + 32) % 3));
  size_t done = head;
  for (; done + 48 <= bytes; done += 48) {
    auto* out = reinterpret_cast<__m128i*>(row + done);
    _mm_stream_si128(out, a);
    _mm_stream_si128(out + 1, b);
    _mm_stream_si128(out + 2, c);
  }
  Any3(row, run, done, bytes);
}

void StreamCopy(unsigned char* row, const unsigned char* source, size_t bytes) {
  size_t head = BytesToAlignment(row, 16);
  if (head + 64 > bytes) return Copy(row, source, bytes);
  Copy(row, source, head);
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
  Copy(row + done, source + done, bytes - done);
}
#endif

}  // namespace

void FillRow(unsigned char* row, PackedColour colour, size_t pixels, size_t bytesPerPixel, bool stream) {
  if (bytesPerPixel == 3) {
    // One or two pixels, as in a narrow column: a couple of stores.
    if (pixels == 1) return PutColour(row, colour);
    if (pixels == 2) {
      PutColourWord(row, colour | colour << 24);
      return Store(row + 4, static_cast<uint16_t>(colour >> 8));
    }
    const size_t bytes = 3 * pixels;
#if QUOREL_USE_AVX2
    if (!stream && bytes >= 96 && HasAvx2()) return Fill3Avx2(row, colour, bytes);
#endif
    const Run24 run = RunOf(colour);
#if QUOREL_USE_SSE2
    if (stream) return StreamFill3(row, run, bytes);
#endif
    (void)stream;
    return Fill3(row, run, bytes);
  }
  if (bytesPerPixel == 4) {
    const uint32_t word = colour;
    const size_t bytes = 4 * pixels;
#if QUOREL_USE_AVX2
    // Masked stores only in the cache: to memory they run at a third of the
    // speed of reading and merging (4096² fills, this machine).
    if (!stream && HasMaskedStores()) return MaskedFill4(row, word, bytes);
    if (bytes >= 32 && HasAvx2()) return MergeFill4Avx2(row, word, bytes);
#endif
#if QUOREL_USE_SSE2
    if (bytes >= 16) return MergeFill4<V16>(row, word, bytes);
#endif
    return SmallFill4(row, word, bytes);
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
    return Copy(row, source, 3 * pixels);
  }
  if (bytesPerPixel == 4) {
    const size_t bytes = 4 * pixels;
#if QUOREL_USE_AVX2
    if (!stream && HasMaskedStores()) return MaskedCopy4(row, source, bytes);
    if (bytes >= 32 && HasAvx2()) return MergeCopy4Avx2(row, source, bytes);
#endif
#if QUOREL_USE_SSE2
    if (bytes >= 16) return MergeCopy4<V16>(row, source, bytes);
#endif
    return SmallCopy4(row, source, bytes);
  }
  for (size_t i = 0; i < pixels; ++i) std::memcpy(row + i * bytesPerPixel, source + i * sourcePixelBytes, 3);
}

void RowsDone(bool stream) {
#if QUOREL_USE_SSE2
  if (stream) _mm_sfence();
#endif
  (void)stream;
}
