/* The image reader and writer the tool uses, compiled from the stb headers
   so that every target, cross-built ones included, has them. The reader
   takes PNG and BMP only, and gives its failures as readable sentences
   ("Corrupt PNG") rather than codes that can carry a damaged file's raw
   bytes. */
#include <stdlib.h>

/* No block the reader needs for a picture quorel-paint takes comes near
   1 GiB (the largest, a 16-bit RGBA PNG of 2^26 pixels, decodes into
   512 MiB). A damaged compressed stream can make it grow its output toward
   4 GiB; refused here, the reader fails with "Out of memory" instead. */
#define QUOREL_STB_MAX_BLOCK ((size_t)1 << 30)

static void* quorel_stb_malloc(size_t size) { return size <= QUOREL_STB_MAX_BLOCK ? malloc(size) : NULL; }

static void* quorel_stb_realloc(void* block, size_t size) {
  return size <= QUOREL_STB_MAX_BLOCK ? realloc(block, size) : NULL;
}

#define STBI_MALLOC quorel_stb_malloc
#define STBI_REALLOC quorel_stb_realloc
#define STBI_FREE free

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#include <stb_image_write.h>
