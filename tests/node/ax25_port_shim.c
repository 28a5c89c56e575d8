/* A stand-in for one answer of libax25, preloaded into uronode by the node
 * tests only. uronode ends at start-up unless ax25_config_load_ports()
 * reports at least one AX.25 port, and this machine's kernel has none; the
 * telnet side that the tests use needs no port at all. Everything else
 * uronode asks of libax25 is answered by the real library. */
#include <stdlib.h>

int ax25_config_load_ports(void) { return 1; }

/* The shim is for uronode alone: the commands that uronode starts must not
 * inherit it (a sanitizer build's adapter refuses foreign preloads). */
__attribute__((constructor)) static void leave_no_trace(void) { unsetenv("LD_PRELOAD"); }
