// Deliberate faults that a program of the sanitizer build must stop on: they
// prove that the checks are compiled in and that the first finding ends the
// run instead of letting it go on.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  volatile int past = argc + 2;  // 4: the byte just past a 4-byte block
  int result = 0;
  if (std::strcmp(argv[1], "heap") == 0) {
    // A size the compiler cannot see, so that AddressSanitizer and not the
    // object-size check of UndefinedBehaviorSanitizer finds the overflow.
    char* block = static_cast<char*>(std::calloc(static_cast<size_t>(past), 1));
    result = block[past];
    std::free(block);
  } else if (std::strcmp(argv[1], "shift") == 0) {
    volatile int count = past + 28;  // 32: beyond the width of int
    result = 1 << count;
  } else {
    return 2;
  }
  std::printf("survived %d\n", result);
  return 0;
}
