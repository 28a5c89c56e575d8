// The platform seam: every operating-system service that the command frame
// and the three programs use. One implementation per platform (POSIX, MS-DOS)
// is compiled by the build; nothing else includes an operating-system header.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <stdint.h>

namespace platform {

// ---- Process start and end ------------------------------------------------

// A run of bytes owned by the platform; valid for the whole run. The length
// is 32 bits: one POSIX argument may be longer than 65535 bytes.
struct Bytes {
  const unsigned char* data;
  uint32_t length;
};

// The command tail as the platform hands it over, in pieces that count as
// joined by one blank: MS-DOS gives one piece (the tail at PSP:80h by its
// length count), POSIX gives one piece per argv element after the name
// (there may be more than 65535 of them).
uint32_t tailPieceCount();
Bytes tailPiece(uint32_t index);  // index < tailPieceCount()

// Copies the full path of the running program file from byte offset on into
// buffer, at most capacity bytes, and returns how many it copied: fewer than
// capacity only at the end of the path, 0 from its end on and whenever the
// platform cannot tell the path. Read in pieces, a path longer than one
// buffer is reached whole.
uint16_t programPath(unsigned char* buffer, uint16_t capacity, uint16_t offset);

// True where a program whose path the platform cannot tell was started out
// of the current directory, so that a bare file name finds the files beside
// it (MS-DOS before 3.0); false where an unknown path tells nothing about
// where the program file lies (POSIX: no /proc, or a path too long for it).
bool missingProgramPathMeansCurrentDirectory();

// Called by the platform when the operator asks the program to stop
// (Ctrl-C, Ctrl-Break). May run inside a signal or interrupt handler. If it
// returns, the frame holds the request until the write under way has
// returned: MS-DOS then goes on with the call it was raised in; on POSIX a
// write that the request cut short is tried once more only if standard
// output takes bytes without waiting, since the run is to end at once.
typedef void (*InterruptHandler)();

// Called by the platform with the stop code (platform/stop_codes.h) when a
// trap that no program raises on purpose arrives (MS-DOS: the processor's
// division trap, the overlay interrupt 3Fh), and on MS-DOS when a device
// fault does not go away within one call (the device-fault code). Must not
// return.
typedef void (*TrapStop)(uint16_t stopCode);

// At start: records the interrupt handling in force (MS-DOS: the 19 vectors;
// POSIX: the signal dispositions) and installs the frame's own: the interrupt
// request calls onInterrupt, the traps call onTrap, device faults fail the
// call at once (MS-DOS: the eighth fault of one call ends the run through
// onTrap, so that a kernel that retries cannot loop), and writes to a
// vanished reader or past the file-size limit fail instead of killing. A
// platform without such traps never calls onTrap.
void takeOverInterrupts(InterruptHandler onInterrupt, TrapStop onTrap);

// At every stop: sets back what takeOverInterrupts recorded.
void giveBackInterrupts();

// Swaps the recorded handling with the one in force: before a child starts it
// gets what was in force when the program started; after it ends the frame's
// handling is back and the record holds what the child left.
void exchangeInterruptVectors();

// Ends the process with the 8-bit exit code. Never returns.
[[noreturn]] void endProcess(uint8_t exitCode);

// ---- Standard output (handle 1) --------------------------------------------

// True when standard output is a character device (terminal, console, NUL);
// false for files, pipes and everything else. Asked once at start.
bool outputIsDevice();

// Hands length bytes to standard output in one write. error is 0 or the
// platform's error number; written is the count the system accepted. A full
// disk or file-size limit on a non-device shows as error 0 with a short count.
struct WriteResult {
  uint16_t error;
  uint16_t written;
};
WriteResult writeOutput(const unsigned char* bytes, uint16_t length);

// Has the system write out now what it still holds of standard output, a
// file (MS-DOS: its disk buffers, int 21h 68h; 0Dh before DOS 3.30), so that
// a device fault of that write arises while the frame's handling answers it.
// Returns 0 or the error number (MS-DOS: 150 + the fault code after such a
// fault). POSIX has nothing to commit: a write reports its faults itself.
uint16_t commitOutput();

// ---- Mathematics ----------------------------------------------------------

// The correctly rounded IEEE double square root, for x >= 0 (the hardware's
// on POSIX; MS-DOS computes it in integer code).
double squareRoot(double x);

// ---- Files (read only) ------------------------------------------------------

typedef int16_t FileHandle;

// Each returns 0 or the platform's error number. path is NUL-terminated;
// only a plain file opens (not a directory, FIFO or device). As on MS-DOS,
// the last part of path names its file without regard to case (POSIX: the
// exact spelling first, else the first in byte order of the names of its
// directory that equal it ignoring ASCII case).
uint16_t openForReading(const char* path, FileHandle* handle);
uint16_t readFile(FileHandle handle, unsigned char* buffer, uint16_t capacity,
                  uint16_t* got);  // *got == 0 at the end of the file
uint16_t closeFile(FileHandle handle);

// True when an LF alone ends a line of a text file (POSIX, whose editors
// write LF line ends); false where only CR does (MS-DOS).
bool lineFeedEndsLine();

// ---- Paths and program execution -----------------------------------------

// True for the bytes that end a directory part ("/" on POSIX; "\" and ":"
// on MS-DOS).
bool endsDirectoryPart(unsigned char byte);

// The longest directory part the platform's paths can hold (67 on MS-DOS).
uint16_t directoryPartLimit();

// The separator put between a directory and a file name.
unsigned char pathSeparator();

// The longest program path the platform's program execution takes whole
// (79 on MS-DOS; 255, the text limit, on POSIX).
uint16_t programPathLimit();

// Starts the program file at path (NUL-terminated) with the argument text
// (arguments bytes, each word preceded by one blank), waits until it has
// ended and returns 0, or the platform's error number if it could not be
// started. The child shares standard output and gets a copy of the
// environment. The child's own exit code is not reported. The program file
// is found as openForReading finds a file, without regard to case; a path
// that names a device (MS-DOS) is not started and gives 2, file not found.
int16_t startProgram(const char* path, const unsigned char* arguments,
                     uint16_t argumentsLength);

}  // namespace platform

// The frame's entry point, called once by the platform's start-up code after
// the process is set up. Never returns.
[[noreturn]] void frameMain();

#endif
