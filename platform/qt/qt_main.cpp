// The entry point of a program on real windows, where the backend meets the device: the
// desktop's remote control learns of the disc through the command-string interface.

#include <cstdint>

#include "platform/cdaudio/contract/drive.h"
#include "platform/mci/mci_disc_text.h"
#include "platform/mci/mci_volume.h"
#include "platform/qt/qt_backend.h"

namespace {

class MciRemoteDevice final : public platform::RemoteDevice {
 public:
  platform::DiscText Text() override { return mci::CurrentDiscText(); }
  platform::DiscIdToc IdToc() override { return mci::CurrentDiscIdToc(); }
  std::int64_t TrackLengthMicros(int track) override {
    constexpr std::int64_t kMicrosPerSecond = 1000000;
    return mci::CurrentTrackLength(track) * kMicrosPerSecond / cdaudio::kFramesPerSecond;
  }
  double Volume() override { return mci::PlayVolume(); }
  void SetVolume(double volume) override { mci::SetPlayVolume(volume); }
};

}  // namespace

int main(int argc, char** argv) {
  MciRemoteDevice device;
  return platform::qt::RunOnQt(argc, argv, device);
}
