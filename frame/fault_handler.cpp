// The answer to an arithmetic fault of the real type: the handler a program
// installs around its computation, or else the frame's fault stop.
#include "frame/console.h"
#include "frame/fault_handler.h"
#include "frame/stops.h"

namespace {

// The message line of the calculators for inputs for which their formulas
// have no value.
const char kNoResultMessage[] = "FEHLER: Fuer diese Werte gibt es kein Ergebnis !!";

FaultHandler installedHandler = nullptr;
void (*noResultUsage)() = nullptr;

// Inputs for which the formulas have no value are answered as every other
// wrong call is: a message line and the usage text.
void answerNoResult(uint16_t) {
  writeLine(kNoResultMessage);
  noResultUsage();
}

}  // namespace

void installFaultHandler(FaultHandler handler) { installedHandler = handler; }

void arithmeticFault(uint16_t stopCode) {
  // A handler is meant to stop the program itself; should one return, the
  // fault still ends the run, so no formula goes on with a value it lacks.
  if (installedHandler != nullptr) installedHandler(stopCode);
  errorStop(stopCode);
}

void answerNoResultDuring(void (*compute)(), void (*usage)()) {
  noResultUsage = usage;
  installFaultHandler(answerNoResult);
  compute();
  installFaultHandler(nullptr);
}
