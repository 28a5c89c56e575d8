// Start-up of the x87 check build: before main, the x87's control word is
// loaded with all exceptions masked, rounding to nearest and the precision
// the build asks for: 53 bits (027Fh, where the x87 rounds as an IEEE double
// unit does) or the x87's full 64 bits (037Fh, what Linux starts with).
#ifndef VANTOR_X87_CONTROL_WORD
#define VANTOR_X87_CONTROL_WORD 0x027F
#endif

namespace {

__attribute__((constructor)) void loadControlWord() {
  const unsigned short kControlWord = VANTOR_X87_CONTROL_WORD;
  asm volatile("fldcw %0" : : "m"(kControlWord));
}

}  // namespace
