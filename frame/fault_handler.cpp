// The answer to an arithmetic fault of the real type: the handler a program
// installs around its computation, or else the frame's fault stop.
#include "frame/console.h"
#include "frame/numeric.h"

const char kNoResultMessage[] = "FEHLER: Fuer diese Werte gibt es kein Ergebnis !!";

namespace {

FaultHandler installedHandler = nullptr;

}  // namespace

void installFaultHandler(FaultHandler handler) { installedHandler = handler; }

void arithmeticFault(uint16_t stopCode) {
  // A handler is meant to stop the program itself; should one return, the
  // fault still ends the run, so no formula goes on with a value it lacks.
  if (installedHandler != nullptr) installedHandler(stopCode);
  errorStop(stopCode);
}
