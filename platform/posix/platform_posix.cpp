// The POSIX implementation of the platform seam: argv as the command tail,
// /proc/self/exe as the program path, descriptor 1 as standard output,
// signal dispositions in place of interrupt vectors, posix_spawn for RUN
// (the started program gets only descriptors 0 to 2), and file names
// matched without case as on MS-DOS.
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hosted/close_descriptors.h"
#include "platform/posix/posix_entry.h"
#include "platform/stop_codes.h"

extern char** environ;

namespace {

int argumentCount = 0;
char** argumentValues = nullptr;

platform::InterruptHandler interruptHandler = nullptr;
// Set when the frame holds an interrupt request until the write under way
// has returned.
volatile sig_atomic_t interruptHeld = 0;

// The signals that stand in for the interrupt vectors the frame takes over:
// the interrupt request, and the two whose default would kill the program
// on a failed write instead of letting the write fail.
const int kTakenSignals[] = {SIGINT, SIGPIPE, SIGXFSZ};
const int kTakenCount = sizeof(kTakenSignals) / sizeof(kTakenSignals[0]);
struct sigaction recorded[kTakenCount];
bool recordedValid = false;
bool childSide = false;      // between the two exchanges around a start
sigset_t maskBeforeStart;    // the signal mask the child is to get

bool deviceChecked = false;
bool device = false;
bool regularFile = false;

// What standard output is, asked once.
void examineOutput() {
  if (deviceChecked) return;
  struct stat status;
  bool known = fstat(1, &status) == 0;
  device = known && S_ISCHR(status.st_mode);
  regularFile = known && S_ISREG(status.st_mode);
  deviceChecked = true;
}

void onSigint(int) {
  if (interruptHandler == nullptr) _exit(kStopInterrupt);
  int savedErrno = errno;
  interruptHandler();
  // The handler came back: the frame stops once the write has returned.
  interruptHeld = 1;
  errno = savedErrno;
}

// True when standard output takes bytes at once: after an interrupt request
// the program is to end without waiting for a reader that does not read.
bool takesBytesNow() {
  struct pollfd output = {1, POLLOUT, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & POLLOUT) != 0;
}

uint16_t errorNumber(int error) {
  return static_cast<uint16_t>(error > 0 && error < 0xFFFF ? error : 0xFFFF);
}

// File names without case, as the programs' users know them from MS-DOS.
// The last part of path is matched: the exact spelling when an entry of
// that name exists, otherwise the one entry of its directory that equals it
// ignoring ASCII case, and of several the first in byte order, so that the
// choice never depends on the order the directory lists them in. Only
// entries of that directory are taken ("." and ".." never), so the match
// cannot lead out of it. Returns the name to use: path itself, or found.
// The paths asked for hold at most 255 bytes (a text), so a directory part
// and one name of it fit; a path that would not is used as it is.
const size_t kFoundCapacity = 256 + NAME_MAX + 1;

bool equalIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

const char* nameIgnoringCase(const char* path, char (&found)[kFoundCapacity]) {
  struct stat status;
  if (lstat(path, &status) == 0 || errno != ENOENT) return path;
  const char* slash = strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  size_t directoryLength = static_cast<size_t>(name - path);
  if (*name == 0 || directoryLength + NAME_MAX + 1 > sizeof found) return path;
  memcpy(found, path, directoryLength);
  found[directoryLength] = 0;
  DIR* directory = opendir(directoryLength == 0 ? "." : found);
  if (directory == nullptr) return path;
  char best[NAME_MAX + 1] = "";
  while (struct dirent* entry = readdir(directory)) {
    const char* candidate = entry->d_name;
    if (strcmp(candidate, ".") == 0 || strcmp(candidate, "..") == 0) continue;
    if (!equalIgnoringCase(candidate, name)) continue;
    size_t length = strlen(candidate);
    if (length < sizeof best && (best[0] == 0 || strcmp(candidate, best) < 0)) {
      memcpy(best, candidate, length + 1);
    }
  }
  closedir(directory);
  if (best[0] == 0) return path;
  memcpy(found + directoryLength, best, strlen(best) + 1);
  return found;
}

}  // namespace

void setPosixArguments(int argc, char** argv) {
  argumentCount = argc;
  argumentValues = argv;
}

namespace platform {

uint32_t tailPieceCount() {
  if (argumentCount <= 1) return 0;
  return static_cast<uint32_t>(argumentCount - 1);
}

Bytes tailPiece(uint32_t index) {
  const char* argument = argumentValues[index + 1];
  size_t length = strlen(argument);
  Bytes piece = {reinterpret_cast<const unsigned char*>(argument),
                 static_cast<uint32_t>(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length)};
  return piece;
}

uint16_t programPath(unsigned char* buffer, uint16_t capacity, uint16_t offset) {
  // Without /proc, or for a path the kernel cannot give whole (4096 bytes or
  // more), it stays unknown. Read anew for each piece: a buffer on the stack
  // costs no page that the program's deepest call (the start of a child)
  // does not touch anyway, and a read of a link is cheap.
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return 0;
  if (offset >= length) return 0;
  size_t count = static_cast<size_t>(length - offset);
  if (count > capacity) count = capacity;
  memcpy(buffer, path + offset, count);
  return static_cast<uint16_t>(count);
}

bool missingProgramPathMeansCurrentDirectory() { return false; }

// No trap is taken over here: a processor fault stays a signal with the
// disposition it had, so onTrap is never called.
void takeOverInterrupts(InterruptHandler onInterrupt, TrapStop) {
  interruptHandler = onInterrupt;
  for (int i = 0; i < kTakenCount; ++i) {
    struct sigaction ours;
    memset(&ours, 0, sizeof ours);
    sigemptyset(&ours.sa_mask);
    ours.sa_handler = kTakenSignals[i] == SIGINT ? onSigint : SIG_IGN;
    sigaction(kTakenSignals[i], &ours, &recorded[i]);
  }
  recordedValid = true;
}

void giveBackInterrupts() {
  if (!recordedValid) return;
  for (int i = 0; i < kTakenCount; ++i) sigaction(kTakenSignals[i], &recorded[i], nullptr);
}

void exchangeInterruptVectors() {
  if (!recordedValid) return;
  // From the exchange before a start to the one after it, the interrupt and
  // quit signals are blocked, so that neither can strike while the
  // dispositions the program started with are in force in the launcher
  // itself; the child is spawned with the mask from before.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGQUIT);
  if (!childSide) sigprocmask(SIG_BLOCK, &stopSignals, &maskBeforeStart);
  for (int i = 0; i < kTakenCount; ++i) {
    struct sigaction current;
    sigaction(kTakenSignals[i], &recorded[i], &current);
    recorded[i] = current;
  }
  if (childSide) {
    // A Ctrl-C or quit that came while the child ran was the child's; Linux
    // keeps such a blocked signal pending even while it is ignored, so it is
    // dropped here (setting SIG_IGN discards it) before the mask opens.
    const int kStopSignals[] = {SIGINT, SIGQUIT};
    for (int signal : kStopSignals) {
      struct sigaction ignore, kept;
      memset(&ignore, 0, sizeof ignore);
      sigemptyset(&ignore.sa_mask);
      ignore.sa_handler = SIG_IGN;
      sigaction(signal, &ignore, &kept);
      sigaction(signal, &kept, nullptr);
    }
    sigprocmask(SIG_SETMASK, &maskBeforeStart, nullptr);
  }
  childSide = !childSide;
}

void endProcess(uint8_t exitCode) { _exit(exitCode); }

bool outputIsDevice() {
  examineOutput();
  return device;
}

WriteResult writeOutput(const unsigned char* bytes, uint16_t length) {
  WriteResult result = {0, 0};
  for (;;) {
    ssize_t written = write(1, bytes + result.written, length - result.written);
    if (written > 0) {
      result.written = static_cast<uint16_t>(result.written + written);
      // A file took what fitted on the disk. A pipe, socket or terminal
      // that took only part (a non-blocking one does) takes the rest too.
      if (result.written == length) break;
      examineOutput();
      if (regularFile) break;
    } else if (written == 0) {
      break;
    } else if (errno == EINTR) {
      if (interruptHeld && !takesBytesNow()) {
        result.error = errorNumber(EINTR);
        break;
      }
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor (from the node, or left so by a started
      // program) that is full: wait until it takes bytes again, as a
      // blocking write would. A reader that has gone shows at the write; an
      // interrupt request ends the wait as it ends a blocking write.
      if (interruptHeld) {
        result.error = errorNumber(EINTR);
        break;
      }
      struct pollfd writable = {1, POLLOUT, 0};
      poll(&writable, 1, -1);
    } else if (!outputIsDevice() && (errno == ENOSPC || errno == EFBIG)) {
      break;  // a full disk or file-size limit: a short write
    } else {
      result.error = errorNumber(errno);
      break;
    }
  }
  return result;
}

uint16_t commitOutput() { return 0; }

uint16_t openForReading(const char* path, FileHandle* handle) {
  char found[kFoundCapacity];
  path = nameIgnoringCase(path, found);
  int descriptor;
  do {
    // Without O_NONBLOCK the open of a FIFO would wait for a writer.
    descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errorNumber(errno);
  // Only plain files open for reading, as under MS-DOS: a directory, a FIFO
  // or a device of that name would open here but could not be read as a
  // file (or never end), so its open fails instead.
  struct stat status;
  bool known = fstat(descriptor, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    int error = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
    close(descriptor);
    return errorNumber(error);
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  if (descriptor > 0x7FFF) {
    close(descriptor);
    return errorNumber(EMFILE);
  }
  *handle = static_cast<FileHandle>(descriptor);
  return 0;
}

uint16_t readFile(FileHandle handle, unsigned char* buffer, uint16_t capacity,
                  uint16_t* got) {
  ssize_t count;
  do {
    count = read(handle, buffer, capacity);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    *got = 0;
    return errorNumber(errno);
  }
  *got = static_cast<uint16_t>(count);
  return 0;
}

uint16_t closeFile(FileHandle handle) {
  if (close(handle) != 0 && errno != EINTR) return errorNumber(errno);
  return 0;
}

bool lineFeedEndsLine() { return true; }

bool endsDirectoryPart(unsigned char byte) { return byte == '/'; }

uint16_t directoryPartLimit() { return 255; }

unsigned char pathSeparator() { return '/'; }

uint16_t programPathLimit() { return 255; }

int16_t startProgram(const char* path, const unsigned char* arguments,
                     uint16_t argumentsLength) {
  char found[kFoundCapacity];
  path = nameIgnoringCase(path, found);
  // argv: the path, then the words of the argument text (split at blanks).
  char text[256];
  uint16_t length = argumentsLength > 255 ? 255 : argumentsLength;
  memcpy(text, arguments, length);
  text[length] = 0;
  char* argv[130];
  int argc = 0;
  argv[argc++] = const_cast<char*>(path);
  for (uint16_t i = 0; i < length && argc < 129;) {
    while (i < length && text[i] == ' ') text[i++] = 0;
    if (i == length) break;
    argv[argc++] = text + i;
    while (i < length && text[i] != ' ') ++i;
  }
  argv[argc] = nullptr;

  // As system(3) does: the waiting launcher ignores the interrupt and quit
  // signals, which reach the child (sharing the terminal) with the
  // dispositions the launcher itself was started with.
  struct sigaction ignore, oldInt, oldQuit;
  memset(&ignore, 0, sizeof ignore);
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (oldInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (childSide) {
    posix_spawnattr_setsigmask(&attributes, &maskBeforeStart);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  posix_spawnattr_setflags(&attributes, flags);

  // Whatever the node or the host left open beyond standard input, output
  // and error stays with the launcher.
  hosted::markDescriptorsCloseOnExec(3);
  pid_t child;
  int error = posix_spawn(&child, path, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error == 0) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  // errno values are small (Linux's end below 200), so the error number
  // fits the signed result.
  return static_cast<int16_t>(error == 0 ? 0 : errorNumber(error));
}

}  // namespace platform
