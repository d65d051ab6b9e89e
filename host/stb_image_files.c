/* The image reader and writer the tool uses, compiled from the stb headers
   so that every target, cross-built ones included, has them. The reader
   takes PNG and BMP only, and gives its failures as readable sentences
   ("Corrupt PNG") rather than codes that can carry a damaged file's raw
   bytes. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#include <stb_image_write.h>
