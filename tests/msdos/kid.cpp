// KID.EXE: the program RUN starts in the MS-DOS tests, the DOS twin of the
// POSIX test child. It prints the path it was started by (word 0), each
// word of its command tail and the environment variable KID_MARK, so that
// the tests see exactly what reached it. Some words change what it does:
//   quiet    prints nothing at all        noeol   no line end after the last line
//   exit=N   ends with exit code N        tail    also prints the raw tail
#include "platform/platform.h"

extern "C" {
extern unsigned char platformPsp[256];
}

namespace {

unsigned char out[1024];
uint16_t fill;

void put(const unsigned char* bytes, uint16_t length) {
  for (uint16_t i = 0; i < length && fill < sizeof out; ++i) out[fill++] = bytes[i];
}

void put(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  put(reinterpret_cast<const unsigned char*>(text), length);
}

void putNumber(uint16_t value) {
  char digits[6];
  uint16_t at = 5;
  digits[at] = 0;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  put(digits + at);
}

bool same(const unsigned char* bytes, uint16_t length, const char* text) {
  for (uint16_t i = 0; i < length; ++i) {
    if (text[i] == 0 || text[i] != static_cast<char>(bytes[i])) return false;
  }
  return text[length] == 0;
}

bool startsWith(const unsigned char* bytes, uint16_t length, const char* text) {
  for (uint16_t i = 0; text[i] != 0; ++i) {
    if (i >= length || text[i] != static_cast<char>(bytes[i])) return false;
  }
  return true;
}

unsigned char peekFar(uint16_t segment, uint16_t offset) {
  unsigned char byte;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(byte)
               : "r"(segment), "r"(static_cast<uint32_t>(offset)));
  return byte;
}

// Appends the value of KID_MARK from the environment block; false when the
// variable is not set.
bool putMark() {
  uint16_t environment =
      static_cast<uint16_t>(platformPsp[0x2C] | (platformPsp[0x2D] << 8));
  if (environment == 0) return false;
  const char* name = "KID_MARK=";
  uint16_t offset = 0;
  while (offset < 0x8000 && peekFar(environment, offset) != 0) {
    uint16_t i = 0;
    while (name[i] != 0 && peekFar(environment, static_cast<uint16_t>(offset + i)) == name[i]) ++i;
    if (name[i] == 0) {
      offset = static_cast<uint16_t>(offset + i);
      unsigned char byte;
      while ((byte = peekFar(environment, offset)) != 0) {
        put(&byte, 1);
        ++offset;
      }
      return true;
    }
    while (peekFar(environment, offset) != 0) ++offset;
    ++offset;
  }
  return false;
}

}  // namespace

void frameMain() {
  platform::Bytes tail = platform::tailPiece(0);
  bool quiet = false, noLineEnd = false, showTail = false;
  uint16_t exitCode = 0;
  const unsigned char* words[64];
  uint16_t lengths[64];
  uint16_t count = 0;
  for (uint16_t at = 0; at < tail.length && count < 64;) {
    while (at < tail.length && tail.data[at] <= 32) ++at;
    uint16_t start = at;
    while (at < tail.length && tail.data[at] > 32) ++at;
    if (at == start) break;
    words[count] = tail.data + start;
    lengths[count] = static_cast<uint16_t>(at - start);
    const unsigned char* w = words[count];
    uint16_t n = lengths[count];
    if (same(w, n, "quiet")) quiet = true;
    if (same(w, n, "noeol")) noLineEnd = true;
    if (same(w, n, "tail")) showTail = true;
    if (startsWith(w, n, "exit=")) {
      exitCode = 0;
      for (uint16_t i = 5; i < n && w[i] >= '0' && w[i] <= '9'; ++i) {
        exitCode = static_cast<uint16_t>(exitCode * 10 + (w[i] - '0'));
      }
    }
    ++count;
  }

  if (!quiet) {
    unsigned char path[128];
    put("kid ");
    put(path, platform::programPath(path, sizeof path, 0));
    put("\r\n");
    if (showTail) {
      put("tail [");
      put(tail.data, tail.length);
      put("]\r\n");
    }
    for (uint16_t i = 0; i < count; ++i) {
      putNumber(static_cast<uint16_t>(i + 1));
      put(" [");
      put(words[i], lengths[i]);
      put("]\r\n");
    }
    put("env KID_MARK ");
    uint16_t before = fill;
    put("[");
    if (putMark()) {
      put("]");
    } else {
      fill = before;
      put("unset");
    }
    if (!noLineEnd) put("\r\n");
  }
  platform::writeOutput(out, fill);
  platform::endProcess(static_cast<uint8_t>(exitCode));
}
