// Times a program from its start to its first window on the screen, then reads its peak
// memory. Runs on a bare X server: under a window manager the frame, not the program's own
// window, is what maps on the root.
//
//   tivral_map_timer [--settle MS] [--smaps FILE] COMMAND [ARG...]
//
// Prints one line: map_ms=12.34 width=160 height=17 hwm_kib=45678. --settle is how long the
// program runs on after mapping before its peak is read (default 500 ms): start-up does not
// end the moment the window shows. --smaps copies the program's /proc/PID/smaps, read at the
// same moment, to FILE: where its memory is, mapping by mapping (startup/smaps.sh).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMapDeadline = std::chrono::seconds(30);

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The process that says it owns `window`, or -1.
long PidOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  long pid = -1;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return pid;
}

bool SizeOf(xcb_connection_t* c, xcb_window_t window, int& width, int& height) {
  xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (!reply) return false;
  width = reply->width;
  height = reply->height;
  std::free(reply);
  return true;
}

long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

void End(pid_t child) {
  kill(child, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < deadline) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

int Fail(pid_t child, const char* what) {
  std::fprintf(stderr, "map_timer: %s\n", what);
  if (child > 0) End(child);
  return 1;
}

bool CopySmaps(pid_t pid, const char* to) {
  std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream out(to);
  out << from.rdbuf();
  return from && out.good();
}

}  // namespace

int main(int argc, char** argv) {
  int settleMs = 500;
  const char* smaps = nullptr;
  int first = 1;
  for (; first + 1 < argc; first += 2) {
    if (std::strcmp(argv[first], "--settle") == 0) {
      settleMs = std::atoi(argv[first + 1]);
    } else if (std::strcmp(argv[first], "--smaps") == 0) {
      smaps = argv[first + 1];
    } else {
      break;
    }
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--settle MS] [--smaps FILE] COMMAND [ARG...]\n", argv[0]);
    return 2;
  }

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return Fail(0, "cannot open the display");
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
  if (error) {
    std::free(error);
    return Fail(0, "cannot watch the root window");
  }
  const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return Fail(0, "fork failed");
  if (child == 0) {
    execvp(argv[first], argv + first);
    std::perror(argv[first]);
    _exit(127);
  }

  Clock::time_point mapped{};
  int width = 0, height = 0;
  while (mapped == Clock::time_point{}) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
        const Clock::time_point at = Clock::now();
        const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        // Another client's window does not count.
        if (PidOf(c, window, pidAtom) == child && SizeOf(c, window, width, height)) mapped = at;
      }
      std::free(event);
      if (mapped != Clock::time_point{}) break;
    }
    if (mapped != Clock::time_point{}) break;
    if (xcb_connection_has_error(c)) return Fail(child, "lost the display");
    if (waitpid(child, nullptr, WNOHANG) == child) return Fail(0, "the program ended before it showed a window");
    if (Clock::now() - start > kMapDeadline) return Fail(child, "no window within 30 seconds");
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, 20);
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  const long peak = PeakKib(child);
  const bool copied = !smaps || CopySmaps(child, smaps);
  End(child);
  xcb_disconnect(c);
  if (peak < 0) return Fail(0, "no VmHWM for the program");
  if (!copied) return Fail(0, "cannot copy the program's smaps");
  const double ms = std::chrono::duration<double, std::milli>(mapped - start).count();
  std::printf("map_ms=%.2f width=%d height=%d hwm_kib=%ld\n", ms, width, height, peak);
  return 0;
}
