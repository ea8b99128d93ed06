// The desktop session around the backend: the signals that end it (a logout, kill, Ctrl-C),
// a display that goes away, and Qt's own messages while it starts.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framework/ui_thread.h"
#include "platform/program_line.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace platform::qt {

namespace {

constexpr int kSessionSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The signal handler's only work: one byte into the pipe that the loop watches.
int g_signalPipe[2] = {-1, -1};
struct sigaction g_previousActions[std::size(kSessionSignals)];

void OnSessionSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// A child forked to do one piece of work (a drive checks a disc image in one) ends on these
// signals as any program does, and never speaks for the player's session.
void InChildOfFork() {
  if (g_signalPipe[0] < 0) return;
  for (std::size_t i = 0; i < std::size(kSessionSignals); ++i)
    sigaction(kSessionSignals[i], &g_previousActions[i], nullptr);
  close(g_signalPipe[0]);
  close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
}

// What Qt's messages need to know: whether it is still starting, what it said meanwhile,
// and the backend once there is one. Qt may speak from any of its threads.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
QtMessageHandler g_defaultHandler = nullptr;
std::mutex g_heldMutex;
bool g_starting = false;
std::vector<HeldMessage> g_held;
// The display Qt is told to use on its command line, if any.
std::string g_displayArgument;
QtBackend* g_backend = nullptr;
bool g_displayLost = false;

const char* DisplayName() {
  if (!g_displayArgument.empty()) return g_displayArgument.c_str();
  const char* display = std::getenv("DISPLAY");
  return display ? display : "";
}

// The one line for a start that Qt gave up.
std::string StartFailure(const QString& fatal) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const bool x11 = !qpa || !*qpa || std::strncmp(qpa, "xcb", 3) == 0;
  if (x11 && *DisplayName()) return CannotOpenDisplay(DisplayName());
  const QString why = g_held.empty() ? fatal.section(QLatin1Char('\n'), 0, 0) : g_held.front().text;
  return std::string("Qt cannot start on the platform \"") + (qpa && *qpa ? qpa : "default") +
         "\": " + why.toStdString();
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  {
    const std::lock_guard lock(g_heldMutex);
    if (g_starting) {
      // Qt aborts after a fatal message; a start that cannot be made ends with our line.
      if (type == QtFatalMsg) {
        platform::SayLine(StartFailure(text));
        std::_Exit(1);
      }
      g_held.push_back(HeldMessage{type, context.category ? context.category : "", text});
      return;
    }
  }
  // Our line has said it; Qt's own would only repeat it.
  if (g_displayLost) return;
  // Qt says the connection broke and then ends the program; the player quits first.
  if (g_backend && g_backend->DisplayBroken()) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) g_backend->LoseDisplay();
    return;
  }
  g_defaultHandler(type, context, text);
}

}  // namespace

QtStartMessages::QtStartMessages(int argc, char** argv) {
  g_displayArgument.clear();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
      g_displayArgument = argv[i + 1];
  }
  if (!g_defaultHandler) {
    g_defaultHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(OnQtMessage);
  }
  const std::lock_guard lock(g_heldMutex);
  g_starting = true;
}

QtStartMessages::~QtStartMessages() {
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(g_heldMutex);
    g_starting = false;
    held.swap(g_held);
  }
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.empty() ? nullptr : m.category.c_str());
    g_defaultHandler(m.type, context, m.text);
  }
}

void QtBackend::WatchSession() {
  g_backend = this;
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    platform::SayFormatted("cannot watch for the end of the session: %s", std::strerror(errno));
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  // A second signal of the same kind ends the program at once, as if there were no handler.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSessionSignals); ++i) {
    sigaction(kSessionSignals[i], nullptr, &g_previousActions[i]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (g_previousActions[i].sa_handler == SIG_IGN) continue;
    sigaction(kSessionSignals[i], &action, nullptr);
  }
  static const bool forkHandled = pthread_atfork(nullptr, nullptr, InChildOfFork) == 0;
  (void)forkHandled;
  sessionSignals_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(sessionSignals_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    InputEvent e;
    e.kind = InputEvent::Kind::EndSession;
    queue_.push_back(e);
  });
}

void QtBackend::StopWatchingSession() {
  if (g_backend == this) g_backend = nullptr;
  if (!sessionSignals_) return;
  for (std::size_t i = 0; i < std::size(kSessionSignals); ++i)
    sigaction(kSessionSignals[i], &g_previousActions[i], nullptr);
  sessionSignals_.reset();
  close(g_signalPipe[0]);
  close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
}

void QtBackend::LoseDisplay() {
  displayLost_ = true;
  g_displayLost = true;
  platform::SayFormatted("lost the display %s; quitting with the settings written as at Quit", DisplayName());
  UiThread::Get().EndSessionNow();
  std::exit(1);
}

}  // namespace platform::qt
