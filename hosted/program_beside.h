// Finding a program beside the running tool: the hosted tools start the
// programs from their own folder, the folder of their real program file,
// and nothing else.
#ifndef HOSTED_PROGRAM_BESIDE_H
#define HOSTED_PROGRAM_BESIDE_H

#include <stddef.h>

namespace hosted {

enum class Beside {
  kYes,           // path names an executable regular file there
  kNotInstalled,  // nothing of that kind under that name, or the path would not fit
  kNoFolder,      // the tool's own folder is not to be found
};

// Writes into path (capacity bytes) the path of `name` in the folder of
// the running program (through /proc/self/exe) and says whether it is an
// executable regular file there (also through a link) other than the
// running program itself.
Beside programBeside(const char* name, char* path, size_t capacity);

}  // namespace hosted

#endif
