// Preloaded into a program (LD_PRELOAD) that shows its frames through Mesa's software GL driver
// on X, which puts each swap's picture into the window with one XShmPutImage or XPutImage of the
// whole window: counts those (images of at least nine tenths of the largest seen) and the
// process's CPU time (every thread) over a window of SWAPCOUNT_SECONDS (default 20) that starts
// SWAPCOUNT_WARMUP seconds (default 5) after the first swap, or with SWAPCOUNT_START=signal at the
// first swap after the process receives SIGUSR1, and writes "frames seconds fps cpu_ms_per_frame"
// to SWAPCOUNT_OUT (default stderr) when the window ends. The driver calls Xlib through its
// symbol table, wherever the program's GL calls come from.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

typedef int (*PutFn)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);
typedef int (*ShmPutFn)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);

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

// One swap's picture reached the server.
static void swapped(void) {
  static double first, start, startCpu;
  static long frames;
  static int state; // 0 before the first swap, 1 warming up, 2 counting, 3 reported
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

// An image of `width` x `height` put into a drawable: a swap when it is the whole window, as far
// as the largest image so far tells.
static void put(unsigned width, unsigned height) {
  static double largest;
  const double area = (double)width * (double)height;
  if (area > largest) largest = area;
  if (area >= 0.9 * largest) swapped();
}

int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int x, int y,
              unsigned width, unsigned height) {
  static PutFn next;
  if (!next) next = (PutFn)dlsym(RTLD_NEXT, "XPutImage");
  const int result = next(display, drawable, gc, image, srcX, srcY, x, y, width, height);
  put(width, height);
  return result;
}

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int x, int y,
                 unsigned width, unsigned height, int sendEvent) {
  static ShmPutFn next;
  if (!next) next = (ShmPutFn)dlsym(RTLD_NEXT, "XShmPutImage");
  const int result = next(display, drawable, gc, image, srcX, srcY, x, y, width, height, sendEvent);
  put(width, height);
  return result;
}
