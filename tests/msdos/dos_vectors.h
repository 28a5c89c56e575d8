// Interrupt vectors read and set straight through int 21h (35h, 25h), and
// the code segment, for the MS-DOS test programs that check or hook what
// the platform layer does and so must not go through it.
#ifndef TESTS_MSDOS_DOS_VECTORS_H
#define TESTS_MSDOS_DOS_VECTORS_H

#include <stdint.h>

inline uint32_t readVector(uint8_t number) {
  uint16_t offset, segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es\n\tcld"
               : "=b"(offset), "=d"(segment)
               : "a"(static_cast<uint16_t>(0x3500 | number))
               : "cc");
  return (static_cast<uint32_t>(segment) << 16) | offset;
}

inline void writeVector(uint8_t number, uint32_t address) {
  asm volatile("pushw %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpopw %%ds\n\tcld"
               :
               : "a"(static_cast<uint16_t>(0x2500 | number)),
                 "d"(static_cast<uint16_t>(address)),
                 "c"(static_cast<uint16_t>(address >> 16))
               : "cc", "memory");
}

inline uint16_t ownSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

#endif
