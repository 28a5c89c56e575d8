// close_range(2) with CLOSE_RANGE_CLOEXEC where the kernel has it (Linux
// 5.11), through the raw system call, since musl 1.2.3 has no wrapper; a
// loop over the descriptor numbers where it is missing or refused.
#include "hosted/close_descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace hosted {

namespace {

// Linux's default ceiling on descriptor numbers (fs.nr_open): the loop
// stops there when the limit of open files is unlimited or higher.
const rlim_t kDescriptorCeiling = 1 << 20;

void markOneByOne(unsigned first) {
  struct rlimit limit;
  rlim_t end = kDescriptorCeiling;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < end) {
    end = limit.rlim_cur;
  }
  for (rlim_t descriptor = first; descriptor < end; ++descriptor) {
    int flags = fcntl(static_cast<int>(descriptor), F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
      fcntl(static_cast<int>(descriptor), F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

}  // namespace

void markDescriptorsCloseOnExec(unsigned first) {
#ifdef SYS_close_range
  // ENOSYS before Linux 5.9, EINVAL for the flag before 5.11; a filter
  // (seccomp, an emulator) may answer otherwise: every failure takes the
  // loop, which gets there too.
  if (syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  markOneByOne(first);
}

}  // namespace hosted
