#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "platform/framework/ui_thread.h"
#include "platform/framework/win_app.h"
#include "platform/program_line.h"
#include "platform/qt/mpris_service.h"
#include "platform/qt/qt_identity.h"
#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_wayland.h"

namespace platform::qt {

std::unique_ptr<QtBackend> QtBackend::Create(int& argc, char** argv, std::string& error) {
  DisplayHold display;
  if (!display.Open(error)) return nullptr;
  // Locals are destroyed in reverse, so this ends before the display hold does, and both last
  // until the constructor has made the QApplication.
  const QtStartMessages start(argc, argv);
  return std::unique_ptr<QtBackend>(new QtBackend(argc, argv));
}

QtBackend::QtBackend(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {
  // The program ends when its strip ends, never because a message box closed.
  app_->setQuitOnLastWindowClosed(false);
  app_->installEventFilter(this);
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  WatchSession();
  ListenForFaults();
  FollowAccessibilityStatus();
}

QtBackend::~QtBackend() {
  StopFollowingAccessibility();
  StopListeningForFaults();
  StopWatchingSession();
  app_->removeEventFilter(this);
}

std::optional<InputEvent> QtBackend::WaitForInput(Millis deadline) {
  auto pop = [this] {
    InputEvent e = std::move(queue_.front());
    queue_.pop_front();
    return e;
  };
  const bool justWaited = justWaited_;
  justWaited_ = false;
  if (!queue_.empty()) return pop();
  const Millis now = clock_.Now();
  if (deadline >= 0 && now >= deadline) {
    // A wait that ended at its deadline with nothing for us has just run Qt's loop: a look
    // now would find nothing new, and would cost the tick a pass over every event source.
    if (!justWaited) QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    if (deadline >= 0) wake_.start(static_cast<int>(std::min<Millis>(deadline - now, INT_MAX)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake_.stop();
    justWaited_ = queue_.empty();
  }
  // Whatever woke the loop (input, the deadline, work of Qt's own that may have ended a
  // modal loop), the caller looks again.
  if (!queue_.empty()) return pop();
  return std::nullopt;
}

int RunOnQt(int argc, char** argv, RemoteDevice& device) {
  // At the file-size limit (ulimit -f) a write then fails with EFBIG, which the save or the
  // trace says, where the signal would end the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const std::optional<int> answered = AnswerStandardOptions(argc, argv)) return *answered;
  ChooseWindowSystem();
  // The windows are small: their pixels cost less sent through the X connection than shared,
  // where every repaint waits a round trip for the server to be done with the last one.
  setenv("QT_XCB_NO_MITSHM", "1", 0);
  std::string error;
  std::unique_ptr<QtBackend> backend = QtBackend::Create(argc, argv, error);
  if (!backend) {
    platform::SayLine(error);
    return 1;
  }
  // Qt has taken its own options by now.
  NoteIgnoredArguments(argc, argv);
  SetIdentity();
  SetWindowSystem(backend.get());
  MprisService remote([&backend](InputEvent event) { backend->Post(std::move(event)); }, backend->GetClock(), device);
  remote.SetTrackListener([&backend](const QString& line) { backend->SetTrayDetail(line); });
  SetRemoteService(&remote);
  const int status = RunApplication();
  SetRemoteService(nullptr);
  UiThread::Get().Reset();
  SetWindowSystem(nullptr);
  return status;
}

}  // namespace platform::qt
