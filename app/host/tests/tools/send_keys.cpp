// orvex-test-keys PID TITLE KEYS: gives the keyboard focus to the top-level
// window of process PID whose title is TITLE and types KEYS ("ctrl+q",
// "ctrl+shift+n", ...) through the X server's test extension, so that the
// program receives them as it would from a keyboard. Exits 0 when the keys
// were sent, 1 when no such window appeared within 10 seconds, 2 on bad usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers the process id the window declares about itself, or -1 when the property is missing or
// does not hold exactly one value.
long window_pid(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // `True` looks the atom up without creating it, so `None` means no client has used that name
  // yet.
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr) {
    return -1;
  }
  // Xlib hands back 32-bit properties as an array of C longs, even where a long is 64 bits wide.
  const long pid = count == 1 ? static_cast<long>(*reinterpret_cast<unsigned long*>(data)) : -1;
  XFree(data);
  return pid;
}

std::string window_title(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", True);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
  std::string title;
  // The length is in 32-bit units, so up to 4096 bytes are read. A window without this property
  // gives an empty title.
  if (name != None && XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// Searches the direct children of the root window, not deeper, and answers 0 when none matches.
Window find_window(Display* display, long pid, const std::string& title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    // Unmapped windows are passed over: giving the focus to a window that is not viewable is an X
    // error.
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (window_pid(display, children[i]) == pid && window_title(display, children[i]) == title) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PID TITLE KEYS\n", argv[0]);
    return 2;
  }
  const long pid = std::strtol(argv[1], nullptr, 10);
  const std::string title = argv[2];
  std::vector<std::string> keys;
  // Splits at each plus: "ctrl+shift+n" gives "ctrl", "shift", "n". Without a plus left,
  // `substr(0, npos)` takes the whole remainder and the loop ends.
  for (std::string rest = argv[3];;) {
    const auto plus = rest.find('+');
    keys.push_back(rest.substr(0, plus));
    if (plus == std::string::npos) break;
    rest = rest.substr(plus + 1);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Searches again every 50 ms, since the program may still be starting up.
  while ((window = find_window(display, pid, title)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "no window \"%s\" of process %ld\n", title.c_str(), pid);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XRaiseWindow(display, window);
  // Test-extension keys carry no target window; the server delivers them to whichever one has the
  // focus.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  // `XSync` waits for the server to handle the requests; the pause then gives the program time to
  // react to its new focus.
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::vector<KeyCode> codes;
  for (const auto& key : keys) {
    // Other names pass through as X keysym names, which are case-sensitive, such as "q" or
    // "Return".
    const std::string name = key == "ctrl" ? "Control_L" : key == "shift" ? "Shift_L" : key == "alt" ? "Alt_L" : key;
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    // Every key is resolved before the first press, so an unknown or empty name exits with nothing
    // held down.
    if (code == 0) {
      std::fprintf(stderr, "unknown key %s\n", key.c_str());
      return 2;
    }
    codes.push_back(code);
  }
  // Pressed in order and released in reverse, so modifiers enclose the key: for "ctrl+q", Control
  // down, q down, q up, Control up.
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
