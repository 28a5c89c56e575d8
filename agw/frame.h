// The frames of an AGW port (direwolf's client interface): a 36-byte
// header and its data. Every header that comes in is checked here before
// anything reads its data, since whoever reaches the port may send one.
#ifndef AGW_FRAME_H
#define AGW_FRAME_H

#include <stddef.h>
#include <stdint.h>

namespace agw {

const size_t kAgwHeader = 36;
// The most data one frame may carry; direwolf's frames stay far below it.
const size_t kAgwMaxData = 4096;
const size_t kAgwCall = 10;  // a call field, NUL-padded

struct AgwFrame {
  unsigned char port = 0;
  char kind = 0;
  unsigned char pid = 0;
  char from[kAgwCall + 1] = "";
  char to[kAgwCall + 1] = "";
  uint32_t length = 0;  // of the data behind the header
};

enum class AgwHeader { kGood, kTooLong, kBadCall };

// Reads a header of kAgwHeader bytes. kTooLong: the length is beyond
// kAgwMaxData; kBadCall: a call field without its NUL.
AgwHeader readAgwHeader(const unsigned char* bytes, AgwFrame& frame);

// Writes a header for frame into out (kAgwHeader bytes).
void writeAgwHeader(const AgwFrame& frame, unsigned char* out);

// True for the kinds the bridge acts on: X (registered), C (connected),
// D (data), d (disconnected), Y (frames outstanding).
bool isAgwKindKnown(char kind);

}  // namespace agw

#endif
