#include "platform/cdaudio/disc/cdio_handle.h"

#include <cdio/logging.h>

#include <cctype>
#include <mutex>

#include "platform/cdaudio/contract/kept_message.h"
#include "platform/cdaudio/contract/loaded_library.h"

namespace cdaudio {
namespace {

// We say one line of our own instead of libcdio's messages, so its last one is kept.
KeptMessage gLastLog;

void KeepLog(cdio_log_level_t level, const char message[]) {
  if (level < CDIO_LOG_WARN) return;
  // One line of ours holds it, so its own line breaks go.
  std::string line;
  for (const char* c = message; *c; ++c) {
    const bool space = std::isspace(static_cast<unsigned char>(*c));
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : *c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  gLastLog.Keep(std::move(line));
}

}  // namespace

bool LibcdioLoaded() { return LoadLibcdio().HasValue(); }

void QuietLibcdio() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(KeepLog); });
}

std::string TakeLog() { return gLastLog.Take(); }

CdioPtr OpenImage(const std::string& path, Sheet sheet) {
  return sheet == Sheet::Nrg ? CdioPtr(cdio_open_nrg(path.c_str())) : nullptr;
}

CdioPtr OpenDevice(const std::string& device) { return CdioPtr(cdio_open(device.c_str(), DRIVER_DEVICE)); }

}  // namespace cdaudio
