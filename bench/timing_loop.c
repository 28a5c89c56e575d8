/* Times two commands against each other: runs them alternately, pair by
 * pair, with standard output a fresh file, and prints the median wall time
 * and the median peak resident memory of each (measured in separate traced
 * runs). Alternating keeps a drifting machine from favouring one side.
 *   timing_loop RUNS OUTFILE -- CMD_A ARGS... -- CMD_B ARGS...        */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double median(double* values, int count) {
  qsort(values, count, sizeof *values, compare);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static void start_child(char** argv, const char* outfile, int traced) {
  int fd = open(outfile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
  if (traced) ptrace(PTRACE_TRACEME, 0, NULL, NULL);
  execv(argv[0], argv);
  _exit(127);
}

static void check_ran(const char* name, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    fprintf(stderr, "%s did not run\n", name);
    exit(2);
  }
}

/* One run: returns its wall time. */
static double run_once(char** argv, const char* outfile) {
  double start = now();
  pid_t child = fork();
  if (child == 0) start_child(argv, outfile, 0);
  int status;
  waitpid(child, &status, 0);
  double wall = now() - start;
  check_ran(argv[0], status);
  return wall;
}

/* One traced run: the peak resident memory (KiB) of the program itself,
 * read from VmHWM just before it exits. The rusage figure would also count
 * what the forked parent held before the exec. */
static long peak_memory(char** argv, const char* outfile) {
  pid_t child = fork();
  if (child == 0) start_child(argv, outfile, 1);
  int status;
  long peak = -1;
  waitpid(child, &status, 0); /* stopped at the exec */
  ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, NULL, NULL);
  for (;;) {
    waitpid(child, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      char path[64], line[256];
      snprintf(path, sizeof path, "/proc/%d/status", (int)child);
      FILE* file = fopen(path, "r");
      while (file && fgets(line, sizeof line, file)) {
        if (strncmp(line, "VmHWM:", 6) == 0) peak = atol(line + 6);
      }
      if (file) fclose(file);
      ptrace(PTRACE_CONT, child, NULL, NULL);
    } else {
      ptrace(PTRACE_CONT, child, NULL, (void*)(long)WSTOPSIG(status));
    }
  }
  check_ran(argv[0], status);
  return peak;
}

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[3], "--") != 0) {
    fprintf(stderr, "usage: %s RUNS OUTFILE -- A... -- B...\n", argv[0]);
    return 2;
  }
  int runs = atoi(argv[1]);
  const char* outfile = argv[2];
  char** a = argv + 4;
  char** b = NULL;
  for (int i = 4; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      b = argv + i + 1;
    }
  }
  if (b == NULL || runs < 1) return 2;
  double* wall_a = malloc(sizeof(double) * runs);
  double* wall_b = malloc(sizeof(double) * runs);
  double* rss_a = malloc(sizeof(double) * runs);
  double* rss_b = malloc(sizeof(double) * runs);
  for (int i = 0; i < runs; ++i) {
    wall_a[i] = run_once(a, outfile);
    wall_b[i] = run_once(b, outfile);
  }
  int memory_runs = runs < 25 ? runs : 25;
  for (int i = 0; i < memory_runs; ++i) {
    rss_a[i] = peak_memory(a, outfile);
    rss_b[i] = peak_memory(b, outfile);
  }
  printf("%.1f %.0f %.1f %.0f\n", median(wall_a, runs) * 1e6, median(rss_a, memory_runs),
         median(wall_b, runs) * 1e6, median(rss_b, memory_runs));
  return 0;
}
