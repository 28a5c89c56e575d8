// The adapter's line output, and the one piece of the C++ runtime that
// the interface needs.
#include "node/ports.h"

#include <stdarg.h>
#include <string.h>

#include "node/format_text.h"

namespace node {

// What the slot of a pure member calls, which only a fault can reach: the
// adapter's musl link has no C++ runtime to provide it. A trap needs no
// library at all.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }

Sent sayLine(Ports& ports, const char* text) { return ports.writeLine(text, strlen(text)); }

bool say(Ports& ports, const char* text) { return sayLine(ports, text) == Sent::kDone; }

bool sayf(Ports& ports, const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  formatTextList(line, sizeof line, format, arguments);
  va_end(arguments);
  return say(ports, line);
}

}  // namespace node
