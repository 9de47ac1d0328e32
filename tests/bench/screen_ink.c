// Samples the X display's root window for the start-up benchmark and prints one line per sample:
// "<ms since the epoch> <pixels changed since the first sample> <ink>", where ink counts the
// horizontal edges of the picture (neighbouring pixels whose brightness differs by more than a
// quarter of the range). Text is almost all edges and flat window backgrounds have none, in light
// and dark themes alike, so the ink of a window rises sharply once a page of text is painted in it.
// With a file name as argument, the last sample is written there as a PPM picture on exit (for
// checking by eye what was measured). Runs until stdin closes.
//
// Build: cc -O2 -o screen_ink screen_ink.c -lX11 -lXext (shared-memory reads take a few
// milliseconds where XGetImage takes hundreds on a busy machine).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int brightness(unsigned long pixel) {
  return (int)((((pixel >> 16) & 0xff) * 299 + ((pixel >> 8) & 0xff) * 587 + (pixel & 0xff) * 114) / 1000);
}

static void write_ppm(const char* path, XImage* image) {
  FILE* out = fopen(path, "wb");
  if (!out) return;
  fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; y++) {
    for (int x = 0; x < image->width; x++) {
      unsigned long p = XGetPixel(image, x, y);
      unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
      fwrite(rgb, 1, 3, out);
    }
  }
  fclose(out);
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "screen_ink: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  const int width = attributes.width, height = attributes.height;
  const int screen = DefaultScreen(display);
  XShmSegmentInfo segment;
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, NULL,
                                  &segment, width, height);
  if (!image) {
    fprintf(stderr, "screen_ink: no shared-memory images on this display\n");
    return 1;
  }
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  shmctl(segment.shmid, IPC_RMID, NULL);  // freed once both sides detach
  uint32_t* first = NULL;
  struct pollfd input = {.fd = 0, .events = POLLIN};
  for (;;) {
    if (!XShmGetImage(display, root, image, 0, 0, AllPlanes)) break;
    const long long at = now_ms();
    long changed = 0, ink = 0;
    const int fast = image->bits_per_pixel == 32;
    if (!first) first = calloc((size_t)width * height, sizeof *first);
    static int have_first = 0;
    for (int y = 0; y < height; y++) {
      const uint32_t* row = fast ? (const uint32_t*)(image->data + (size_t)y * image->bytes_per_line) : NULL;
      int previous = -1;
      for (int x = 0; x < width; x++) {
        const uint32_t pixel = fast ? (row[x] & 0xffffff) : (uint32_t)XGetPixel(image, x, y);
        const size_t index = (size_t)y * width + x;
        if (!have_first) first[index] = pixel;
        else if (first[index] != pixel) changed++;
        const int light = brightness(pixel);
        if (previous >= 0 && abs(light - previous) > 64) ink++;
        previous = light;
      }
    }
    have_first = 1;
    printf("%lld %ld %ld\n", at, changed, ink);
    fflush(stdout);
    // About 60 samples a second at most; stop when stdin closes.
    if (poll(&input, 1, 15) > 0) {
      char buffer[64];
      if (read(0, buffer, sizeof buffer) <= 0) break;
    }
  }
  if (argc > 1) write_ppm(argv[1], image);
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
