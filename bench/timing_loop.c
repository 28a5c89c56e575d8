/* Times commands against the first of them: runs them in rounds, each
 * command once per round with standard output a fresh file, and rotates
 * the order from round to round so that none always runs first or after
 * the same neighbour. For every command after the first it prints the
 * median of the per-round ratios first/that command, which a drifting or
 * loaded machine disturbs far less than a ratio of two medians, and the
 * quartiles of those ratios. Then, in separate traced runs, the peak
 * resident memory of each command's process (VmHWM) and its resident pages
 * at exit split into private (RssAnon) and file-backed (RssFile), read from
 * /proc just before the process exits: a forked child's rusage would also
 * count what the parent held before the exec.
 *   timing_loop ROUNDS MEMORY_RUNS OUTFILE -- CMD ARGS... [-- CMD ARGS...]...
 * A command whose first word is <FILE gets FILE, opened anew for each run,
 * as its standard input (a session's lines); the others inherit it. It
 * prints one line per command:
 *   cmd I time_us MEDIAN ratio MEDIAN Q1 Q3 hwm KIB anon KIB file KIB
 * (ratio and memory fields are "-" where they do not apply or MEMORY_RUNS
 * is 0). A command that does not end with exit code 0 stops the loop. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxCommands = 8 };

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* The value at fraction q of the sorted values, interpolated. */
static double quantile(double* values, int count, double q) {
  qsort(values, count, sizeof *values, compare);
  double at = q * (count - 1);
  int low = (int)at;
  if (low + 1 >= count) return values[count - 1];
  return values[low] + (at - low) * (values[low + 1] - values[low]);
}

static void start_child(char** argv, const char* outfile, int traced) {
  int fd = open(outfile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) _exit(126);
  dup2(fd, 1);
  close(fd);
  if (argv[0][0] == '<') {
    fd = open(argv[0] + 1, O_RDONLY);
    if (fd < 0) _exit(126);
    dup2(fd, 0);
    close(fd);
    ++argv;
  }
  if (traced) ptrace(PTRACE_TRACEME, 0, NULL, NULL);
  execv(argv[0], argv);
  _exit(127);
}

static void check_ran(const char* name, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "timing_loop: %s did not end with exit code 0 (status %#x)\n", name, status);
    exit(2);
  }
}

/* One run: returns its wall time, from the fork to the reaped exit. */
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

struct memory {
  double hwm, anon, file;
};

static long status_field(const char* text, const char* name) {
  const char* at = strstr(text, name);
  return at ? atol(at + strlen(name)) : -1;
}

/* One traced run: the memory figures (KiB) of the command's own process,
 * read at its exit event, while its pages are still mapped. */
static struct memory memory_of(char** argv, const char* outfile) {
  struct memory result = {-1, -1, -1};
  pid_t child = fork();
  if (child == 0) start_child(argv, outfile, 1);
  int status;
  waitpid(child, &status, 0); /* stopped at the exec */
  ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, NULL, NULL);
  for (;;) {
    waitpid(child, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      char path[64], text[4096];
      snprintf(path, sizeof path, "/proc/%d/status", (int)child);
      FILE* file = fopen(path, "r");
      size_t length = file ? fread(text, 1, sizeof text - 1, file) : 0;
      text[length] = 0;
      if (file) fclose(file);
      result.hwm = status_field(text, "VmHWM:");
      result.anon = status_field(text, "RssAnon:");
      result.file = status_field(text, "RssFile:");
      ptrace(PTRACE_CONT, child, NULL, NULL);
    } else {
      ptrace(PTRACE_CONT, child, NULL, (void*)(long)WSTOPSIG(status));
    }
  }
  check_ran(argv[0], status);
  return result;
}

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[4], "--") != 0) {
    fprintf(stderr, "usage: %s ROUNDS MEMORY_RUNS OUTFILE -- CMD... [-- CMD...]...\n", argv[0]);
    return 2;
  }
  int rounds = atoi(argv[1]);
  int memory_runs = atoi(argv[2]);
  const char* outfile = argv[3];
  char** command[kMaxCommands];
  int count = 0;
  for (int i = 4; i < argc; ++i) {
    if (strcmp(argv[i], "--") != 0) continue;
    argv[i] = NULL;
    if (i + 1 >= argc || strcmp(argv[i + 1], "--") == 0 || count == kMaxCommands) {
      fprintf(stderr, "timing_loop: an empty command or more than %d\n", kMaxCommands);
      return 2;
    }
    command[count++] = argv + i + 1;
  }
  if (rounds < 1 || memory_runs < 0) return 2;

  double* wall[kMaxCommands];
  double* ratio[kMaxCommands];
  for (int c = 0; c < count; ++c) {
    wall[c] = malloc(sizeof(double) * rounds);
    ratio[c] = malloc(sizeof(double) * rounds);
  }
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < count; ++k) {
      int c = (r + k) % count;
      wall[c][r] = run_once(command[c], outfile);
    }
    for (int c = 1; c < count; ++c) ratio[c][r] = wall[0][r] / wall[c][r];
  }

  double* hwm = malloc(sizeof(double) * (memory_runs + 1));
  double* anon = malloc(sizeof(double) * (memory_runs + 1));
  double* file = malloc(sizeof(double) * (memory_runs + 1));
  for (int c = 0; c < count; ++c) {
    printf("cmd %d time_us %.1f", c, quantile(wall[c], rounds, 0.5) * 1e6);
    if (c == 0) {
      printf(" ratio - - -");
    } else {
      printf(" ratio %.4f %.4f %.4f", quantile(ratio[c], rounds, 0.5),
             quantile(ratio[c], rounds, 0.25), quantile(ratio[c], rounds, 0.75));
    }
    if (memory_runs == 0) {
      printf(" hwm - anon - file -\n");
      continue;
    }
    for (int m = 0; m < memory_runs; ++m) {
      struct memory seen = memory_of(command[c], outfile);
      hwm[m] = seen.hwm;
      anon[m] = seen.anon;
      file[m] = seen.file;
    }
    printf(" hwm %.0f anon %.0f file %.0f\n", quantile(hwm, memory_runs, 0.5),
           quantile(anon, memory_runs, 0.5), quantile(file, memory_runs, 0.5));
  }
  return 0;
}
