// The buffered writer to standard output. Bytes collect in 128 bytes and are
// handed over when the buffer fills, at the end of each statement when the
// output is a device, and at the stop.
#include "platform/platform.h"
#include "platform/stop_codes.h"
#include "frame/console.h"
#include "frame/stops.h"

ConsoleOut console;

void ConsoleOut::start() {
  device_ = platform::outputIsDevice();
  fill_ = 0;
  status_ = 0;
}

void ConsoleOut::handOver() {
  uint16_t length = fill_;
  if (length == 0) return;
  // The bytes stay counted until the write has returned, and an interrupt
  // request that comes meanwhile is held until they are counted out: a real
  // DOS kernel raises it at the entry of the write, before any byte is
  // written, and a POSIX signal may come just after the write. The interrupt
  // stop thus neither loses them nor hands them over twice.
  writing_ = true;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  platform::WriteResult result = platform::writeOutput(buffer_, length);
  fill_ = 0;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  writing_ = false;
  if (interruptHeld_) interruptStop();
  if (status_ != 0) return;
  if (result.error != 0) {
    status_ = result.error;
  } else if (!device_ && result.written < length) {
    status_ = kStopShortWrite;
  }
}

void ConsoleOut::put(unsigned char byte) {
  if (status_ != 0) return;
  buffer_[fill_++] = byte;
  if (fill_ == kBufferSize) handOver();
}

void ConsoleOut::writeText(const Text& text) {
  for (uint16_t i = 0; i < text.length; ++i) put(text.bytes[i]);
}

void ConsoleOut::writeText(const char* literal) {
  for (const char* p = literal; *p != 0; ++p) put(static_cast<unsigned char>(*p));
}

void ConsoleOut::endStatement() {
  if (device_ && status_ == 0) handOver();
  checkStatus();
}

void ConsoleOut::endLine() {
  put(13);
  put(10);
  endStatement();
}

uint16_t ConsoleOut::takeStatus() {
  uint16_t status = status_;
  status_ = 0;
  return status;
}

void ConsoleOut::noteFailure(uint16_t errorNumber) {
  if (status_ == 0) status_ = errorNumber;
}

void ConsoleOut::checkStatus() {
  if (status_ != 0) errorStop(status_);
}

uint16_t ConsoleOut::handOverRest() {
  uint16_t before = status_;
  handOver();
  uint16_t failure = before == 0 ? status_ : 0;
  return failure;
}

uint16_t ConsoleOut::commit() { return device_ ? 0 : platform::commitOutput(); }

bool ConsoleOut::holdInterrupt() {
  if (!writing_) return false;
  interruptHeld_ = true;
  return true;
}

void writeLine(const char* literal) {
  console.writeText(literal);
  console.endLine();
}
