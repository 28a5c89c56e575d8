// The usage text of Dipol and the stop that follows it.
#ifndef DIPOLE_USAGE_H
#define DIPOLE_USAGE_H

namespace dipole {

// Writes the nine lines of the usage text and stops with exit code 0.
[[noreturn]] void showUsage();

}  // namespace dipole

#endif
