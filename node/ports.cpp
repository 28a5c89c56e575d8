// The interface's own members do nothing (every real one is overridden),
// so that no pure virtual function needs the C++ runtime, which the
// adapter's musl link does not have; and the adapter's line output.
#include "node/ports.h"

#include <stdarg.h>
#include <string.h>

#include "node/format_text.h"

namespace node {

Sent Ports::writeLine(const char*, size_t) { return Sent::kFailed; }
Sent Ports::writeText(const char*, size_t) { return Sent::kFailed; }
Reception Ports::read(unsigned char*, size_t, int64_t) { return Reception(); }
int64_t Ports::now() { return 0; }
Found Ports::locate(const char*, char*, size_t) { return Found::kNoFolder; }
RunEnd Ports::run(const RunOrder&) {
  RunEnd end;
  end.error = -1;
  return end;
}
void Ports::log(bool, const char*) {}
const char* Ports::environment(const char*) { return nullptr; }
FileRead Ports::readFile(const char*, char*, size_t) {
  FileRead read;
  read.state = FileState::kMissing;
  return read;
}
void Ports::finish(Ending) {}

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
