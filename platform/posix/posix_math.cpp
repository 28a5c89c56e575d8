// The mathematics of the POSIX platform seam: the square root, the C
// library's, which IEEE hardware rounds correctly.
#include "platform/platform.h"

#include <math.h>

namespace platform {

double squareRoot(double x) { return sqrt(x); }

}  // namespace platform
