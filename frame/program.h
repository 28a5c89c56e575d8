// What each program gives the frame: its main routine.
#ifndef FRAME_PROGRAM_H
#define FRAME_PROGRAM_H

// Each program's main routine; the frame calls it once after its own start
// and stops with exit code 0 if it returns.
void programMain();

#endif
