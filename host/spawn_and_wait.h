// Starting a program and waiting for it, for the hosted tools (vantor-host,
// vantor-node): no shell, standard input /dev/null, the interrupt and quit
// signals left to the program while the tool waits. C library only, so
// that vantor-node can be linked against musl with it.
#ifndef HOST_SPAWN_AND_WAIT_H
#define HOST_SPAWN_AND_WAIT_H

struct ProgramEnd {
  int error = 0;     // of posix_spawn; 0 when the program was started
  int exitCode = 0;  // when it ended by itself
  int signal = 0;    // when a signal ended it
};

// Starts path with argv (argv[0] first, NULL-terminated) and the tool's
// environment and waits for it. Its standard output and error are the
// tool's, so its bytes reach the caller unchanged; its standard input is
// /dev/null, so that it cannot read what the caller typed ahead. As
// system(3) does, the waiting tool ignores SIGINT and SIGQUIT; the program
// gets those and SIGPIPE with their default handling.
ProgramEnd spawnAndWait(const char* path, char* const argv[]);

#endif
