// The AGW header: port, kind, PID, the two calls and the data length,
// little-endian, with reserved bytes between them that are sent as zero.
#include "agw/frame.h"

#include <string.h>

namespace agw {

namespace {

// Translates between the 36 bytes on the wire and AgwFrame through fixed offsets, so neither
// struct padding nor the machine's byte order matters.
const size_t kPortAt = 0, kKindAt = 4, kPidAt = 6, kFromAt = 8, kToAt = 18, kLengthAt = 28;

bool readCall(const unsigned char* field, char* out) {
  size_t length = 0;
  while (length < kAgwCall && field[length] != 0) ++length;
  // Ten bytes without a NUL fill the whole field, so the call has no known end.
  if (length == kAgwCall) return false;
  memcpy(out, field, length);
  out[length] = 0;
  return true;
}

}  // namespace

AgwHeader readAgwHeader(const unsigned char* bytes, AgwFrame& frame) {
  frame.port = bytes[kPortAt];
  frame.kind = static_cast<char>(bytes[kKindAt]);
  frame.pid = bytes[kPidAt];
  frame.length = static_cast<uint32_t>(bytes[kLengthAt]) |
                 static_cast<uint32_t>(bytes[kLengthAt + 1]) << 8 |
                 static_cast<uint32_t>(bytes[kLengthAt + 2]) << 16 |
                 static_cast<uint32_t>(bytes[kLengthAt + 3]) << 24;
  // The length is stored before either check: with kBadCall the reader can still skip exactly that
  // frame's data and stay in step.
  if (frame.length > kAgwMaxData) return AgwHeader::kTooLong;
  if (!readCall(bytes + kFromAt, frame.from) || !readCall(bytes + kToAt, frame.to)) {
    return AgwHeader::kBadCall;
  }
  return AgwHeader::kGood;
}

void writeAgwHeader(const AgwFrame& frame, unsigned char* out) {
  // Zeroes the reserved bytes and also ends the calls, which are copied below without their NUL.
  memset(out, 0, kAgwHeader);
  out[kPortAt] = frame.port;
  out[kKindAt] = static_cast<unsigned char>(frame.kind);
  out[kPidAt] = frame.pid;
  memcpy(out + kFromAt, frame.from, strnlen(frame.from, kAgwCall));
  memcpy(out + kToAt, frame.to, strnlen(frame.to, kAgwCall));
  // Lowest byte first: a length of 258 goes out as 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i)
    out[kLengthAt + i] = static_cast<unsigned char>(frame.length >> (8 * i));
}

bool isAgwKindKnown(char kind) {
  return kind == 'X' || kind == 'C' || kind == 'D' || kind == 'd' || kind == 'Y';
}

}  // namespace agw
