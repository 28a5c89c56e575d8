// The MS-DOS platform layer's test for program paths that name a device.
#ifndef PLATFORM_MSDOS_DEVICES_H
#define PLATFORM_MSDOS_DEVICES_H

namespace platform {

// True when path (NUL-terminated) names a character device rather than a
// file: its last part has one of the reserved device names of MS-DOS
// (CON, NUL, PRN, AUX, LPT1 to LPT3, COM1 to COM4, CLOCK$), in any case and
// with or without an extension, or the path opens and IOCTL 4400h says
// device (bit 7), as for a driver's device of another name.
bool namesDevice(const char* path);

}  // namespace platform

#endif
