#pragma once
// One disc reached through libcdio: a CD drive's device node or an NRG disc image (cue
// sheets and TOC files have readers of their own; what libcdio misreads in an NRG image is
// read from its footer by nrg_footer.h). It reads the table of contents and audio sectors,
// and works a drive's tray. Not thread-safe: its owner makes sure one thread uses it at a
// time.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/sector_source.h"

namespace cdaudio {

class DiscMedium final : public SectorSource {
 public:
  enum class TrayState { Closed, Open, Unknown };

  ~DiscMedium() override;
  DiscMedium(const DiscMedium&) = delete;
  DiscMedium& operator=(const DiscMedium&) = delete;

  // Opens `source` and reads its table of contents. Null, with `error` saying why, when it
  // cannot be opened or does not hold a disc that could be real.
  static std::unique_ptr<DiscMedium> Open(const std::string& source, Kind kind, std::string& error);

  // Empty when `device` is a CD drive that can be opened (with or without a disc in it);
  // else what it is instead, or why it cannot be opened.
  static std::string DriveProblem(const std::string& device);
  // The state of an image's files, its sheet, its folder and every file the sheet names:
  // equal stamps mean none of them changed, so opening it again would fail the same way.
  static std::string Stamp(const std::string& image);
  // libcdio's image readers crash on some malformed files, so an image is first opened in a
  // child process. A fuzz target turns that off to find such files in its own process.
  static void SetImageCheckInChild(bool inChild);

  const DiscLayout& Layout() const override { return layout_; }
  // The disc's CD-TEXT, read with its table of contents.
  bool Text(DiscText& text) const override {
    text = text_;
    return true;
  }
  Kind kind() const override { return kind_; }

  // A failed read is tried again; sectors that still fail, or lie outside the disc, read as
  // silence (so does the part of a read that an image file cut short since no longer holds).
  bool ReadAudio(Frames address, int count, std::uint8_t* out) override;

  bool MediaChanged() override;
  void ReadAtFullSpeed(bool full) override { fullSpeed_ = full; }

  // Drives only: the tray's state, and working it. The handle must not be used after
  // Eject; an image has no tray to work.
  static TrayState Tray(const std::string& device);
  static bool Eject(const std::string& device);
  static bool CloseTray(const std::string& device);

 private:
  struct Handle;
  DiscMedium(Kind kind, std::unique_ptr<Handle> handle);

  Kind kind_;
  std::unique_ptr<Handle> handle_;
  DiscLayout layout_;
  DiscText text_;
  bool fullSpeed_ = false;
};

// Whether libcdio finds a CD drive on this machine, and its device node.
bool FindDefaultCdDrive(std::string& device);

}  // namespace cdaudio
