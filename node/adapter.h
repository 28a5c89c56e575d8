// vantor-node's way in: the options in front of the mode word, the two
// environment variables, the settings file, and the choice of the form (the FBB form by the
// name it was started under, else the mode word call or session), or the
// station's check.
#ifndef NODE_ADAPTER_H
#define NODE_ADAPTER_H

#include "node/check.h"
#include "node/ports.h"
#include "node/settings.h"
#include "node/start.h"
#include "node/words.h"

namespace node {

// The AGW form, which lives with the real ports since it hands over to
// the bridge program; without it there is no agw mode. options: the
// options in front of the mode word, which every session gets again.
using AgwForm = int (*)(const Context& context, char** options, int count);

// Runs vantor-node for argv against the ports and gives its exit code.
// The settings are filled from the settings file (settingsPath, unless
// --settings names another), the environment and the options; the ports
// may read them, such as the write time-out, as they stand.
// check: what the check mode looks at; without it there is no check mode.
int runAdapter(int argc, char** argv, const Programs& programs, const char* versionLine,
               const char* settingsPath, Settings& settings, Ports& ports,
               const CheckPlaces* check = nullptr, AgwForm agw = nullptr);

}  // namespace node

#endif
