#include "platform/cdaudio/device_select.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "platform/cdaudio/disc_file.h"
#include "platform/cdaudio/virtual_drive.h"

namespace cdaudio {
namespace {

constexpr std::string_view kVirtual = "virtual";
constexpr std::string_view kVirtualFile = "virtual:";

}  // namespace

std::unique_ptr<Drive> SelectDrive(const char* setting, std::ostream& diagnostics) {
  if (!setting) return nullptr;
  const std::string_view value = setting;
  if (value == kVirtual) return std::make_unique<VirtualDrive>();
  if (value.starts_with(kVirtualFile)) {
    const std::string path(value.substr(kVirtualFile.size()));
    const DiscFileResult file = LoadDiscFile(path);
    if (!file.setup) {
      diagnostics << "tivral: " << kDeviceVariable << ": " << (path.empty() ? "(no file name)" : path);
      if (file.line > 0) diagnostics << ':' << file.line;
      diagnostics << ": " << file.error << std::endl;
      return nullptr;
    }
    return std::make_unique<VirtualDrive>(*file.setup);
  }
  return nullptr;
}

std::unique_ptr<Drive> SelectDriveFromEnvironment() {
  return SelectDrive(std::getenv(kDeviceVariable), std::cerr);
}

}  // namespace cdaudio
