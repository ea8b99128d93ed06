#include "platform/cdaudio/device_select.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/cdaudio/contract/file_check.h"
#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/images/toc_reader.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/cdaudio/virtual/disc_file.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/fault_notice.h"
#include "platform/user_file.h"

namespace cdaudio {
namespace {

constexpr std::string_view kVirtual = "virtual";
constexpr std::string_view kVirtualFile = "virtual:";
constexpr std::string_view kDeviceNodes = "/dev/";
constexpr std::string_view kTocSuffix = ".toc";
constexpr std::string_view kImageSuffixes[] = {kTocSuffix, ".nrg"};
constexpr std::string_view kDataSuffix = ".bin";

std::string LowerSuffix(std::string_view value) {
  std::string suffix(value.substr(value.size() - std::min<std::size_t>(value.size(), 4)));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix;
}

bool IsImageName(std::string_view value) {
  if (value.size() < 5) return false;
  return std::find(std::begin(kImageSuffixes), std::end(kImageSuffixes), LowerSuffix(value)) !=
         std::end(kImageSuffixes);
}

// What a setting that is no drive, image or virtual disc names instead.
platform::Fault NeitherDriveNorImage(const std::string& value) {
  using platform::Failure;
  using platform::FaultKind;
  struct stat info {};
  if (stat(value.c_str(), &info) != 0) return Failure(FaultKind::NotFound, "no such drive or disc image");
  if (S_ISREG(info.st_mode)) {
    if (LowerSuffix(value) == kDataSuffix) {
      return Failure(FaultKind::WrongKind, "the data file of a disc image (name its cue sheet or TOC instead)");
    }
    return Failure(FaultKind::WrongKind, "not a disc image (an image's name ends in .cue, .toc or .nrg)");
  }
  return Failure(FaultKind::WrongKind, KindOfFile(info) + ", not a drive or a disc image");
}

}  // namespace

std::unique_ptr<Drive> SelectDrive(const char* setting, const platform::FaultSink& say, const char* output) {
  const std::string outputName = output && *output ? output : kDefaultOutput;
  // An empty setting is no choice, as with other variables of the desktop.
  if (!setting || !*setting) {
    std::string device;
    if (!FindDefaultCdDrive(device)) {
      say({.setting = kDeviceVariable,
           .kind = platform::FaultKind::NotFound,
           .detail = "no CD drive found",
           .advice = kHowToChooseDevice});
      return nullptr;
    }
    return std::make_unique<DiscDrive>(device, DiscMedium::Kind::Drive, outputName, say);
  }
  const std::string_view value = setting;
  if (value == kVirtual) return std::make_unique<VirtualDrive>();
  if (value.starts_with(kVirtualFile)) {
    const std::string path(value.substr(kVirtualFile.size()));
    platform::Expected<VirtualDriveSetup> file = LoadDiscFile(path);
    if (!file) {
      platform::Fault fault = file.Error();
      fault.setting = kDeviceVariable;
      fault.thing = path.empty() ? "(no file name)" : platform::ShownName(path);
      say(fault);
      return nullptr;
    }
    return std::make_unique<VirtualDrive>(*file);
  }
  // An image is kept by its absolute name, so that reading it again when its door closes
  // finds it whatever the working folder has become. It may live under /dev (in /dev/shm,
  // say); a drive is never named like one.
  std::error_code failed;
  const std::string image = std::filesystem::absolute(value, failed).string();
  if (!failed && IsCueSheet(image)) {
    return std::make_unique<DiscDrive>(image, OpenCueImage, outputName, say);
  }
  if (!failed && value.size() > kTocSuffix.size() && LowerSuffix(value) == kTocSuffix) {
    return std::make_unique<DiscDrive>(image, OpenTocImage, outputName, say);
  }
  if (!failed && IsImageName(value)) {
    return std::make_unique<DiscDrive>(image, DiscMedium::Kind::Image, outputName, say);
  }
  if (value.starts_with(kDeviceNodes)) {
    return std::make_unique<DiscDrive>(std::string(value), DiscMedium::Kind::Drive, outputName, say);
  }
  platform::Fault fault = NeitherDriveNorImage(std::string(value));
  fault.setting = kDeviceVariable;
  fault.thing = platform::ShownName(value);
  fault.advice = kHowToChooseDevice;
  say(fault);
  return nullptr;
}

std::unique_ptr<Drive> SelectDriveFromEnvironment() {
  return SelectDrive(std::getenv(kDeviceVariable), platform::NoticeFault, std::getenv(kOutputVariable));
}

}  // namespace cdaudio
