// A CD drive's own questions: whether a device is one, its tray, the machine's default.
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cdaudio/contract/file_check.h"
#include "platform/cdaudio/disc/cdio_handle.h"
#include "platform/cdaudio/disc/disc_medium.h"

namespace cdaudio {
namespace {

// What mmc_get_tray_status answers; anything else is an error.
constexpr int kTrayClosed = 0;
constexpr int kTrayOpen = 1;

}  // namespace

std::string DiscMedium::DriveProblem(const std::string& device) {
  struct stat info {};
  if (stat(device.c_str(), &info) != 0) {
    if (errno == ENOENT) return "no such drive (is it plugged in?)";
    return std::string("cannot look at the drive: ") + std::strerror(errno);
  }
  if (!S_ISBLK(info.st_mode)) return KindOfFile(info) + ", not a CD drive";
  // A drive opens without a disc in it when asked not to wait for one.
  const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::string problem = std::string("cannot open the drive: ") + std::strerror(error);
    if (error == EACCES) problem += " (is your user in the drive's group, such as cdrom?)";
    return problem;
  }
  const bool cdrom = ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
  close(fd);
  if (!cdrom) return "a block device that is not a CD drive";
  return {};
}

DiscMedium::TrayState DiscMedium::Tray(const std::string& device) {
  if (!LibcdioLoaded()) return TrayState::Unknown;
  QuietLibcdio();
  CdioPtr cdio = OpenDevice(device);
  if (!cdio) return TrayState::Unknown;
  switch (mmc_get_tray_status(cdio.get())) {
    case kTrayClosed: return TrayState::Closed;
    case kTrayOpen: return TrayState::Open;
    default: return TrayState::Unknown;
  }
}

bool DiscMedium::Eject(const std::string& device) {
  if (!LibcdioLoaded()) return false;
  QuietLibcdio();
  // A player (ours, or another) may have locked the door while playing.
  if (CdioPtr cdio = OpenDevice(device)) {
    mmc_prevent_allow_medium_removal(cdio.get(), false, false, 0);
  }
  return cdio_eject_media_drive(device.c_str()) == DRIVER_OP_SUCCESS;
}

bool DiscMedium::CloseTray(const std::string& device) {
  if (!LibcdioLoaded()) return false;
  QuietLibcdio();
  driver_id_t driver = DRIVER_DEVICE;
  return cdio_close_tray(device.c_str(), &driver) == DRIVER_OP_SUCCESS;
}

bool FindDefaultCdDrive(std::string& device) {
  if (!LibcdioLoaded()) return false;
  QuietLibcdio();
  char* name = cdio_get_default_device(nullptr);
  if (!name) return false;
  device = name;
  cdio_free(name);
  return true;
}

}  // namespace cdaudio
