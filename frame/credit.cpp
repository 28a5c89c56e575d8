// The one credit text of all three programs. At most 35 characters, so that
// the resonant-circuit drawing keeps its width.
#include "frame/credit.h"

const char kCredit[] = "(c) Vantor-Tools-Projekt";

static_assert(sizeof(kCredit) - 1 <= 35, "credit must fit beside the drawing");
