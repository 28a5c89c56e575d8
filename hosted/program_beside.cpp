// The program beside the running tool. The folder is read into the
// caller's path each time: a tool makes one start per call, and a buffer
// of its own would be one more page to touch.
#include "hosted/program_beside.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hosted {

Beside programBeside(const char* name, char* path, size_t capacity) {
  if (capacity < 2) return Beside::kNoFolder;
  ssize_t length = readlink("/proc/self/exe", path, capacity - 1);
  if (length <= 0 || static_cast<size_t>(length) >= capacity - 1) return Beside::kNoFolder;
  path[length] = 0;
  struct stat own;
  if (stat(path, &own) != 0) return Beside::kNoFolder;
  char* slash = strrchr(path, '/');
  if (slash == nullptr) return Beside::kNoFolder;
  size_t folder = static_cast<size_t>(slash + 1 - path);
  size_t nameLength = strlen(name);
  if (folder + nameLength + 1 > capacity) return Beside::kNotInstalled;
  memcpy(path + folder, name, nameLength + 1);
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return Beside::kNotInstalled;
  if (status.st_dev == own.st_dev && status.st_ino == own.st_ino) return Beside::kNotInstalled;
  return access(path, X_OK) == 0 ? Beside::kYes : Beside::kNotInstalled;
}

}  // namespace hosted
