// Ending every process a started program left behind, including those
// that left its process group or session with setsid(): the tool makes
// itself their subreaper before the start, so that each one that loses
// its parent becomes the tool's child, and ends its children until none
// is left.
#ifndef HOSTED_DESCENDANTS_H
#define HOSTED_DESCENDANTS_H

namespace hosted {

// Before the start: orphaned descendants come to this process instead of
// to init (Linux's PR_SET_CHILD_SUBREAPER). False where the kernel
// refuses it.
bool adoptDescendants();

// After the program itself was waited for: kills every child of this
// process with SIGKILL and reaps it, round after round, until this
// process has no child left. With adoptDescendants, that is every
// descendant the program had.
void endDescendants();

}  // namespace hosted

#endif
