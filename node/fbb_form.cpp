// The FBB form: vantor-node started under a program's name (a link in
// FBB's PG folder). FBB reads the exit code as an order (2 disconnects the
// user, 1 and 5 call the program again, 3 and 4 send the line as a BBS
// command), so every outcome ends with 0: back to the BBS prompt, whatever
// the program or the adapter had to say. FBB sends what the program wrote
// once it has ended, so a program past its run limit is stopped and the
// line says so.
#include <string.h>

#include "node/forms.h"

namespace node {

int fbbForm(const Context& context, int index, int argc, char** argv) {
  Ports& ports = context.ports;
  if (argc < 5) {
    const char* name = baseName(argv[0]);
    char shown[41];
    showSafely(shown, name, strlen(name), 40, false);
    sayf(ports,
         "vantor-node: as the FBB PG program %s it needs call sign, level, flags and record "
         "number; nothing started.",
         shown);
    return 0;
  }
  const char* caller = argv[1];
  if (!isTrailerWord(caller)) {
    char shown[kMaxWord + 1];
    showSafely(shown, caller, strlen(caller), kMaxWord, true);
    logf(ports, context.settings, true, "fbb: refused caller \"%s\"", shown);
    say(ports, "vantor-node: the call sign is not one word of printable ASCII; nothing started.");
    return 0;
  }
  int64_t deadline = ports.now() + context.settings.runLimitMs;
  StartOutcome outcome =
      startProgram(context, index, argv + 5, argc - 5, caller, Handover::kWait, deadline);
  if (outcome.stalled) {
    logf(ports, context.settings, true, "fbb: caller=%s limit=write-timeout program=%s seconds=%lld",
         caller, context.programs.names[index],
         static_cast<long long>(context.settings.writeTimeoutMs / 1000));
  } else if (outcome.stopped) {
    const char* name = context.programs.names[index];
    long long seconds = static_cast<long long>(context.settings.runLimitMs / 1000);
    logf(ports, context.settings, true, "fbb: caller=%s limit=run-limit program=%s seconds=%lld",
         caller, name, seconds);
    sayf(ports, "vantor-node: %s ran for more than %lld s and was stopped.", name, seconds);
  }
  return 0;
}

}  // namespace node
