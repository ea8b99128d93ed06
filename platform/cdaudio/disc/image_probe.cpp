#include "platform/cdaudio/disc/image_probe.h"

#include <cdio/logging.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>

#include "platform/cdaudio/disc/cdio_handle.h"
#include "platform/cdaudio/disc/disc_toc.h"

namespace cdaudio {
namespace {

enum class Probe { Passed, Crashed, TimedOut };
constexpr int kProbeRefused = 3;
constexpr unsigned kProbeSeconds = 5;

std::atomic<bool> gProbeInChild{true};

// Images whose check ran out of time, with their stamp then: such a check holds its caller
// for the whole limit, so it is not run again until the image changes.
std::mutex gTimedOutMutex;
std::map<std::string, std::string> gTimedOut;

std::string TimedOutProblem() {
  return "reading the disc image took longer than " + std::to_string(kProbeSeconds) +
         " s (is it on a slow or stalled mount?); it is tried again once the file changes";
}

void IgnoreLog(cdio_log_level_t, const char[]) {}

[[noreturn]] void ProbeInChild(const std::string& path, Sheet sheet) {
  // A crash here is an answer, not a fault: no core dump, no crash report, no handler of
  // the parent's; and a reader that hangs is stopped.
  prctl(PR_SET_DUMPABLE, 0);
  for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) std::signal(number, SIG_DFL);
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  alarm(kProbeSeconds);
  cdio_log_set_handler(IgnoreLog);

  CdioPtr cdio = OpenImage(path, sheet);
  DiscLayout layout;
  std::string error;
  _exit(cdio && ReadLayout(cdio.get(), SectorSource::Kind::Image, NrgFooter{}, layout, error) ? 0 : kProbeRefused);
}

Probe ProbeImage(const std::string& path, Sheet sheet) {
  const pid_t child = fork();
  // Without a child to spare the image is opened unprobed, as it would be anyway.
  if (child < 0) return Probe::Passed;
  if (child == 0) ProbeInChild(path, sheet);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Probe::Passed;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return Probe::TimedOut;
  const bool answered = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kProbeRefused);
  return answered ? Probe::Passed : Probe::Crashed;
}

}  // namespace

bool ImagesCheckedInChild() { return gProbeInChild; }

void CheckImagesInChild(bool inChild) { gProbeInChild = inChild; }

std::string ChildCheckProblem(const std::string& source, Sheet sheet, const std::string& stamp) {
  {
    std::lock_guard lock(gTimedOutMutex);
    if (const auto found = gTimedOut.find(source); found != gTimedOut.end() && found->second == stamp) {
      return TimedOutProblem();
    }
  }
  switch (ProbeImage(source, sheet)) {
    case Probe::Passed: break;
    case Probe::Crashed: return "malformed disc image: libcdio cannot read it";
    case Probe::TimedOut: {
      std::lock_guard lock(gTimedOutMutex);
      gTimedOut[source] = stamp;
      return TimedOutProblem();
    }
  }
  return {};
}

}  // namespace cdaudio
