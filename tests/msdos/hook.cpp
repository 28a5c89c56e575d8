// HOOK.EXE: a DOS-only test program that starts another program with a hook
// on int 21h in front of DOS, to play what a real DOS kernel does and DOSBox
// does not: an interrupt request at the entry of a write or between its
// bytes, and device faults, once or again and again. It writes nothing
// itself.
//
//   HOOK B n PROGRAM [WORDS]    raises int 23h at the entry of the n-th write
//                               (function 40h, handle 1); if the handler
//                               returns, the write goes on, as DOS restarts
//                               the call
//   HOOK K n.k PROGRAM [WORDS]  plays a console (below) on which Ctrl-C is
//                               pressed during the n-th write after its first
//                               k bytes: in cooked mode DOS finds it there, so
//                               k bytes go out, int 23h is raised, and if the
//                               handler returns the whole call starts again
//                               (FreeDOS); in raw mode DOS does not look, and
//                               the Ctrl-C waits for the next place where DOS
//                               looks: function 0Bh, functions 01h-0Ch, a
//                               write in cooked mode (at its entry)
//   HOOK C n PROGRAM [WORDS]    every commit (function 68h on handle 1, or the
//                               disk reset 0Dh) raises int 24h with fault code
//                               n and fails as DOS does after the answer "fail"
//   HOOK F m PROGRAM [WORDS]    every commit meets a fault (code 2) that a
//                               kernel asks about again after each "fail"
//                               (FreeDOS), until it has asked m times in the
//                               call; then the device is back and the call
//                               goes on to DOS. After "abort" DOS ends the
//                               call through int 23h. After 40 "fail"s HOOK
//                               gives up and fails the call (a kernel would
//                               ask for ever)
//   HOOK W m PROGRAM [WORDS]    the same for every write on handle 1
//   HOOK R m PROGRAM [WORDS]    the same for every read (function 3Fh) on a
//                               handle other than 0
//   HOOK S n.k PROGRAM [WORDS]  every write of bytes on handle 1 (one of none,
//                               as KID's quiet run makes, reaches no device)
//                               raises int 24h with fault code n once;
//                               after "fail" the call
//                               hands its first k bytes to DOS and returns
//                               with CF clear and that short count, as
//                               FreeDOS does once a floppy is gone
//   HOOK E n PROGRAM [WORDS]    the same, but after "fail" the call returns
//                               with CF set and error 83, as DOS documents
//   HOOK N 0 PROGRAM [WORDS]    only counts: exit code = the number of writes
//   HOOK M 0 PROGRAM [WORDS]    only counts: exit code = the number of commits
//
// A D after the mode letter (ND, WD; K always) plays a console on handle 1:
// standard output stays the file it is, but function 4400h on handle 1
// answers 80D3h (a character device, the console, cooked) or with bit 5 set
// after 4401h has set raw mode there (which needs DH = 0, as DOS does).
//
// The exit code is the program's own, or HOOK's verdict on what it played:
// 249 the program could not be started; 248 a device-fault question was
// answered other than "fail" (C, S, E) or other than "fail" or "abort" (F, W, R); 247
// a fault was answered "fail" 40 times in one call; 246 the console was in
// raw mode at the end or when a program was started (4Bh); 245 a Ctrl-C was still waiting when the program ended; 244
// the int 23h handler returned after the answer "abort".
#include "platform/platform.h"
#include "tests/msdos/dos_vectors.h"

extern "C" {
void hookEntry();
extern volatile uint8_t hookMode;
extern volatile uint8_t hookConsole;
extern volatile uint8_t hookRaw;
extern volatile uint8_t hookPending;
extern volatile uint8_t hookAnswer;
extern volatile uint8_t hookBadAnswer;
extern volatile uint8_t hookEndless;
extern volatile uint8_t hookAbortReturned;
extern volatile uint8_t hookRawAtStart;
extern volatile uint16_t hookTarget;
extern volatile uint16_t hookBytes;
extern volatile uint16_t hookWrites;
extern volatile uint16_t hookCommits;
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

// The decimal number at the start of word; *at moves past it and past one
// "." behind it.
uint16_t decimalOf(Word word, uint16_t* at) {
  uint16_t value = 0;
  while (*at < word.length && word.data[*at] >= '0' && word.data[*at] <= '9') {
    value = static_cast<uint16_t>(value * 10 + (word.data[(*at)++] - '0'));
  }
  if (*at < word.length && word.data[*at] == '.') ++*at;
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

  hookMode = mode.length >= 1 ? mode.data[0] : 0;
  hookConsole = hookMode == 'K' || (mode.length == 2 && mode.data[1] == 'D');
  uint16_t at = 0;
  hookTarget = decimalOf(number, &at);
  hookBytes = decimalOf(number, &at);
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
  if (hookBadAnswer) platform::endProcess(248);
  if (hookEndless) platform::endProcess(247);
  if (hookRaw || hookRawAtStart) platform::endProcess(246);
  if (hookPending) platform::endProcess(245);
  if (hookAbortReturned) platform::endProcess(244);
  platform::endProcess(code);
}

// The hook itself. It keeps every register for the call that goes on to DOS;
// int 23h and int 24h go to whatever the started program has set. A call it
// answers itself returns with CF set or clear through "lret $2".
asm(R"(
        .section .text.hookEntry, "ax", @progbits
        .code16
        .globl hookEntry
hookEntry:
        cmpb    $0, %cs:hookPending
        jne     hookWaiting
hookDispatch:
        cmpb    $0, %cs:hookConsole
        je      1f
        cmpb    $0x4B, %ah
        jne     2f
        cmpb    $0, %cs:hookRaw
        je      1f
        movb    $1, %cs:hookRawAtStart
        jmp     1f
2:      cmpw    $1, %bx
        jne     1f
        cmpw    $0x4400, %ax
        je      hookGetInformation
        cmpw    $0x4401, %ax
        je      hookSetInformation
1:      cmpb    $0x40, %ah
        je      hookWrite
        cmpb    $0x68, %ah
        je      hookCommitHandle
        cmpb    $0x0D, %ah
        je      hookCommit
        cmpb    $0x3F, %ah
        je      hookRead
hookPass:
        ljmp    *%cs:hookOld

/* A Ctrl-C waits: DOS finds it at the entry of the calls where it looks,
   raises int 23h and, if the handler returns, runs the call from its start. */
hookWaiting:
        cmpb    $0x0C, %ah
        ja      1f
        cmpb    $0x01, %ah
        jae     hookNotice
1:      cmpb    $0x40, %ah
        jne     hookDispatch
        cmpw    $1, %bx
        jne     hookDispatch
        cmpb    $0, %cs:hookConsole
        je      hookDispatch
        testb   $0x20, %cs:hookRaw
        jnz     hookDispatch
hookNotice:
        movb    $0, %cs:hookPending
        int     $0x23
        jmp     hookDispatch

/* The played console's device information. */
hookGetInformation:
        movw    $0x80D3, %dx
        orb     %cs:hookRaw, %dl
        jmp     hookSucceed
hookSetInformation:
        testb   %dh, %dh
        jnz     hookInvalidData
        pushw   %dx
        andb    $0x20, %dl
        movb    %dl, %cs:hookRaw
        popw    %dx
hookSucceed:
        sti
        clc
        lret    $2
hookInvalidData:
        movw    $0x0D, %ax
        sti
        stc
        lret    $2

hookWrite:
        cmpw    $1, %bx
        jne     hookPass
        incw    %cs:hookWrites
        cmpb    $'W', %cs:hookMode
        je      hookPersistentFault
        cmpb    $'S', %cs:hookMode
        je      hookFailedWrite
        cmpb    $'E', %cs:hookMode
        je      hookFailedWrite
        pushw   %ax
        movw    %cs:hookWrites, %ax
        cmpw    %cs:hookTarget, %ax
        popw    %ax
        jne     hookPass
        cmpb    $'B', %cs:hookMode
        je      hookBreakAtEntry
        cmpb    $'K', %cs:hookMode
        jne     hookPass
        testb   $0x20, %cs:hookRaw
        jz      hookCookedWrite
        movb    $1, %cs:hookPending
        jmp     hookPass
hookBreakAtEntry:
        int     $0x23
        jmp     hookPass

/* Ctrl-C after the first k bytes of a cooked hookWrite: those go out, DOS finds
   the Ctrl-C, and the call starts again when the handler returns. */
hookCookedWrite:
        pushaw
        pushw   %ds
        pushw   %es
        cmpw    %cs:hookBytes, %cx
        jbe     2f
        movw    %cs:hookBytes, %cx
2:      jcxz    3f
        pushf
        lcall   *%cs:hookOld
3:      popw    %es
        popw    %ds
        popaw
        int     $0x23
        jmp     hookPass

/* A device fault on the write, asked about once; after "fail" the call
   fails with CF set (E) or, as a kernel may, hands its first k bytes on and
   returns their count with CF clear (S). */
hookFailedWrite:
        testw   %cx, %cx
        jz      hookPass
        pushw   %ax
        pushw   %di
        movw    %cs:hookTarget, %di
        movw    $0x3F02, %ax
        int     $0x24
        cmpb    $3, %al
        je      1f
        movb    $1, %cs:hookBadAnswer
1:      popw    %di
        popw    %ax
        cmpb    $'E', %cs:hookMode
        je      hookFailCall
        /* CX comes back as it was, as DOS keeps it. */
        pushw   %cx
        cmpw    %cs:hookBytes, %cx
        jbe     2f
        movw    %cs:hookBytes, %cx
2:      xorw    %ax, %ax
        jcxz    3f
        movb    $0x40, %ah
        pushf
        lcall   *%cs:hookOld
        jc      4f
3:      popw    %cx
        sti
        clc
        lret    $2
4:      popw    %cx
        sti
        lret    $2

hookRead:
        cmpw    $0, %bx
        je      hookPass
        cmpb    $'R', %cs:hookMode
        je      hookPersistentFault
        jmp     hookPass

hookCommitHandle:
        cmpw    $1, %bx
        jne     hookPass
hookCommit:
        incw    %cs:hookCommits
        cmpb    $'F', %cs:hookMode
        je      hookPersistentFault
        cmpb    $'C', %cs:hookMode
        jne     hookPass
        pushw   %ax
        pushw   %di
        movw    %cs:hookTarget, %di
        movw    $0x3F02, %ax
        int     $0x24
        movb    %al, %cs:hookAnswer
        popw    %di
        popw    %ax
        jmp     hookFailCall

/* A fault that stays: the question again after every "fail", m times at
   most, then the device is back; "abort" ends the call through int 23h. */
hookPersistentFault:
        pushw   %ax
        pushw   %di
        pushw   %si
        xorw    %si, %si
4:      cmpw    %cs:hookTarget, %si
        jae     5f
        cmpw    $40, %si
        jae     6f
        incw    %si
        movw    $2, %di
        movw    $0x3F02, %ax
        int     $0x24
        cmpb    $3, %al
        je      4b
        cmpb    $2, %al
        jne     7f
        popw    %si
        popw    %di
        popw    %ax
        int     $0x23
        movb    $1, %cs:hookAbortReturned
        jmp     hookFailCall
5:      popw    %si
        popw    %di
        popw    %ax
        jmp     hookPass
6:      movb    $1, %cs:hookEndless
        jmp     8f
7:      movb    $1, %cs:hookBadAnswer
8:      popw    %si
        popw    %di
        popw    %ax

/* The call fails as DOS fails it after "fail": CF and 83, or nothing for
   the disk reset, which reports nothing. */
hookFailCall:
        cmpb    $0x0D, %ah
        je      9f
        movw    $83, %ax
        sti
        stc
        lret    $2
9:      iret
        .code16gcc

        .section .bss.hookEntry, "aw", @nobits
        .globl hookMode, hookConsole, hookRaw, hookPending, hookAnswer, hookBadAnswer
        .globl hookEndless, hookAbortReturned, hookRawAtStart, hookTarget, hookBytes, hookWrites
        .globl hookCommits, hookOld
hookMode:
        .skip 1
hookConsole:
        .skip 1
hookRaw:
        .skip 1
hookPending:
        .skip 1
hookAnswer:
        .skip 1
hookBadAnswer:
        .skip 1
hookEndless:
        .skip 1
hookAbortReturned:
        .skip 1
hookRawAtStart:
        .skip 1
hookTarget:
        .skip 2
hookBytes:
        .skip 2
hookWrites:
        .skip 2
hookCommits:
        .skip 2
hookOld:
        .skip 4
        .text
)");
