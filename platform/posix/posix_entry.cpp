// The POSIX process entry of the programs: hands argv to the platform layer
// and runs the frame.
#include "platform/platform.h"
#include "platform/posix/posix_entry.h"

int main(int argc, char** argv) {
  setPosixArguments(argc, argv);
  frameMain();
}
