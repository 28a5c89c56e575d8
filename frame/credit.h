// The credit line of the programs.
#ifndef FRAME_CREDIT_H
#define FRAME_CREDIT_H

// The credit line that the programs print in their usage texts and reports.
extern const char kCredit[];

#endif
