// The call form: URONode's ExtCmd and ax25d name the program and the
// caller's call sign and pass the user's words as arguments; the
// connection is standard output. The program replaces the adapter, so a
// call costs one process start; its run limit goes with it as an alarm.
#include <string.h>

#include "node/exit_codes.h"
#include "node/forms.h"

namespace node {

int callForm(const Context& context, int argc, char** argv, int first) {
  Ports& ports = context.ports;
  if (first + 2 >= argc) {
    say(ports, "vantor-node: call needs PROGRAM and CALLER (see --help)");
    return kWrongCall;
  }
  const char* name = argv[first + 1];
  int index = programIndex(context.programs, name);
  if (index < 0) {
    char shown[41];
    showSafely(shown, name, strlen(name), 40, false);
    char list[96] = "";
    for (int i = 0; i < context.programs.count; ++i) {
      if (i > 0) strncat(list, ", ", sizeof list - strlen(list) - 1);
      strncat(list, context.programs.names[i], sizeof list - strlen(list) - 1);
    }
    sayf(ports, "vantor-node: no program \"%s\"; programs: %s", shown, list);
    return kUnknownProgram;
  }
  const char* caller = argv[first + 2];
  if (!isTrailerWord(caller)) {
    char shown[kMaxWord + 1];
    showSafely(shown, caller, strlen(caller), kMaxWord, true);
    logf(ports, context.settings, true, "call: refused caller \"%s\"", shown);
    say(ports, "vantor-node: the caller is not one word of printable ASCII; nothing started.");
    return kWrongCall;
  }
  return startProgram(context, index, argv + first + 3, argc - first - 3, caller,
                      Handover::kReplace, 0)
      .exitCode;
}

}  // namespace node
