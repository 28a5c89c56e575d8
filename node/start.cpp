// The start of a program, as every form makes it.
#include "node/start.h"

#include <string.h>

#include "node/exit_codes.h"

namespace node {

StartOutcome startProgram(const Context& context, int index, char* const* userWords,
                          int userCount, const char* caller, Handover handover, int64_t deadline) {
  Ports& ports = context.ports;
  const Settings& settings = context.settings;
  const char* name = context.programs.names[index];
  StartOutcome outcome;
  char path[4096 + 8];
  Found found = ports.locate(name, path, sizeof path);
  if (found == Found::kNoFolder) {
    say(ports, "vantor-node: cannot find its own folder; nothing started.");
    outcome.exitCode = kCannotStart;
    return outcome;
  }
  if (found == Found::kNotInstalled) {
    sayf(ports, "vantor-node: %s is not installed beside vantor-node; nothing started.", name);
    outcome.exitCode = kUnknownProgram;
    return outcome;
  }
  Arguments arguments;
  arguments.add(path);
  for (int i = 0; i < userCount; ++i) addWords(arguments, userWords[i]);
  int wordCount = arguments.count - 1;
  arguments.add(const_cast<char*>(settings.privilege));
  arguments.add(const_cast<char*>(settings.hostCall));
  arguments.add(const_cast<char*>(caller));
  if (arguments.full) {
    sayf(ports, "vantor-node: more than %d words; nothing started.", kMaxWords);
    outcome.exitCode = kWrongCall;
    return outcome;
  }
  arguments.values[arguments.count] = nullptr;

  RunOrder order;
  order.path = path;
  order.argv = arguments.values;
  order.handover = handover;
  order.deadline = deadline;
  order.runLimitMs = settings.runLimitMs;
  RunEnd end;
  if (handover == Handover::kReplace) {
    // Once the program has replaced the adapter, nobody is left to see how
    // it ends: the line is written before, and the node sees the end.
    logStart(ports, settings, context.form, caller, name, arguments.values + 1, wordCount,
             nullptr, 0);
    end = ports.run(order);
    if (end.error != 0) {
      logStart(ports, settings, context.form, caller, name, arguments.values + 1, wordCount,
               &end, 0);
    }
  } else {
    int64_t started = ports.now();
    end = ports.run(order);
    logStart(ports, settings, context.form, caller, name, arguments.values + 1, wordCount, &end,
             ports.now() - started);
  }
  if (end.error != 0) {
    sayf(ports, "vantor-node: cannot start %s: %s", name, strerror(end.error));
    outcome.exitCode = kCannotStart;
    return outcome;
  }
  outcome.ran = true;
  outcome.stopped = end.stopped;
  outcome.stalled = end.stalled;
  if (end.signal != 0) {
    // After a stall nothing more is written: nobody reads it.
    if (!end.stopped && !end.stalled) sayf(ports, "vantor-node: %s ended by signal %d.", name, end.signal);
    outcome.exitCode = 128 + end.signal;
    return outcome;
  }
  outcome.exitCode = end.exitCode;
  return outcome;
}

}  // namespace node
