// The hand-over to vantor-agw. The bridge lives in a program of its own,
// so that its sockets and buffers weigh nothing on the calls of the other
// forms; vantor-node reads the settings and refuses a station not set up,
// the bridge refuses AGW settings it cannot use, and each session the
// bridge starts is vantor-node again, with the options it was given here,
// so that the two read the same settings.
#include "node/agw_start.h"

#include <string.h>
#include <unistd.h>

#include "hosted/program_beside.h"
#include "node/format_text.h"

namespace node {

namespace {

const int kNotInstalled = 69;  // sysexits' EX_UNAVAILABLE
const int kMaxOptions = 40;

}  // namespace

int startAgwBridge(const Context& context, char** options, int count) {
  Ports& ports = context.ports;
  const Settings& settings = context.settings;
  char bridge[512];
  if (hosted::programBeside("vantor-agw", bridge, sizeof bridge) == hosted::Beside::kYes &&
      count <= kMaxOptions) {
    // The session's command: this very program, from the same folder.
    char node[sizeof bridge];
    memcpy(node, bridge, sizeof node);
    strcpy(strrchr(node, '/') + 1, "vantor-node");
    char paclen[24], endWait[24];
    formatText(paclen, sizeof paclen, "%ld", settings.paclen);
    formatText(endWait, sizeof endWait, "%lld", static_cast<long long>(settings.writeTimeoutMs));
    const char* head[] = {bridge,
                          "--address",
                          settings.agwAddress,
                          "--call",
                          settings.hostCall,
                          "--calls",
                          settings.agwCalls,
                          "--paclen",
                          paclen,
                          "--end-wait",
                          endWait,
                          settings.agwRemote ? "--remote" : "--loopback",
                          settings.log ? "--log" : "--no-log",
                          "--",
                          node};
    const int headCount = sizeof head / sizeof head[0];
    char* argv[headCount + kMaxOptions + 1];
    for (int i = 0; i < headCount; ++i) argv[i] = const_cast<char*>(head[i]);
    for (int i = 0; i < count; ++i) argv[headCount + i] = options[i];
    argv[headCount + count] = nullptr;
    execv(bridge, argv);
  }
  logWarning(ports, settings, "agw: vantor-agw did not start beside vantor-node");
  say(ports, "vantor-node: vantor-agw is not installed beside vantor-node; nothing started.");
  return kNotInstalled;
}

}  // namespace node
