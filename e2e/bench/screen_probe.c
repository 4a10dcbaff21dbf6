// Watches a region of the X screen, as the user sees it, for the camera bench:
// what the window shows is what the X server holds, after the web view has
// decoded, painted and composited it. While resumed it grabs the region over
// and over and writes each grab to stdout as one record of tiles:
//
//   f64 time (ms since the epoch, CLOCK_REALTIME) · u16 columns · u16 rows ·
//   columns × rows × (u8 mean red, u8 mean green, u8 mean blue, u8 spread)
//
// where a tile is TILE × TILE pixels and its spread the standard deviation of
// its luma, capped at 255. Commands on stdin, one a line:
//   region X Y W H    the part of the screen to grab
//   resume            grab until paused (a grab every PERIOD ms at most)
//   pause             stop grabbing; answered by one record of 0 columns
//   quit
// Built by the bench itself: cc -O2 screen_probe.c -lX11 -lXext.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <math.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

enum { TILE = 16, PERIOD_MS = 8 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void write_all(const void* data, size_t n) {
  const char* p = data;
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) exit(1);
    p += w;
    n -= (size_t)w;
  }
}

struct grabber {
  Display* dpy;
  XImage* img;
  XShmSegmentInfo shm;
  int x, y, w, h;
};

static void release(struct grabber* g) {
  if (!g->img) return;
  XShmDetach(g->dpy, &g->shm);
  XDestroyImage(g->img);
  shmdt(g->shm.shmaddr);
  g->img = NULL;
}

static int set_region(struct grabber* g, int x, int y, int w, int h) {
  release(g);
  Screen* s = DefaultScreenOfDisplay(g->dpy);
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  if (x + w > s->width) w = s->width - x;
  if (y + h > s->height) h = s->height - y;
  if (w < TILE || h < TILE) return -1;
  g->img = XShmCreateImage(g->dpy, DefaultVisualOfScreen(s), DefaultDepthOfScreen(s), ZPixmap, NULL, &g->shm, w, h);
  if (!g->img) return -1;
  g->shm.shmid = shmget(IPC_PRIVATE, (size_t)g->img->bytes_per_line * h, IPC_CREAT | 0600);
  g->shm.shmaddr = g->img->data = shmat(g->shm.shmid, NULL, 0);
  g->shm.readOnly = False;
  XShmAttach(g->dpy, &g->shm);
  XSync(g->dpy, False);
  // Marked for removal now: it goes with the last detach, however the probe ends.
  shmctl(g->shm.shmid, IPC_RMID, NULL);
  g->x = x, g->y = y, g->w = w, g->h = h;
  return 0;
}

// Returns the time the grab was answered: the screen was as grabbed by then.
static double grab(struct grabber* g, uint8_t* tiles, uint16_t cols, uint16_t rows) {
  XShmGetImage(g->dpy, DefaultRootWindow(g->dpy), g->img, g->x, g->y, AllPlanes);
  const double when = now_ms();
  const XImage* im = g->img;
  for (int ty = 0; ty < rows; ty++) {
    for (int tx = 0; tx < cols; tx++) {
      double r = 0, gr = 0, b = 0, l = 0, ll = 0;
      for (int yy = 0; yy < TILE; yy++) {
        const uint32_t* row = (const uint32_t*)(im->data + (size_t)(ty * TILE + yy) * im->bytes_per_line) + tx * TILE;
        for (int xx = 0; xx < TILE; xx++) {
          const uint32_t p = row[xx];
          const double pr = (p >> 16) & 255, pg = (p >> 8) & 255, pb = p & 255;
          const double y = 0.299 * pr + 0.587 * pg + 0.114 * pb;
          r += pr, gr += pg, b += pb, l += y, ll += y * y;
        }
      }
      const double n = TILE * TILE, mean = l / n, var = ll / n - mean * mean;
      uint8_t* t = tiles + 4 * (ty * cols + tx);
      t[0] = (uint8_t)lround(r / n);
      t[1] = (uint8_t)lround(gr / n);
      t[2] = (uint8_t)lround(b / n);
      const double sd = var > 0 ? sqrt(var) : 0;
      t[3] = (uint8_t)(sd > 255 ? 255 : lround(sd));
    }
  }
  return when;
}

int main(void) {
  struct grabber g = {0};
  g.dpy = XOpenDisplay(NULL);
  if (!g.dpy || !XShmQueryExtension(g.dpy)) {
    fprintf(stderr, "screen_probe: no X display with MIT-SHM\n");
    return 1;
  }
  if (DefaultDepth(g.dpy, DefaultScreen(g.dpy)) < 24) {
    fprintf(stderr, "screen_probe: the screen must have 24 bits a pixel\n");
    return 1;
  }
  int running = 0;
  uint8_t* tiles = NULL;
  char line[256];
  size_t have = 0;
  for (;;) {
    struct pollfd in = {.fd = 0, .events = POLLIN};
    const double t0 = now_ms();
    if (poll(&in, 1, running ? 0 : -1) > 0) {
      ssize_t n = read(0, line + have, sizeof line - 1 - have);
      if (n <= 0) break;
      have += (size_t)n;
      char* nl;
      while ((nl = memchr(line, '\n', have))) {
        *nl = 0;
        int x, y, w, h;
        if (sscanf(line, "region %d %d %d %d", &x, &y, &w, &h) == 4) {
          if (set_region(&g, x, y, w, h) != 0) {
            fprintf(stderr, "screen_probe: bad region %s\n", line);
            return 1;
          }
          free(tiles);
          tiles = malloc((size_t)(g.w / TILE) * (g.h / TILE) * 4);
        } else if (!strcmp(line, "resume")) {
          running = g.img != NULL;
        } else if (!strcmp(line, "pause")) {
          running = 0;
          const double t = now_ms();
          const uint16_t none[2] = {0, 0};
          write_all(&t, sizeof t);
          write_all(none, sizeof none);
        } else if (!strcmp(line, "quit")) {
          return 0;
        }
        have -= (size_t)(nl + 1 - line);
        memmove(line, nl + 1, have);
      }
      if (have == sizeof line - 1) have = 0;
    }
    if (!running) continue;
    const uint16_t size[2] = {(uint16_t)(g.w / TILE), (uint16_t)(g.h / TILE)};
    const double t = grab(&g, tiles, size[0], size[1]);
    write_all(&t, sizeof t);
    write_all(size, sizeof size);
    write_all(tiles, (size_t)size[0] * size[1] * 4);
    const double spent = now_ms() - t0;
    if (spent < PERIOD_MS) usleep((useconds_t)((PERIOD_MS - spent) * 1000));
  }
  release(&g);
  return 0;
}
