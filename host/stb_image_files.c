/* The image reader and writer the tool uses, compiled from the stb headers
   so that every target, cross-built ones included, has them. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#include <stb_image.h>
#include <stb_image_write.h>
