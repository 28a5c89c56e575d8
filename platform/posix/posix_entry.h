// Hands the POSIX argument vector to the platform layer. Only the entry
// point and the tests call it.
#ifndef PLATFORM_POSIX_POSIX_ENTRY_H
#define PLATFORM_POSIX_POSIX_ENTRY_H

void setPosixArguments(int argc, char** argv);

#endif
