// The real survey. access(2) answers for the real user, who is the user
// that runs the check. Folders are read with getdents64, so that nothing
// here takes the C library's heap (opendir would).
#include "node/system_survey.h"

#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace node {

PathFacts SystemSurvey::examine(const char* path) {
  PathFacts facts;
  struct stat status;
  if (stat(path, &status) != 0) {
    struct stat link;
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) facts.kind = PathKind::kDanglingLink;
    return facts;
  }
  facts.kind = S_ISDIR(status.st_mode)   ? PathKind::kFolder
               : S_ISREG(status.st_mode) ? PathKind::kFile
                                         : PathKind::kOther;
  facts.readable = access(path, R_OK) == 0;
  facts.runnable = access(path, X_OK) == 0;
  return facts;
}

bool SystemSurvey::listFolder(const char* path, FolderVisitor& visitor) {
  int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  alignas(8) char entries[4096];
  long got;
  while ((got = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
    // struct linux_dirent64: inode (8), offset (8), record length (2),
    // type (1), then the NUL-terminated name.
    for (long offset = 0; offset + 19 < got;) {
      uint16_t recordLength;
      memcpy(&recordLength, entries + offset + 16, sizeof recordLength);
      if (recordLength == 0) break;
      const char* name = entries + offset + 19;
      if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) visitor.visit(name);
      offset += recordLength;
    }
  }
  close(folder);
  return got == 0;
}

// The kernel's name of the file opened at path, every link resolved:
// realpath(3) would link the C library's heap in (for its strdup).
bool SystemSurvey::realPath(const char* path, char* out, size_t capacity) {
  int file = open(path, O_PATH | O_CLOEXEC);
  if (file < 0) return false;
  char link[32] = "/proc/self/fd/";
  char digits[12];
  int count = 0;
  for (int rest = file; count == 0 || rest > 0; rest /= 10)
    digits[count++] = static_cast<char>('0' + rest % 10);
  size_t length = strlen(link);
  while (count > 0) link[length++] = digits[--count];
  link[length] = 0;
  ssize_t got = readlink(link, out, capacity);
  close(file);
  if (got <= 0 || static_cast<size_t>(got) >= capacity) return false;
  out[got] = 0;
  return true;
}

}  // namespace node
