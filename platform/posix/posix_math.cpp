// The mathematics of the POSIX platform seam: the C library's. A file of its
// own, so that the x87 check build can put the MS-DOS platform's x87 code in
// its place.
#include "platform/platform.h"

#include <math.h>

namespace platform {

double naturalLog(double x) { return log(x); }
double exponential(double x) { return exp(x); }
double squareRoot(double x) { return sqrt(x); }

}  // namespace platform
