// The MS-DOS implementation of the platform seam: real mode, tiny model
// (one segment for code, data and stack, beginning with the PSP), every
// service through int 21h. Compiled with -m16, so pointers are 32-bit
// offsets into the one segment; other segments are reached through FS.
#include "platform/platform.h"
#include "platform/msdos/devices.h"
#include "platform/msdos/soft_double.h"
#include "platform/stop_codes.h"

extern "C" {
// Laid out by the linker script and the start-up code (start.S).
extern unsigned char platformPsp[256];
extern char __stack_top[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
void platformBreakEntry();
void platformCriticalEntry();
void platformDivideEntry();
void platformOverlayEntry();
// The assembly routines and the C++ ones they call pass their arguments in
// EAX, EDX and ECX, as the build's -mregparm=3 does; the attribute keeps
// them so whatever the flags.
__attribute__((regparm(3))) uint16_t platformExec(const char* path,
                                                  const void* parameterBlock);

// Written by the device-fault entry point: the last fault code, the faults
// since the frame's last call began (not 0: the call met a fault) and
// whether the last was answered "abort".
volatile uint16_t platformFaultCode;
volatile uint8_t platformFaultCount;
volatile uint8_t platformFaultAbort;

// The stop handed to takeOverInterrupts; the division-trap and overlay
// entry points call it with the stop code in EAX, as -mregparm=3 passes it.
platform::TrapStop platformTrapStop;

[[noreturn]] void platformStart();
void platformOnBreak();

// The compiler may call these for copies and fills of its own.
void* memcpy(void* destination, const void* source, __SIZE_TYPE__ count);
void* memmove(void* destination, const void* source, __SIZE_TYPE__ count);
void* memset(void* destination, int value, __SIZE_TYPE__ count);
int memcmp(const void* left, const void* right, __SIZE_TYPE__ count);
}

namespace {

// The command tail is read in place at PSP:81h, its length at PSP:80h. That
// is also DOS's default transfer area, but only FCB transfers and directory
// searches write there, and the programs use neither.
const uint16_t kTailCapacity = 127;

// The interrupt vectors the frame records, in this order.
const uint8_t kVectorNumbers[19] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34,
                                    0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B,
                                    0x3C, 0x3D, 0x3E, 0x3F, 0x75};
const uint16_t kVectorCount = sizeof kVectorNumbers;

struct FarAddress {
  uint16_t offset;
  uint16_t segment;
};
FarAddress savedVectors[kVectorCount];
bool vectorsTaken;
platform::InterruptHandler interruptHandler;
// Set once a device fault answered "abort" has begun the frame's stop.
bool faultStopping;

uint16_t codeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

unsigned char peekFar(uint16_t segment, uint16_t offset) {
  unsigned char byte;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(byte)
               : "r"(segment), "r"(static_cast<uint32_t>(offset)));
  return byte;
}

FarAddress getVector(uint8_t number) {
  FarAddress address;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%dx\n\t"
      "popw %%es\n\t"
      "cld"
      : "=b"(address.offset), "=d"(address.segment)
      : "a"(static_cast<uint16_t>(0x3500 | number))
      : "cc");
  return address;
}

void setVector(uint8_t number, FarAddress address) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%cx, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds\n\t"
      "cld"
      :
      : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(address.offset),
        "c"(address.segment)
      : "cc", "memory");
}

// A vector the frame points at an entry point of its own (start.S).
struct OwnVector {
  uint8_t number;
  void (*entry)();
};

FarAddress ownEntry(void (*entry)()) {
  FarAddress address;
  address.offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry));
  address.segment = codeSegment();
  return address;
}

// Turns the error number of a failed call into the one to report: after a
// device fault that the frame answered with "fail", the device-fault stop
// code plus the fault code.
uint16_t failure(uint16_t dosError) {
  if (platformFaultCount != 0) return kStopDeviceFaultFirst + (platformFaultCode & 0xFF);
  return dosError;
}

// The DOS version as major * 256 + minor (int 21h 30h).
uint16_t dosVersion() {
  uint16_t version = 0x3000;
  asm volatile("int $0x21\n\tcld"
               : "+a"(version)
               :
               : "bx", "cx", "cc");
  return static_cast<uint16_t>((version << 8) | (version >> 8));
}

// Before each call that may meet a device fault: the faults counted are
// those of this call.
void beginCall() { platformFaultCount = 0; }

// Int 21h with AH = function taking BX, CX and DS:DX; returns CF and AX.
bool callDos(uint16_t ax, uint16_t bx, uint16_t cx, const void* dx,
             uint16_t* result) {
  bool carry;
  beginCall();
  asm volatile("int $0x21\n\tcld"
               : "+a"(ax), "=@ccc"(carry), "+b"(bx), "+c"(cx)
               : "d"(dx)
               : "memory");
  *result = ax;
  return carry;
}

// ---- Standard output's device mode -------------------------------------------

const uint16_t kCharacterDevice = 0x80;
const uint16_t kRawMode = 0x20;

// Int 21h 4400h (get) or 4401h (set; DH must be 0) on handle 1: the device
// information (bit 7: a character device; bit 5: raw mode), 0 if the call
// fails. One routine out of line: the bytes count in programs this small.
__attribute__((noinline)) uint16_t outputDevice(uint16_t function, uint16_t information) {
  bool carry;
  asm volatile("int $0x21\n\tcld"
               : "+a"(function), "+d"(information), "=@ccc"(carry)
               : "b"(static_cast<uint16_t>(1))
               : "memory");
  return carry ? 0 : information;
}

uint16_t outputInformation() { return outputDevice(0x4400, 0); }

void setOutputInformation(uint16_t information) {
  outputDevice(0x4401, information & 0x00FF);
}

// The device information to set back after a write in raw mode; 0 when
// none is under way.
uint16_t cookedInformation;

// DOS looks for Ctrl-C between the bytes of a write to a character device
// in cooked mode, and a kernel that finds one there writes the whole call
// once more when int 23h returns (FreeDOS), so the bytes before it would
// arrive twice. In raw mode DOS does not look: a write to such a device runs
// in raw mode, set back as soon as the write has returned (the device is
// shared with standard input and with a started program), or by the stop
// of a device fault that cut the write short.
void enterRawMode() {
  uint16_t information = outputInformation();
  if ((information & (kCharacterDevice | kRawMode)) != kCharacterDevice) return;
  cookedInformation = information;
  setOutputInformation(information | kRawMode);
}

// True when it set the device back.
__attribute__((noinline)) bool leaveRawMode() {
  if (cookedInformation == 0) return false;
  setOutputInformation(cookedInformation);
  cookedInformation = 0;
  return true;
}

// The look for Ctrl-C that raw mode left out, once the bytes are out and
// counted: int 21h 0Bh (standard input status), where DOS looks whatever
// BREAK says and raises int 23h for a Ctrl-C.
void checkForInterrupt() {
  uint16_t function = 0x0B00;
  asm volatile("int $0x21\n\tcld" : "+a"(function) : : "cc", "memory");
}

}  // namespace

// ---- Process start ---------------------------------------------------------

extern "C" void platformStart() {
  // DOS normally gives exactly what the header asks for; shrinking the block
  // to code, data and stack keeps the rest free for a started program.
  uint16_t paragraphs = static_cast<uint16_t>(
      reinterpret_cast<uintptr_t>(__stack_top) >> 4);
  uint16_t function = 0x4A00;
  asm volatile("int $0x21\n\tcld"
               : "+a"(function), "+b"(paragraphs)
               :
               : "cc", "memory");

  for (void (**constructor)() = __init_array_start;
       constructor != __init_array_end; ++constructor) {
    (*constructor)();
  }
  frameMain();
}

extern "C" void platformOnBreak() {
  if (platformFaultAbort) {
    // DOS ends a call whose device fault was answered "abort" through this
    // interrupt; the run ends in the frame's stop for that fault instead of
    // DOS's, which would leave vectors 00h and 3Fh pointing here. Should the
    // stop's own output meet the fault once more, it ends at once.
    platformFaultAbort = 0;
    leaveRawMode();
    uint16_t code = static_cast<uint16_t>(kStopDeviceFaultFirst + (platformFaultCode & 0xFF));
    if (faultStopping) {
      platform::giveBackInterrupts();
      platform::endProcess(static_cast<uint8_t>(code));
    }
    faultStopping = true;
    platformTrapStop(code);
  }
  if (interruptHandler) interruptHandler();
}

namespace platform {

uint32_t tailPieceCount() { return 1; }

Bytes tailPiece(uint32_t) {
  uint16_t length = platformPsp[0x80];
  Bytes piece;
  piece.data = platformPsp + 0x81;
  piece.length = length < kTailCapacity ? length : kTailCapacity;
  return piece;
}

uint16_t programPath(unsigned char* buffer, uint16_t capacity, uint16_t from) {
  // DOS 3.0 and later keep the full path behind the environment strings.
  if (dosVersion() < 0x0300) return 0;
  uint16_t environment =
      static_cast<uint16_t>(platformPsp[0x2C] | (platformPsp[0x2D] << 8));
  if (environment == 0) return 0;

  // The strings end with an empty one; a block without that end within
  // 32 KiB is not trusted.
  const uint16_t kLimit = 0x8000;
  uint16_t offset = 0;
  while (peekFar(environment, offset) != 0) {
    while (peekFar(environment, offset) != 0) {
      if (++offset >= kLimit) return 0;
    }
    ++offset;
  }
  offset = static_cast<uint16_t>(offset + 3);  // the empty string, the count
  for (uint16_t skipped = 0; skipped < from && offset < kLimit; ++skipped, ++offset) {
    if (peekFar(environment, offset) == 0) return 0;
  }

  uint16_t length = 0;
  while (length < capacity && offset < kLimit) {
    unsigned char byte = peekFar(environment, offset);
    if (byte == 0) break;
    buffer[length++] = byte;
    ++offset;
  }
  return length;
}

// Before DOS 3.0 no program learns its own path; for that case the old rule
// stays: a bare file name, read from the current directory.
bool missingProgramPathMeansCurrentDirectory() { return true; }

void takeOverInterrupts(InterruptHandler onInterrupt, TrapStop onTrap) {
  interruptHandler = onInterrupt;
  platformTrapStop = onTrap;
  for (uint16_t i = 0; i < kVectorCount; ++i) {
    savedVectors[i] = getVector(kVectorNumbers[i]);
  }
  vectorsTaken = true;
  static const OwnVector kOwnVectors[] = {{0x23, platformBreakEntry},
                                          {0x24, platformCriticalEntry},
                                          {0x00, platformDivideEntry},
                                          {0x3F, platformOverlayEntry}};
  for (const OwnVector& own : kOwnVectors) setVector(own.number, ownEntry(own.entry));
}

void giveBackInterrupts() {
  if (!vectorsTaken) return;
  for (uint16_t i = 0; i < kVectorCount; ++i) {
    setVector(kVectorNumbers[i], savedVectors[i]);
  }
}

void exchangeInterruptVectors() {
  if (!vectorsTaken) return;
  for (uint16_t i = 0; i < kVectorCount; ++i) {
    FarAddress current = getVector(kVectorNumbers[i]);
    setVector(kVectorNumbers[i], savedVectors[i]);
    savedVectors[i] = current;
  }
}

void endProcess(uint8_t exitCode) {
#ifdef VANTOR_STACK_PROBE
  // The stack-measuring test build notes how deep its stack went (start.S).
  asm volatile("calll platformReportStackUse" : : : "eax", "ecx", "edx", "edi", "cc", "memory");
#endif
  for (;;) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | exitCode)));
  }
}

// ---- Standard output -------------------------------------------------------

bool outputIsDevice() { return (outputInformation() & kCharacterDevice) != 0; }

WriteResult writeOutput(const unsigned char* bytes, uint16_t length) {
  enterRawMode();
  WriteResult result;
  uint16_t ax = 0x4000;
  bool carry;
  beginCall();
  // DOS keeps CX, the length, across the call.
  asm volatile("int $0x21\n\tcld"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(static_cast<uint16_t>(1)), "c"(length), "d"(bytes)
               : "memory");
  result.written = carry ? 0 : ax;
  // After the answer "fail" a kernel may also hand the write back short
  // without the carry flag (FreeDOS once a floppy is gone): the write failed
  // on the device fault, which is what the run reports, not a full disk.
  result.error = carry || ax < length ? failure(carry ? ax : 0) : 0;
  if (leaveRawMode()) checkForInterrupt();
  return result;
}

uint16_t commitOutput() {
  // DOS 3.30 and later commit one handle (68h). Before, only the disk reset
  // (0Dh) writes the buffers out; it reports nothing, so a device fault of
  // it shows only through the device-fault entry.
  if (dosVersion() >= 0x031E) {
    uint16_t ax;
    if (callDos(0x6800, 1, 0, nullptr, &ax)) return failure(ax);
    return 0;
  }
  beginCall();
  asm volatile("int $0x21\n\tcld" : : "a"(static_cast<uint16_t>(0x0D00)) : "cc", "memory");
  return platformFaultCount != 0 ? failure(0) : 0;
}

// ---- Mathematics -----------------------------------------------------------

double squareRoot(double x) { return softDoubleSquareRoot(x); }

// ---- Files -----------------------------------------------------------------

uint16_t openForReading(const char* path, FileHandle* handle) {
  uint16_t ax;
  if (callDos(0x3D00, 0, 0, path, &ax)) return failure(ax);
  *handle = static_cast<FileHandle>(ax);
  return 0;
}

uint16_t readFile(FileHandle handle, unsigned char* buffer, uint16_t capacity,
                  uint16_t* got) {
  uint16_t ax;
  *got = 0;
  if (callDos(0x3F00, static_cast<uint16_t>(handle), capacity, buffer, &ax)) {
    return failure(ax);
  }
  *got = ax;
  return 0;
}

uint16_t closeFile(FileHandle handle) {
  uint16_t ax;
  if (callDos(0x3E00, static_cast<uint16_t>(handle), 0, nullptr, &ax)) {
    return failure(ax);
  }
  return 0;
}

// ---- Paths and program execution ------------------------------------------

bool lineFeedEndsLine() { return false; }

bool endsDirectoryPart(unsigned char byte) { return byte == '\\' || byte == ':'; }

uint16_t directoryPartLimit() { return 67; }

unsigned char pathSeparator() { return '\\'; }

namespace {

// The parameter block of int 21h 4B00h.
struct ExecBlock {
  uint16_t environment;  // 0: the child gets a copy of this environment
  uint16_t tailOffset, tailSegment;
  uint16_t fcb1Offset, fcb1Segment;
  uint16_t fcb2Offset, fcb2Segment;
};

const uint16_t kPathLimit = 79;
// The start result for a path that names a device: as for a missing file.
const int16_t kFileNotFound = 2;
const uint16_t kTailLimit = 126;
const uint16_t kFcbSize = 37;

// Everything int 21h 4B00h reads. It lives on the stack of the call, which
// is reserved anyway, rather than in static memory that would add to what
// the launcher keeps while the child runs.
struct ExecArea {
  ExecBlock block;
  char path[kPathLimit + 1];
  unsigned char tail[kTailLimit + 2];
  unsigned char fcb1[kFcbSize];
  unsigned char fcb2[kFcbSize];
};

// Int 21h 29h with AL = 01h (leading separators skipped): fills fcb from
// the text at from and returns where the parse stopped.
const unsigned char* parseFileName(const unsigned char* from, unsigned char* fcb) {
  uint16_t ax = 0x2901;
  asm volatile("int $0x21\n\tcld"
               : "+a"(ax), "+S"(from)
               : "D"(fcb)
               : "cc", "memory");
  return from;
}

uint16_t offsetOf(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

uint16_t programPathLimit() { return kPathLimit; }

int16_t startProgram(const char* path, const unsigned char* arguments,
                     uint16_t argumentsLength) {
  // Zeroed: environment 0 (the child gets a copy of this one), empty FCBs
  // and the NUL behind the path.
  ExecArea area = {};
  uint16_t pathLength = 0;
  while (pathLength < kPathLimit && path[pathLength] != 0) {
    area.path[pathLength] = path[pathLength];
    ++pathLength;
  }
  if (namesDevice(area.path)) return kFileNotFound;

  uint16_t tailLength = argumentsLength < kTailLimit ? argumentsLength : kTailLimit;
  area.tail[0] = static_cast<unsigned char>(tailLength);
  for (uint16_t i = 0; i < tailLength; ++i) area.tail[1 + i] = arguments[i];
  area.tail[1 + tailLength] = '\r';

  const unsigned char* rest = parseFileName(area.tail + 1, area.fcb1);
  parseFileName(rest, area.fcb2);

  uint16_t segment = codeSegment();
  area.block.tailOffset = offsetOf(area.tail);
  area.block.tailSegment = segment;
  area.block.fcb1Offset = offsetOf(area.fcb1);
  area.block.fcb1Segment = segment;
  area.block.fcb2Offset = offsetOf(area.fcb2);
  area.block.fcb2Segment = segment;
  return static_cast<int16_t>(platformExec(area.path, &area.block));
}

}  // namespace platform

// ---- Memory primitives -----------------------------------------------------
// Written with string instructions so that the compiler cannot turn them
// back into calls of themselves.

extern "C" void* memcpy(void* destination, const void* source, __SIZE_TYPE__ count) {
  void* d = destination;
  asm volatile("rep movsb (%%esi), %%es:(%%edi)"
               : "+D"(d), "+S"(source), "+c"(count)
               :
               : "memory");
  return destination;
}

extern "C" void* memmove(void* destination, const void* source, __SIZE_TYPE__ count) {
  unsigned char* d = static_cast<unsigned char*>(destination);
  const unsigned char* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  d += count - 1;
  s += count - 1;
  asm volatile("std\n\trep movsb (%%esi), %%es:(%%edi)\n\tcld"
               : "+D"(d), "+S"(s), "+c"(count)
               :
               : "memory");
  return destination;
}

extern "C" void* memset(void* destination, int value, __SIZE_TYPE__ count) {
  void* d = destination;
  asm volatile("rep stosb %%al, %%es:(%%edi)"
               : "+D"(d), "+c"(count)
               : "a"(value)
               : "memory");
  return destination;
}

extern "C" int memcmp(const void* left, const void* right, __SIZE_TYPE__ count) {
  const unsigned char* l = static_cast<const unsigned char*>(left);
  const unsigned char* r = static_cast<const unsigned char*>(right);
  for (__SIZE_TYPE__ i = 0; i < count; ++i) {
    if (l[i] != r[i]) return l[i] < r[i] ? -1 : 1;
  }
  return 0;
}
