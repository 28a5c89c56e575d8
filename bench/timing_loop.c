/* Times two commands against each other: runs them alternately, pair by
 * pair, with standard output a fresh file, and prints the median wall time
 * and the median peak resident memory of each. Alternating keeps a drifting
 * machine from favouring one side.
 *   timing_loop RUNS OUTFILE -- CMD_A ARGS... -- CMD_B ARGS...        */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

/* One run: returns its wall time; stores its peak memory (KiB). */
static double run_once(char** argv, const char* outfile, long* max_rss_kib) {
  double start = now();
  pid_t child = fork();
  if (child == 0) {
    int fd = open(outfile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    execv(argv[0], argv);
    _exit(127);
  }
  int status;
  struct rusage usage;
  wait4(child, &status, 0, &usage);
  double wall = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    fprintf(stderr, "%s did not run\n", argv[0]);
    exit(2);
  }
  *max_rss_kib = usage.ru_maxrss;
  return wall;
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
    long rss;
    wall_a[i] = run_once(a, outfile, &rss);
    rss_a[i] = rss;
    wall_b[i] = run_once(b, outfile, &rss);
    rss_b[i] = rss;
  }
  printf("%.1f %.0f %.1f %.0f\n", median(wall_a, runs) * 1e6, median(rss_a, runs),
         median(wall_b, runs) * 1e6, median(rss_b, runs));
  return 0;
}
