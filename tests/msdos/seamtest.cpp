// SEAMTEST.EXE: a DOS-only program that exercises the MS-DOS platform layer
// on its own, without the command frame. The first word of its command tail
// picks what it does; every answer goes to standard output as plain lines
// (numbers in decimal, doubles as 16 hex digits of their bits), so a DOSBox
// run can compare them with what the host computes.
#include "platform/platform.h"
#include "frame/log_exp.h"
#include "tests/msdos/dos_vectors.h"

extern "C" {
extern unsigned char platformPsp[256];
extern char __stack_top[];
// The int 21h hook of the device-fault check (below, in assembly).
void testFaultHook();
extern volatile uint16_t testHookCode;
extern volatile uint8_t testHookAnswer;
extern volatile uint16_t testHookOld[2];
}

namespace {

// ---- Output -----------------------------------------------------------------

void put(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  platform::writeOutput(reinterpret_cast<const unsigned char*>(text), length);
}

void putBytes(const unsigned char* bytes, uint16_t length) {
  platform::writeOutput(bytes, length);
}

void putNumber(uint32_t value) {
  char digits[11];
  uint16_t at = 10;
  digits[at] = 0;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  put(digits + at);
}

void putHex(uint32_t value, uint16_t digitCount) {
  char digits[9];
  for (uint16_t i = 0; i < digitCount; ++i) {
    uint16_t nibble = (value >> (4 * (digitCount - 1 - i))) & 0xF;
    digits[i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
  }
  digits[digitCount] = 0;
  put(digits);
}

void putDoubleBits(double value) {
  union {
    double d;
    uint32_t half[2];
  } bits;
  bits.d = value;
  putHex(bits.half[1], 8);
  putHex(bits.half[0], 8);
}

void endLine() { put("\r\n"); }

// ---- The command tail -------------------------------------------------------

struct Word {
  const unsigned char* data;
  uint16_t length;
};

// The n-th word (from 0) of the tail; empty beyond the last.
Word wordAt(uint16_t n) {
  platform::Bytes tail = platform::tailPiece(0);
  uint16_t at = 0;
  for (uint16_t count = 0;; ++count) {
    while (at < tail.length && tail.data[at] <= 32) ++at;
    uint16_t start = at;
    while (at < tail.length && tail.data[at] > 32) ++at;
    if (count == n || start == at) {
      Word word = {tail.data + start, static_cast<uint16_t>(at - start)};
      return word;
    }
  }
}

// The tail from the n-th word (from 0) to its end.
Word restFrom(uint16_t n) {
  platform::Bytes tail = platform::tailPiece(0);
  Word word = wordAt(n);
  if (word.length == 0) {
    Word none = {tail.data, 0};
    return none;
  }
  Word rest = {word.data,
               static_cast<uint16_t>(tail.data + tail.length - word.data)};
  return rest;
}

uint32_t numberOf(Word word) {
  uint32_t value = 0;
  for (uint16_t i = 0; i < word.length; ++i) {
    unsigned char c = word.data[i];
    if (c >= '0' && c <= '9') {
      value = value * 16 + (c - '0');
    } else if (c >= 'A' && c <= 'F') {
      value = value * 16 + (c - 'A' + 10);
    }
  }
  return value;
}

uint32_t decimalOf(Word word) {
  uint32_t value = 0;
  for (uint16_t i = 0; i < word.length; ++i) value = value * 10 + (word.data[i] - '0');
  return value;
}

void copyZ(Word word, char* buffer, uint16_t capacity) {
  uint16_t length = word.length < capacity - 1 ? word.length : capacity - 1;
  for (uint16_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(word.data[i]);
  buffer[length] = 0;
}

// ---- Vectors, read without the platform layer -------------------------------

const uint8_t kVectors[19] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34,
                              0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B,
                              0x3C, 0x3D, 0x3E, 0x3F, 0x75};

void readAll(uint32_t* vectors) {
  for (uint16_t i = 0; i < 19; ++i) vectors[i] = readVector(kVectors[i]);
}

uint32_t checksum(const uint32_t* vectors) {
  uint32_t sum = 2166136261u;
  for (uint16_t i = 0; i < 19; ++i) sum = (sum ^ vectors[i]) * 16777619u;
  return sum;
}

// ---- Modes ------------------------------------------------------------------

void onInterrupt() {
  put("BREAK");
  endLine();
  platform::giveBackInterrupts();
  platform::endProcess(255);
}

// The stop that the division trap and the overlay interrupt lead to.
[[noreturn]] void onTrap(uint16_t stopCode) {
  put("ERRORSTOP ");
  putNumber(stopCode);
  endLine();
  platform::giveBackInterrupts();
  platform::endProcess(static_cast<uint8_t>(stopCode));
}

uint16_t ownPath(char* buffer, uint16_t capacity) {
  uint16_t length =
      platform::programPath(reinterpret_cast<unsigned char*>(buffer), capacity - 1, 0);
  buffer[length] = 0;
  return length;
}

void showTail() {
  platform::Bytes tail = platform::tailPiece(0);
  put("PIECES=");
  putNumber(platform::tailPieceCount());
  put(" LENGTH=");
  putNumber(tail.length);
  put(" TAIL=[");
  putBytes(tail.data, tail.length);
  put("] CR=");
  putNumber(platformPsp[0x81 + tail.length] == '\r');
  endLine();
}

void showPath() {
  unsigned char path[256];
  uint16_t length = platform::programPath(path, 255, 0);
  put("PATH=[");
  putBytes(path, length);
  put("] CUT=[");
  length = platform::programPath(path, 5, 0);
  putBytes(path, length);
  put("] FROM7=[");
  length = platform::programPath(path, 255, 7);
  putBytes(path, length);
  put("] PAST=");
  putNumber(platform::programPath(path, 255, 200));
  put(" CWD=");
  putNumber(platform::missingProgramPathMeansCurrentDirectory());
  put(" LF=");
  putNumber(platform::lineFeedEndsLine());
  endLine();
}

void showFile(Word name) {
  char path[80];
  copyZ(name, path, sizeof path);
  platform::FileHandle handle = 0;
  uint16_t error = platform::openForReading(path, &handle);
  put("OPEN=");
  putNumber(error);
  if (error == 0) {
    put(" DATA=[");
    unsigned char buffer[7];
    uint16_t got;
    uint16_t reads = 0;
    do {
      error = platform::readFile(handle, buffer, sizeof buffer, &got);
      if (error != 0) break;
      putBytes(buffer, got);
      ++reads;
    } while (got != 0);
    put("] READ=");
    putNumber(error);
    put(" READS=");
    putNumber(reads);
    put(" CLOSE=");
    putNumber(platform::closeFile(handle));
    put(" AGAIN=");
    putNumber(platform::closeFile(handle));
  }
  endLine();
}

// Inputs of the maths check, in hex bits so that the host side can compute
// the same values; one line per input: x, ln x, e^x, sqrt x.
const uint32_t kMathInputs[][2] = {
    {0x3FF00000u, 0x00000000u},  // 1
    {0x40000000u, 0x00000000u},  // 2
    {0x400E0000u, 0x00000000u},  // 3.75
    {0x40033333u, 0x33333333u},  // 2.4
    {0x3FB99999u, 0x9999999Au},  // 0.1
    {0x3F50624Du, 0xD2F1A9FCu},  // 0.001
    {0x40563000u, 0x00000000u},  // 88.75 (ln and sqrt only matter)
    {0x4055F6A7u, 0xA0000000u},  // 87.9
    {0xC055F6A7u, 0xA0000000u},  // -87.9
    {0x3E45798Eu, 0xE2308C3Au},  // 1e-8
    {0x47D2CED3u, 0x2A16A1B1u},  // 1e38
    {0x4138C1F0u, 0x00000000u},  // 1622512
    {0x3FE62E42u, 0xFEFA39EFu},  // ln 2
    {0xBFE00000u, 0x00000000u},  // -0.5
    {0x40240000u, 0x00000000u},  // 10
    {0x40C3C920u, 0x00000000u},  // 10130.25
};

double doubleOf(const uint32_t* halves) {
  union {
    double d;
    uint32_t half[2];
  } bits;
  bits.half[1] = halves[0];
  bits.half[0] = halves[1];
  return bits.d;
}

void showMaths() {
  for (uint16_t i = 0; i < sizeof kMathInputs / sizeof kMathInputs[0]; ++i) {
    double x = doubleOf(kMathInputs[i]);
    putDoubleBits(x);
    put(" ");
    putDoubleBits(x > 0 ? logarithmOf(x) : 0.0);
    put(" ");
    putDoubleBits(x < 88.03 && x > -88.03 ? exponentialOf(x) : 0.0);
    put(" ");
    putDoubleBits(x >= 0 ? platform::squareRoot(x) : 0.0);
    endLine();
  }
  // Plain arithmetic must round as IEEE double does: 0.1 + 0.2, 1 / 3.
  volatile double a = 0.1, b = 0.2, c = 1.0, d = 3.0;
  put("SUM=");
  putDoubleBits(a + b);
  put(" QUOTIENT=");
  putDoubleBits(c / d);
  // An overflow is infinity, and stays infinity.
  volatile double big = 1e300;
  volatile double product = big * big;
  put(" PRODUCT=");
  putDoubleBits(product / big);
  endLine();
}

// The device flag, printed and as the exit code (10 + flag), so that a run
// with its output on NUL or the console tells it too.
[[noreturn]] void showDevice() {
  bool device = platform::outputIsDevice();
  put("DEVICE=");
  putNumber(device);
  endLine();
  platform::endProcess(static_cast<uint8_t>(10 + device));
}

void startChild(uint16_t pathWord) {
  char path[200];
  Word word = wordAt(pathWord);
  copyZ(word, path, sizeof path);
  // The argument text: everything after the path word, with its blank.
  Word rest = restFrom(static_cast<uint16_t>(pathWord + 1));
  const unsigned char* arguments = rest.length ? rest.data - 1 : rest.data;
  uint16_t length = rest.length ? static_cast<uint16_t>(rest.length + 1) : 0;
  put("START ");
  endLine();
  int16_t result = platform::startProgram(path, arguments, length);
  put("EXEC=");
  putNumber(static_cast<uint16_t>(result));
  endLine();
}

// Starts this program again with an argument text of 142 bytes (" T" and
// fourteen times " abcdefghi"), which must reach it cut to 126.
void startLongChild() {
  char path[128];
  ownPath(path, sizeof path);
  unsigned char arguments[142] = {' ', 'T'};
  for (uint16_t i = 0; i < 14; ++i) {
    arguments[2 + 10 * i] = ' ';
    for (uint16_t j = 0; j < 9; ++j) {
      arguments[3 + 10 * i + j] = static_cast<unsigned char>('a' + j);
    }
  }
  int16_t result = platform::startProgram(path, arguments, sizeof arguments);
  put("EXEC=");
  putNumber(static_cast<uint16_t>(result));
  endLine();
}

// The vector check: the frame's take-over changes exactly 00h, 23h, 24h and
// 3Fh; the exchange gives a child the vectors of the start; after the child
// and the exchange back the frame's handlers are in force; the stop leaves
// everything as it was found.
void checkVectors() {
  uint32_t original[19], now[19], taken[19];
  readAll(original);
  platform::takeOverInterrupts(onInterrupt, onTrap);
  readAll(taken);
  bool ok = true;
  for (uint16_t i = 0; i < 19; ++i) {
    uint8_t n = kVectors[i];
    bool own = n == 0x00 || n == 0x23 || n == 0x24 || n == 0x3F;
    if (own) {
      ok = ok && (taken[i] >> 16) == ownSegment() && taken[i] != original[i];
    } else {
      ok = ok && taken[i] == original[i];
    }
  }
  put(ok ? "TAKEN OK" : "TAKEN BAD");
  endLine();

  platform::exchangeInterruptVectors();
  readAll(now);
  ok = true;
  for (uint16_t i = 0; i < 19; ++i) ok = ok && now[i] == original[i];
  put(ok ? "EXCHANGED OK" : "EXCHANGED BAD");
  endLine();

  char path[128];
  ownPath(path, sizeof path);
  unsigned char arguments[12] = {' ', 'C', ' '};
  char digits[9];
  uint32_t sum = checksum(original);
  for (uint16_t i = 0; i < 8; ++i) {
    uint16_t nibble = (sum >> (28 - 4 * i)) & 0xF;
    digits[i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
  }
  for (uint16_t i = 0; i < 8; ++i) arguments[3 + i] = static_cast<unsigned char>(digits[i]);
  int16_t result = platform::startProgram(path, arguments, 11);
  put("EXEC=");
  putNumber(static_cast<uint16_t>(result));
  endLine();

  platform::exchangeInterruptVectors();
  readAll(now);
  ok = true;
  for (uint16_t i = 0; i < 19; ++i) ok = ok && now[i] == taken[i];
  put(ok ? "BACK OK" : "BACK BAD");
  endLine();

  platform::giveBackInterrupts();
  readAll(now);
  ok = true;
  for (uint16_t i = 0; i < 19; ++i) ok = ok && now[i] == original[i];
  put(ok ? "RESTORED OK" : "RESTORED BAD");
  endLine();
}

// Keeps the 19 vectors in \VECTORS.BIN (mode H), so that a later run, also
// one started by RUN, can compare its own with them (mode G).
const char kVectorFile[] = "\\VECTORS.BIN";

void saveVectors() {
  uint32_t vectors[19];
  readAll(vectors);
  uint16_t ax = 0x3C00;
  bool carry;
  asm volatile("int $0x21\n\tcld"
               : "+a"(ax), "=@ccc"(carry)
               : "c"(static_cast<uint16_t>(0)), "d"(kVectorFile)
               : "memory");
  if (carry) platform::endProcess(1);
  uint16_t handle = ax;
  ax = 0x4000;
  asm volatile("int $0x21\n\tcld"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(handle), "c"(static_cast<uint16_t>(sizeof vectors)), "d"(vectors)
               : "memory");
  if (carry || ax != sizeof vectors) platform::endProcess(2);
  platform::closeFile(static_cast<platform::FileHandle>(handle));
  put("VECTORS SAVED");
  endLine();
}

void compareVectors() {
  uint32_t saved[19], now[19];
  platform::FileHandle handle = 0;
  uint16_t got = 0;
  if (platform::openForReading(kVectorFile, &handle) != 0 ||
      platform::readFile(handle, reinterpret_cast<unsigned char*>(saved), sizeof saved, &got) != 0 ||
      got != sizeof saved) {
    put("NO VECTORS");
    endLine();
    return;
  }
  platform::closeFile(handle);
  readAll(now);
  bool same = true;
  for (uint16_t i = 0; i < 19; ++i) {
    if (now[i] != saved[i]) {
      if (same) put("VECTORS DIFFER:");
      same = false;
      put(" ");
      putHex(kVectors[i], 2);
    }
  }
  if (same) put("VECTORS SAME");
  endLine();
}

// The child of the vector check: its vectors at start must be the parent's
// original ones; it then takes over and gives back like any program.
void childVectors(Word expected) {
  uint32_t start[19];
  readAll(start);
  uint32_t sum = checksum(start);
  put(sum == numberOf(expected) ? "CHILD OK" : "CHILD BAD");
  endLine();
  platform::takeOverInterrupts(onInterrupt, onTrap);
  platform::giveBackInterrupts();
  platform::endProcess(7);
}

// Prints the drive and name fields of the two FCBs DOS copied into the PSP.
void showFcbs() {
  put("FCB1=[");
  putBytes(platformPsp + 0x5C, 12);
  put("] FCB2=[");
  putBytes(platformPsp + 0x6C, 12);
  put("]");
  endLine();
}

// The device-fault path: a hook on int 21h makes the next write to handle 1
// raise int 24h with the given fault code and fail as DOS does, with 83.
void checkFault(Word codeWord) {
  platform::takeOverInterrupts(onInterrupt, onTrap);
  testHookCode = static_cast<uint16_t>(decimalOf(codeWord));
  uint32_t old = readVector(0x21);
  testHookOld[0] = static_cast<uint16_t>(old);
  testHookOld[1] = static_cast<uint16_t>(old >> 16);
  writeVector(0x21, (static_cast<uint32_t>(ownSegment()) << 16) |
                        static_cast<uint16_t>(reinterpret_cast<uintptr_t>(testFaultHook)));
  platform::WriteResult failed =
      platform::writeOutput(reinterpret_cast<const unsigned char*>("LOST"), 4);
  writeVector(0x21, old);
  put("FAULT=");
  putNumber(failed.error);
  put(" WRITTEN=");
  putNumber(failed.written);
  put(" ANSWER=");
  putNumber(testHookAnswer);
  endLine();
  platform::WriteResult fine =
      platform::writeOutput(reinterpret_cast<const unsigned char*>("NEXT\r\n"), 6);
  put("AFTER=");
  putNumber(fine.error);
  endLine();
  platform::giveBackInterrupts();
}

// Writes blocks of the given size (512 by default) to standard output
// until the system stops accepting them; for a file on a full disk that
// must be a short count with error 0. The exit code is the number of
// blocks accepted in full before it (at most 250), or 251 for an error,
// 252 when the disk never filled up.
[[noreturn]] void fillOutput(Word sizeWord) {
  static unsigned char block[512];
  uint16_t size = sizeWord.length ? static_cast<uint16_t>(decimalOf(sizeWord)) : 512;
  if (size == 0 || size > sizeof block) size = sizeof block;
  for (uint16_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>('A' + i % 26);
  for (uint16_t round = 0; round < 6000; ++round) {
    platform::WriteResult result = platform::writeOutput(block, size);
    if (result.error != 0) platform::endProcess(251);
    if (result.written < size) platform::endProcess(static_cast<uint8_t>(round < 250 ? round : 250));
  }
  platform::endProcess(252);
}

// The memory block of the program: its size in paragraphs (from the memory
// control block in front of the PSP) against code, data and stack.
void showMemory() {
  uint16_t psp = ownSegment();
  uint16_t mcb = static_cast<uint16_t>(psp - 1);
  uint16_t size;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:3, %0" : "=r"(size) : "r"(mcb));
  put("BLOCK=");
  putNumber(size + 0u);
  put(" NEED=");
  putNumber(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__stack_top) >> 4));
  endLine();
}

// The x87 as this program finds it (mode R): its control word, and its
// whole state (FNSAVE's 94 bytes: control, status and tag words, the last
// instruction and operand addresses, the eight registers), put back at once.
// Only an x87 instruction of another program since mode U can change it.
void showCoprocessor() {
  uint16_t control;
  // Zeros first: DOSBox leaves the instruction and operand addresses out.
  unsigned char state[94] = {};
  asm volatile("fnstcw %0" : "=m"(control));
  asm volatile("fnsaves %0\n\tfrstors %0" : "+m"(state));
  put("FPU=");
  putHex(control, 4);
  put(" STATE=");
  for (uint16_t i = 0; i < sizeof state; ++i) putHex(state[i], 2);
  endLine();
}

// Leaves the x87 to whatever runs next with the given control word
// (hexadecimal) and two registers loaded, ending straight through int 21h
// 4Ch (mode U).
[[noreturn]] void leaveCoprocessor(Word value) {
  uint16_t control = static_cast<uint16_t>(numberOf(value));
  asm volatile("fninit\n\tfldcw %0\n\tfldpi\n\tfld1" : : "m"(control));
  for (;;) asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00)));
}

}  // namespace

void frameMain() {
  Word mode = wordAt(0);
  unsigned char m = mode.length == 1 ? mode.data[0] : 0;
  switch (m) {
    case 'T':
      showTail();
      break;
    case 'P':
      showPath();
      break;
    case 'D':
      showDevice();
      break;
    case 'F':
      showFile(wordAt(1));
      break;
    case 'M':
      showMaths();
      break;
    case 'X':
      startChild(1);
      break;
    case 'E':
      platform::takeOverInterrupts(onInterrupt, onTrap);
      platform::giveBackInterrupts();
      platform::endProcess(static_cast<uint8_t>(decimalOf(wordAt(1))));
    case 'L':
      startLongChild();
      break;
    case 'V':
      checkVectors();
      break;
    case 'C':
      childVectors(wordAt(1));
      break;
    case 'Q':
      showFcbs();
      break;
    case 'H':
      saveVectors();
      break;
    case 'G':
      compareVectors();
      break;
    case 'Z': {
      platform::takeOverInterrupts(onInterrupt, onTrap);
      volatile uint16_t zero = 0;
      uint16_t quotient;
      asm volatile("xorw %%dx, %%dx\n\tdivw %1" : "=a"(quotient) : "r"(zero), "a"(1) : "dx");
      put("NO TRAP");
      endLine();
      break;
    }
    case 'O':
      platform::takeOverInterrupts(onInterrupt, onTrap);
      asm volatile("int $0x3F");
      put("NO TRAP");
      endLine();
      break;
    case 'B':
      platform::takeOverInterrupts(onInterrupt, onTrap);
      asm volatile("int $0x23");
      put("NO BREAK");
      endLine();
      break;
    case 'K':
      checkFault(wordAt(1));
      break;
    case 'W':
      fillOutput(wordAt(1));
    case 'S':
      showMemory();
      break;
    case 'R':
      showCoprocessor();
      break;
    case 'U':
      leaveCoprocessor(wordAt(1));
    default:
      put("SEAM OK");
      endLine();
      break;
  }
  platform::endProcess(0);
}

// The int 21h hook of the device-fault check: for function 40h it asks the
// device-fault handler (int 24h: AH = 01h for a write, AL = drive, DI = the
// fault code), keeps its answer and fails the call with 83 as DOS does
// after the answer "fail"; everything else goes on to the old handler.
asm(R"(
        .section .text.testFaultHook, "ax", @progbits
        .code16
        .globl testFaultHook
testFaultHook:
        cmpb    $0x40, %ah
        jne     1f
        pushw   %di
        movw    %cs:testHookCode, %di
        movw    $0x0102, %ax
        int     $0x24
        movb    %al, %cs:testHookAnswer
        popw    %di
        movw    $83, %ax
        sti
        stc
        lret    $2
1:      ljmp    *%cs:testHookOld
        .code16gcc

        .section .bss.testFaultHook, "aw", @nobits
        .globl testHookCode, testHookAnswer, testHookOld
testHookCode:
        .skip 2
testHookAnswer:
        .skip 1
        .balign 2
testHookOld:
        .skip 4
        .text
)");
