// The usage text of Kreis.
#ifndef RESONANT_USAGE_H
#define RESONANT_USAGE_H

namespace resonant {

// Writes the usage text and stops with exit code 0.
[[noreturn]] void showUsage();

}  // namespace resonant

#endif
