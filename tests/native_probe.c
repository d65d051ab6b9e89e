/* native_probe.c: runs and exits 0 where this machine executes programs of
   the build's target directly. */
int main(void) { return 0; }
