#include "platform/cdaudio/device_select.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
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
constexpr std::string_view kProgramPrefix = "tivral: ";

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
std::string NeitherDriveNorImage(const std::string& value) {
  struct stat info {};
  if (stat(value.c_str(), &info) != 0) return "no such drive or disc image";
  if (S_ISREG(info.st_mode)) {
    if (LowerSuffix(value) == kDataSuffix) return "the data file of a disc image (name its cue sheet or TOC instead)";
    return "not a disc image (an image's name ends in .cue, .toc or .nrg)";
  }
  return KindOfFile(info) + ", not a drive or a disc image";
}

// Hands each line written to it to platform::NoticeFault, which adds the program's name.
class NoticeBuffer final : public std::stringbuf {
 public:
  NoticeBuffer() : std::stringbuf(std::ios::out | std::ios::ate) {}

 protected:
  int sync() override {
    const std::string text = str();
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
      std::string_view line(text.data() + begin, end - begin);
      if (line.starts_with(kProgramPrefix)) line.remove_prefix(kProgramPrefix.size());
      platform::NoticeFault(line);
      begin = end + 1;
    }
    str(text.substr(begin));
    return 0;
  }
};

std::ostream& NoticeStream() {
  // Never destroyed: the drive it serves lives to the very end of the process.
  static std::ostream* stream = new std::ostream(new NoticeBuffer);
  return *stream;
}

}  // namespace

std::unique_ptr<Drive> SelectDrive(const char* setting, std::ostream& diagnostics, const char* output) {
  const std::string outputName = output && *output ? output : kDefaultOutput;
  // An empty setting is no choice, as with other variables of the desktop.
  if (!setting || !*setting) {
    std::string device;
    if (!FindDefaultCdDrive(device)) {
      diagnostics << kProgramPrefix << kDeviceVariable << ": no CD drive found; " << kHowToChooseDevice << std::endl;
      return nullptr;
    }
    return std::make_unique<DiscDrive>(device, DiscMedium::Kind::Drive, outputName, diagnostics);
  }
  const std::string_view value = setting;
  if (value == kVirtual) return std::make_unique<VirtualDrive>();
  if (value.starts_with(kVirtualFile)) {
    const std::string path(value.substr(kVirtualFile.size()));
    const DiscFileResult file = LoadDiscFile(path);
    if (!file.setup) {
      diagnostics << kProgramPrefix << kDeviceVariable << ": "
                  << (path.empty() ? "(no file name)" : platform::ShownName(path));
      if (file.line > 0) diagnostics << ':' << file.line;
      diagnostics << ": " << file.error << std::endl;
      return nullptr;
    }
    return std::make_unique<VirtualDrive>(*file.setup);
  }
  // An image is kept by its absolute name, so that reading it again when its door closes
  // finds it whatever the working folder has become. It may live under /dev (in /dev/shm,
  // say); a drive is never named like one.
  std::error_code failed;
  const std::string image = std::filesystem::absolute(value, failed).string();
  if (!failed && IsCueSheet(image)) {
    return std::make_unique<DiscDrive>(image, OpenCueImage, outputName, diagnostics);
  }
  if (!failed && value.size() > kTocSuffix.size() && LowerSuffix(value) == kTocSuffix) {
    return std::make_unique<DiscDrive>(image, OpenTocImage, outputName, diagnostics);
  }
  if (!failed && IsImageName(value)) {
    return std::make_unique<DiscDrive>(image, DiscMedium::Kind::Image, outputName, diagnostics);
  }
  if (value.starts_with(kDeviceNodes)) {
    return std::make_unique<DiscDrive>(std::string(value), DiscMedium::Kind::Drive, outputName, diagnostics);
  }
  diagnostics << kProgramPrefix << kDeviceVariable << ": " << platform::ShownName(value) << ": "
              << NeitherDriveNorImage(std::string(value)) << "; " << kHowToChooseDevice << std::endl;
  return nullptr;
}

std::unique_ptr<Drive> SelectDriveFromEnvironment() {
  return SelectDrive(std::getenv(kDeviceVariable), NoticeStream(), std::getenv(kOutputVariable));
}

}  // namespace cdaudio
