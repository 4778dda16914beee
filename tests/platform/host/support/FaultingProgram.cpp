// A test program that faults: it says so, then writes through a null pointer, which nothing
// handles. The run it is started by must end at once and tell the crash.
#include <cstdio>

int main() {
  std::fprintf(stderr, "faulting now\n");
  std::fflush(stderr);
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
