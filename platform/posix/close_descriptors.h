// Keeping the descriptors a program was started with away from the
// programs it starts: RUN's start of a program and the hosted tools'
// starts (vantor-node, vantor-host) go through this one function.
#ifndef PLATFORM_POSIX_CLOSE_DESCRIPTORS_H
#define PLATFORM_POSIX_CLOSE_DESCRIPTORS_H

namespace platform_posix {

// Marks every descriptor from `first` up close-on-exec, so that a program
// started next (exec, posix_spawn) gets only the ones below `first`, while
// the caller keeps all of them. Node software leaves its own files open
// (password and user lists, pipes); a started program that opens a name
// given by a caller could read them through /proc/self/fd.
void markDescriptorsCloseOnExec(unsigned first);

}  // namespace platform_posix

#endif
