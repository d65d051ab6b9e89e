/* program_probe.c: prints one line and exits 0. Built with the build's own
   toolchain and run the way its tests run (cmake/program_runner.cmake), it
   tells whether this machine runs the build's programs at all. */
#include <stdio.h>

int main(void) {
  printf("probe ran: %u-bit program\n", (unsigned)(8 * sizeof(void*)));
  return 0;
}
