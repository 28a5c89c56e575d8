// The usage text of RUN.
#ifndef LAUNCHER_USAGE_H
#define LAUNCHER_USAGE_H

namespace launcher {

// Writes the eleven lines of the usage text and stops with exit code 0.
[[noreturn]] void showUsage();

}  // namespace launcher

#endif
