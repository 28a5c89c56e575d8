// HOOK.EXE: a DOS-only test program that starts another program with a hook
// on int 21h in front of DOS, to play what a real DOS kernel does and DOSBox
// does not: an interrupt request at the entry of a write, and a device fault
// while the disk buffers are written out. It writes nothing itself.
//
//   HOOK B n PROGRAM [WORDS]  raises int 23h at the entry of the n-th write
//                             (function 40h, handle 1); if the handler returns,
//                             the write goes on, as DOS restarts the call
//   HOOK C n PROGRAM [WORDS]  every commit (function 68h on handle 1, or the
//                             disk reset 0Dh) raises int 24h with fault code n
//                             and fails as DOS does after the answer "fail"
//   HOOK N 0 PROGRAM [WORDS]  only counts: exit code = the number of writes
//   HOOK M 0 PROGRAM [WORDS]  only counts: exit code = the number of commits
//
// In B and C the exit code is the program's own; 248 when a device-fault
// question was not answered with "fail", 249 when the program could not be
// started.
#include "platform/platform.h"
#include "tests/msdos/dos_vectors.h"

extern "C" {
void hookEntry();
extern volatile uint8_t hookMode;
extern volatile uint16_t hookTarget;
extern volatile uint16_t hookWrites;
extern volatile uint16_t hookCommits;
extern volatile uint8_t hookAnswer;
extern volatile uint16_t hookOld[2];
}

// The platform layer refers to the frame's stop; no trap is taken over here.
void errorStop(uint16_t errorNumber) {
  platform::endProcess(static_cast<uint8_t>(errorNumber));
}

namespace {

struct Word {
  const unsigned char* data;
  uint16_t length;
};

// The n-th word (from 0) of the tail, and where the tail goes on after it.
Word wordAt(uint16_t n, const unsigned char** after) {
  platform::Bytes tail = platform::tailPiece(0);
  uint16_t at = 0;
  Word word = {tail.data, 0};
  for (uint16_t count = 0; count <= n; ++count) {
    while (at < tail.length && tail.data[at] <= 32) ++at;
    uint16_t start = at;
    while (at < tail.length && tail.data[at] > 32) ++at;
    word.data = tail.data + start;
    word.length = static_cast<uint16_t>(at - start);
  }
  *after = tail.data + at;
  return word;
}

uint16_t decimalOf(Word word) {
  uint16_t value = 0;
  for (uint16_t i = 0; i < word.length; ++i) {
    value = static_cast<uint16_t>(value * 10 + (word.data[i] - '0'));
  }
  return value;
}

// The exit code of the program started last (int 21h 4Dh).
uint8_t childExitCode() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21\n\tcld" : "+a"(ax) : : "cc");
  return static_cast<uint8_t>(ax & 0xFF);
}

}  // namespace

void frameMain() {
  const unsigned char* rest;
  Word mode = wordAt(0, &rest);
  Word number = wordAt(1, &rest);
  Word program = wordAt(2, &rest);
  char path[80];
  uint16_t length = program.length < sizeof path - 1 ? program.length : sizeof path - 1;
  for (uint16_t i = 0; i < length; ++i) path[i] = static_cast<char>(program.data[i]);
  path[length] = 0;
  platform::Bytes tail = platform::tailPiece(0);
  uint16_t argumentsLength = static_cast<uint16_t>(tail.data + tail.length - rest);

  hookMode = mode.length == 1 ? mode.data[0] : 0;
  hookTarget = decimalOf(number);
  hookAnswer = 0xFF;
  uint32_t old = readVector(0x21);
  hookOld[0] = static_cast<uint16_t>(old);
  hookOld[1] = static_cast<uint16_t>(old >> 16);
  writeVector(0x21, (static_cast<uint32_t>(ownSegment()) << 16) |
                        static_cast<uint16_t>(reinterpret_cast<uintptr_t>(hookEntry)));
  int16_t started = platform::startProgram(path, rest, argumentsLength);
  writeVector(0x21, old);

  if (started != 0) platform::endProcess(249);
  uint8_t code = childExitCode();
  if (hookMode == 'N') platform::endProcess(static_cast<uint8_t>(hookWrites));
  if (hookMode == 'M') platform::endProcess(static_cast<uint8_t>(hookCommits));
  if (hookMode == 'C' && hookCommits != 0 && hookAnswer != 3) platform::endProcess(248);
  platform::endProcess(code);
}

// The hook itself. It keeps every register for the call that goes on to DOS;
// int 23h and int 24h go to whatever the started program has set.
asm(R"(
        .section .text.hookEntry, "ax", @progbits
        .code16
        .globl hookEntry
hookEntry:
        cmpb    $0x40, %ah
        je      1f
        cmpb    $0x68, %ah
        je      3f
        cmpb    $0x0D, %ah
        je      4f
0:      ljmp    *%cs:hookOld

1:      cmpw    $1, %bx
        jne     0b
        incw    %cs:hookWrites
        cmpb    $'B', %cs:hookMode
        jne     0b
        pushw   %ax
        movw    %cs:hookWrites, %ax
        cmpw    %cs:hookTarget, %ax
        popw    %ax
        jne     0b
        int     $0x23
        jmp     0b

3:      cmpw    $1, %bx
        jne     0b
4:      incw    %cs:hookCommits
        cmpb    $'C', %cs:hookMode
        jne     0b
        pushw   %ax
        pushw   %di
        movw    %cs:hookTarget, %di
        movw    $0x3F02, %ax
        int     $0x24
        movb    %al, %cs:hookAnswer
        popw    %di
        popw    %ax
        cmpb    $0x0D, %ah
        je      5f
        movw    $83, %ax
        sti
        stc
        lret    $2
5:      iret
        .code16gcc

        .section .bss.hookEntry, "aw", @nobits
        .globl hookMode, hookTarget, hookWrites, hookCommits, hookAnswer, hookOld
hookMode:
        .skip 1
hookAnswer:
        .skip 1
hookTarget:
        .skip 2
hookWrites:
        .skip 2
hookCommits:
        .skip 2
hookOld:
        .skip 4
        .text
)");
