#include "platform/cdaudio/device_select.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "platform/cdaudio/cue_image.h"
#include "platform/cdaudio/disc_drive.h"
#include "platform/cdaudio/disc_file.h"
#include "platform/cdaudio/virtual_drive.h"

namespace cdaudio {
namespace {

constexpr std::string_view kVirtual = "virtual";
constexpr std::string_view kVirtualFile = "virtual:";
constexpr std::string_view kDeviceNodes = "/dev/";
constexpr std::string_view kImageSuffixes[] = {".toc", ".nrg"};

bool IsImageName(std::string_view value) {
  if (value.size() < 5) return false;
  std::string suffix(value.substr(value.size() - 4));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(std::begin(kImageSuffixes), std::end(kImageSuffixes), suffix) != std::end(kImageSuffixes);
}

}  // namespace

std::unique_ptr<Drive> SelectDrive(const char* setting, std::ostream& diagnostics, const char* output) {
  const std::string outputName = output && *output ? output : kDefaultOutput;
  if (!setting) {
    std::string device;
    if (!FindDefaultCdDrive(device)) return nullptr;
    return std::make_unique<DiscDrive>(device, DiscMedium::Kind::Drive, outputName, diagnostics);
  }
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
  if (value.starts_with(kDeviceNodes)) {
    return std::make_unique<DiscDrive>(std::string(value), DiscMedium::Kind::Drive, outputName, diagnostics);
  }
  // An image is kept by its absolute name, so that reading it again when its door closes
  // finds it whatever the working folder has become.
  std::error_code failed;
  const std::string image = value.empty() ? std::string() : std::filesystem::absolute(value, failed).string();
  if (!image.empty() && !failed && IsCueSheet(image)) {
    return std::make_unique<DiscDrive>(image, OpenCueImage, outputName, diagnostics);
  }
  if (!image.empty() && !failed && IsImageName(value)) {
    return std::make_unique<DiscDrive>(image, DiscMedium::Kind::Image, outputName, diagnostics);
  }
  return nullptr;
}

std::unique_ptr<Drive> SelectDriveFromEnvironment() {
  return SelectDrive(std::getenv(kDeviceVariable), std::cerr, std::getenv(kOutputVariable));
}

}  // namespace cdaudio
