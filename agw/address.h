// The AGW port's address as the sysop writes it: a dotted IPv4 address
// and a port, HOST:PORT. Read here rather than by the C library's
// parsers, whose weight every start of vantor-node would carry; both
// vantor-node (which refuses a bad one before anything starts) and the
// bridge read it with this.
#ifndef AGW_ADDRESS_H
#define AGW_ADDRESS_H

#include <stdint.h>

namespace agw {

struct Address {
  uint32_t host = 0;  // in host order: 127.0.0.1 is 0x7F000001
  uint16_t port = 0;
};

// False for anything but four decimal parts of 0 to 255, a colon and a
// port of 1 to 65535.
bool readAddress(const char* text, Address& address);

// AGW has no password: whoever reaches the port speaks for the station,
// so only 127.0.0.0/8 is taken without the sysop's explicit word.
inline bool isLoopback(const Address& address) { return address.host >> 24 == 127; }

}  // namespace agw

#endif
