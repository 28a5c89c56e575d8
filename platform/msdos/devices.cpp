// Program paths that name a device. EXEC opens a device name like a file:
// for CON it waits for the keyboard, for others it runs memory that was
// never loaded, and the whole machine hangs. Any caller of RUN could name
// one, so such a path never reaches EXEC.
#include "platform/msdos/devices.h"

#include <stdint.h>

namespace platform {

namespace {

// MS-DOS finds these in every folder and with any extension.
const char* const kReservedNames[] = {"CON",  "NUL",  "PRN",  "AUX",  "LPT1", "LPT2",
                                      "LPT3", "COM1", "COM2", "COM3", "COM4", "CLOCK$"};

unsigned char upperCase(unsigned char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// The last part of path (after its last "\", "/" or ":") up to its first
// point against the reserved names.
bool hasReservedName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != 0; ++at) {
    if (*at == '\\' || *at == '/' || *at == ':') name = at + 1;
  }
  for (const char* reserved : kReservedNames) {
    uint16_t i = 0;
    while (reserved[i] != 0 && upperCase(static_cast<unsigned char>(name[i])) == reserved[i]) ++i;
    if (reserved[i] == 0 && (name[i] == 0 || name[i] == '.')) return true;
  }
  return false;
}

// Opens path (int 21h 3D00h) and asks IOCTL 4400h for its device bit. A
// path that does not open is no device to refuse; EXEC then reports why.
bool opensAsDevice(const char* path) {
  uint16_t ax = 0x3D00;
  bool carry;
  asm volatile("int $0x21\n\tcld" : "+a"(ax), "=@ccc"(carry) : "d"(path) : "memory");
  if (carry) return false;
  uint16_t handle = ax;
  uint16_t information = 0;
  ax = 0x4400;
  asm volatile("int $0x21\n\tcld"
               : "+a"(ax), "=d"(information), "=@ccc"(carry)
               : "b"(handle)
               : "memory");
  bool device = !carry && (information & 0x80) != 0;
  ax = 0x3E00;
  asm volatile("int $0x21\n\tcld" : "+a"(ax) : "b"(handle) : "cc", "memory");
  return device;
}

}  // namespace

bool namesDevice(const char* path) { return hasReservedName(path) || opensAsDevice(path); }

}  // namespace platform
