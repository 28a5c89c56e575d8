// TRAPS.EXE: a DOS-only program of the command frame that raises the two
// traps the frame takes over, so that the tests see them end in the frame's
// own stop (the buffered output first, then the runtime-error line).
// Word 1 picks the trap: Z the processor's division trap, O the overlay
// interrupt 3Fh; anything else writes its line and stops normally.
#include <stdint.h>

#include "frame/console.h"
#include "frame/program.h"
#include "frame/words.h"

void programMain() {
  writeLine("BEFORE");
  Text mode = wordAt(1);
  unsigned char m = mode.length == 1 ? mode.bytes[0] : 0;
  if (m == 'Z') {
    volatile uint16_t zero = 0;
    uint16_t quotient;
    asm volatile("xorw %%dx, %%dx\n\tdivw %1" : "=a"(quotient) : "r"(zero), "a"(1) : "dx");
  } else if (m == 'O') {
    asm volatile("int $0x3F");
  }
  writeLine("NO TRAP");
}
