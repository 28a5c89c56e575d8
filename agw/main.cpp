// vantor-agw, the AGW bridge of vantor-node: `vantor-node agw` reads the
// settings, refuses a station not set up and starts this with them, so
// the settings have one reader and vantor-node stays small for every call
// of the other forms. Not meant to be started by hand:
//
//   vantor-agw --address HOST:PORT --call CALL [--calls CALL,CALL...]
//              [--paclen N] [--end-wait MS] [--remote] [--no-log]
//              -- NODE [OPTION...]
//
// NODE [OPTION...] is how vantor-node was started, without its mode word:
// each session is that command with `--nocall --caller CALL session`.
// The AGW settings it cannot use it refuses here, naming their keys, with
// the exit code of every refused start-up of vantor-node.
#include <string.h>
#include <unistd.h>

#include "agw/address.h"
#include "agw/bridge.h"
#include "agw/system_bridge.h"
#include "hosted/exit_codes.h"
#include "node/words.h"

static_assert(node::kMaxAx25Call < agw::kAgwCall, "a call and its NUL fit a header's field");

namespace {

const int kBadSettings = 78;

const char kUsage[] =
    "usage: vantor-agw --address HOST:PORT --call CALL [--calls CALL,...] [--paclen N]\n"
    "                  [--end-wait MS] [--remote] [--no-log] -- NODE [OPTION...]\n"
    "Started by vantor-node agw; see vantor-node(7).\n";

void tell(const char* line) {
  ssize_t ignored = write(2, "vantor-agw: ", 12);
  ignored = write(2, line, strlen(line));
  ignored = write(2, "\n", 1);
  (void)ignored;
}

int wrongCall(const char* line) {
  tell(line);
  ssize_t ignored = write(2, kUsage, sizeof kUsage - 1);
  (void)ignored;
  return hosted::kWrongCall;
}

int badSettings(const char* line) {
  tell(line);
  return kBadSettings;
}

bool readCount(const char* text, long low, long high, long& value) {
  value = 0;
  if (*text == 0) return false;
  for (; *text != 0; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + (*text - '0');
    if (value > high) return false;
  }
  return value >= low;
}

// The further calls, each checked by the rule of the settings table and
// cut at its comma in place.
bool readCalls(char* text, agw::BridgeSettings& settings) {
  if (!node::isCallList(text, agw::kMaxCalls - settings.callCount)) return false;
  while (*text != 0) {
    settings.calls[settings.callCount++] = text;
    text += strcspn(text, ",");
    if (*text == ',') *text++ = 0;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  agw::BridgeSettings settings;
  agw::SystemOptions options;
  const char* address = nullptr;
  const char* call = nullptr;
  char* calls = nullptr;
  bool remote = false;
  int i = 1;
  for (; i < argc; ++i) {
    const char* option = argv[i];
    if (strcmp(option, "--") == 0) {
      ++i;
      break;
    }
    if (strcmp(option, "--no-log") == 0 || strcmp(option, "--log") == 0) {
      options.log = option[2] == 'l';
      continue;
    }
    if (strcmp(option, "--remote") == 0 || strcmp(option, "--loopback") == 0) {
      remote = option[2] == 'r';
      continue;
    }
    if (i + 1 >= argc) return wrongCall("an option without its value");
    char* value = argv[++i];
    long number = 0;
    if (strcmp(option, "--address") == 0) {
      address = value;
    } else if (strcmp(option, "--call") == 0) {
      call = value;
    } else if (strcmp(option, "--calls") == 0) {
      calls = value;
    } else if (strcmp(option, "--paclen") == 0) {
      if (!readCount(value, 1, static_cast<long>(agw::kMaxPaclen), number)) {
        return badSettings("PACLEN needs a whole number from 1 to 2048.");
      }
      settings.paclen = static_cast<size_t>(number);
    } else if (strcmp(option, "--end-wait") == 0) {
      if (!readCount(value, 0, 86400L * 1000, number))
        return wrongCall("--end-wait needs milliseconds");
      settings.endWaitMs = number;
    } else {
      return wrongCall("unknown option");
    }
  }
  if (address == nullptr || call == nullptr || i >= argc) {
    return wrongCall("--address, --call and the session's command are needed");
  }
  if (!agw::readAddress(address, options.address) ||
      (!agw::isLoopback(options.address) && !remote)) {
    return badSettings("AGW_ADDRESS needs an IPv4 HOST:PORT on this machine, or AGW_REMOTE=yes.");
  }
  options.shownAddress = address;
  if (!node::isAx25Call(call, strlen(call))) {
    return badSettings("the AGW form needs a HOST_CALL of at most 9 bytes, as DB0VTR-5.");
  }
  settings.calls[settings.callCount++] = call;
  if (calls != nullptr && !readCalls(calls, settings)) {
    return badSettings("AGW_CALLS needs at most 3 call signs of at most 9 bytes each, by commas.");
  }
  options.node = argv + i;
  options.nodeCount = argc - i;
  return agw::runSystemBridge(settings, options);
}
