/* compat_mode_probe.c: exits 0 where a 64-bit Linux process can switch to
   the 32-bit code segment and back, as Wine's WoW64 mode does to run 32-bit
   Windows code; exits 1 where the machine refuses 32-bit code (some virtual
   machines give user space no 32-bit code segment). Built for the machine
   itself, x86-64 only. */
#include <signal.h>
#include <stdlib.h>

static void Refused(int signal) {
  (void)signal;
  _Exit(1);
}

int main(void) {
  static struct __attribute__((packed)) {
    unsigned offset;
    unsigned short selector;
  } target;
  extern char compat_mode_return[];
  signal(SIGSEGV, Refused);
  signal(SIGBUS, Refused);
  target.offset = (unsigned)(unsigned long)compat_mode_return;
  target.selector = 0x23; /* Linux's 32-bit user code segment */
  __asm__ volatile(
      "lcall *%0\n"
      "jmp 1f\n"
      ".code32\n"
      "compat_mode_return: lret\n"
      ".code64\n"
      "1:"
      :
      : "m"(target)
      : "memory");
  return 0;
}
