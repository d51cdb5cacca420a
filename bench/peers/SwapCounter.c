// Preloaded into a program (LD_PRELOAD) that shows its frames through SDL_GL_SwapWindow: counts
// the swaps and the process's CPU time (every thread) over a window of SWAPCOUNT_SECONDS (default
// 20) that starts SWAPCOUNT_WARMUP seconds (default 5) after the first swap, or with
// SWAPCOUNT_START=signal at the first swap after the process receives SIGUSR1, and writes
// "frames seconds fps cpu_ms_per_frame" to SWAPCOUNT_OUT (default stderr) when the window ends.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

typedef void (*SwapFn)(void*);

static volatile sig_atomic_t signalled;

static void onStart(int number) {
  (void)number;
  signalled = 1;
}

static int startsBySignal(void) {
  const char* v = getenv("SWAPCOUNT_START");
  return v && strcmp(v, "signal") == 0;
}

// At load, so that no signal finds the default action (which ends the process).
__attribute__((constructor)) static void installStart(void) {
  if (!startsBySignal()) return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onStart;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, NULL);
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double cpuSeconds(void) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

static double setting(const char* name, double fallback) {
  const char* v = getenv(name);
  return v && *v ? atof(v) : fallback;
}

void SDL_GL_SwapWindow(void* window) {
  static SwapFn next;
  static double first, start, startCpu;
  static long frames;
  static int state; // 0 before the first swap, 1 warming up, 2 counting, 3 reported
  if (!next) next = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  next(window);
  const double t = now();
  if (state == 0) {
    first = t;
    state = 1;
  }
  if (state == 1 && (startsBySignal() ? signalled : t - first >= setting("SWAPCOUNT_WARMUP", 5))) {
    start = t;
    startCpu = cpuSeconds();
    frames = 0;
    state = 2;
    return;
  }
  if (state != 2) return;
  ++frames;
  const double seconds = t - start;
  if (seconds < setting("SWAPCOUNT_SECONDS", 20)) return;
  state = 3;
  const double cpu = cpuSeconds() - startCpu;
  const char* path = getenv("SWAPCOUNT_OUT");
  FILE* out = path && *path ? fopen(path, "w") : stderr;
  if (!out) return;
  fprintf(out, "%ld %.3f %.2f %.2f\n", frames, seconds, (double)frames / seconds, cpu * 1000.0 / (double)frames);
  if (out != stderr) fclose(out);
}
