// The launcher's configuration: the two values CONFIG.RUN beside the
// launcher's program file gives a run, and the one routine that reads them.
#ifndef LAUNCHER_CONFIG_H
#define LAUNCHER_CONFIG_H

#include "frame/text.h"

namespace launcher {

struct LauncherConfiguration {
  // Line 1 of CONFIG.RUN: the directory the named programs are started from.
  Text programsDirectory;
  // Line 2 of CONFIG.RUN: the last line of every run that reaches the start.
  Text closingLine;
};

// Reads CONFIG.RUN from the directory of the launcher's own program file and
// sets both values of configuration (empty where the file does not give
// them). The caller keeps them, on its stack, so that they take none of the
// memory a started program could have. If the file cannot be opened, or its
// path would reach the system cut, or the platform cannot tell where the
// launcher's file lies, writes the two failure lines and stops with exit
// code 0; a failed read or close ends the run through errorStop.
void readLauncherConfiguration(LauncherConfiguration& configuration);

}  // namespace launcher

#endif
