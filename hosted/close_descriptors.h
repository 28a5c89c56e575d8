// Keeping the descriptors a program was started with away from the
// programs it starts: the hosted tools' starts (vantor-node, vantor-host)
// and RUN's start of a program on POSIX go through this one function. It
// is no part of the programs' platform seam (platform/platform.h), which
// only asks for "start this program"; it is the starting policy that every
// POSIX starter of this project shares, so it lives with the hosted
// library's other starting code, and the POSIX platform compiles it in.
#ifndef HOSTED_CLOSE_DESCRIPTORS_H
#define HOSTED_CLOSE_DESCRIPTORS_H

namespace hosted {

// Marks every descriptor from `first` up close-on-exec, so that a program
// started next (exec, posix_spawn) gets only the ones below `first`, while
// the caller keeps all of them. Node software leaves its own files open
// (password and user lists, pipes); a started program that opens a name
// given by a caller could read them through /proc/self/fd.
void markDescriptorsCloseOnExec(unsigned first);

}  // namespace hosted

#endif
