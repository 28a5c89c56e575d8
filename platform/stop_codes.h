/* The exit codes other than 0 that the programs end with: their outside
   interface, named once for the frame, the platform layers and the MS-DOS
   start-up code. The numbers are plain #defines so that the assembly can
   take them too; C and C++ code uses the typed constants below. */
#ifndef PLATFORM_STOP_CODES_H
#define PLATFORM_STOP_CODES_H

/* Standard output is a file and the system took fewer bytes than offered
   (a full disk). */
#define VANTOR_STOP_SHORT_WRITE 101
/* MS-DOS: a device fault answered with "fail", the base plus the fault
   code 0 to 12. */
#define VANTOR_STOP_DEVICE_FAULT_FIRST 150
#define VANTOR_STOP_DEVICE_FAULT_LAST 162
/* MS-DOS: a processor before the 80386, which the programs refuse with a
   line of their own before any 32-bit instruction runs. */
#define VANTOR_STOP_OLD_PROCESSOR 199
/* Arithmetic faults of the real type; the division code also ends the
   processor's division trap under MS-DOS. */
#define VANTOR_STOP_DIVISION_BY_ZERO 200
#define VANTOR_STOP_OVERFLOW 205
#define VANTOR_STOP_INVALID_OPERATION 207
/* MS-DOS: the overlay interrupt 3Fh, which the programs never call. */
#define VANTOR_STOP_OVERLAY_INTERRUPT 208
/* The interrupt request (Ctrl-C, Ctrl-Break, SIGINT). */
#define VANTOR_STOP_INTERRUPT 255

#ifndef __ASSEMBLER__
#include <stdint.h>

const uint16_t kStopShortWrite = VANTOR_STOP_SHORT_WRITE;
const uint16_t kStopDeviceFaultFirst = VANTOR_STOP_DEVICE_FAULT_FIRST;
const uint16_t kStopDeviceFaultLast = VANTOR_STOP_DEVICE_FAULT_LAST;
const uint16_t kStopOldProcessor = VANTOR_STOP_OLD_PROCESSOR;
const uint16_t kStopDivisionByZero = VANTOR_STOP_DIVISION_BY_ZERO;
const uint16_t kStopOverflow = VANTOR_STOP_OVERFLOW;
const uint16_t kStopInvalidOperation = VANTOR_STOP_INVALID_OPERATION;
const uint16_t kStopOverlayInterrupt = VANTOR_STOP_OVERLAY_INTERRUPT;
const uint8_t kStopInterrupt = VANTOR_STOP_INTERRUPT;
#endif

#endif
