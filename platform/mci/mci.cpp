/*
 * Runs CD audio command strings for the whole process and answers side questions about the disc on
 * the same drive. A command text is parsed, run on the channel if it parsed, cut to the caller's
 * buffer, traced and then copied out. One session, created on first use, holds the drive, the
 * channel and the trace. Entry points that need the drive configure the session first, so
 * whichever is called first settles the drive. The test hooks can replace that drive or have the
 * next call configure again.
 */
#include "platform/mci/mci.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/cdaudio/device_select.h"
#include "platform/cdaudio/outputs/audio_output.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/mci/device_channel.h"
#include "platform/mci/mci_command.h"
#include "platform/mci/mci_disc_text.h"
#include "platform/mci/mci_testing.h"
#include "platform/mci/mci_trace.h"
#include "platform/mci/mci_volume.h"

namespace {

// The device for the whole process. The drive chosen by CDAUDIO_DEVICE is made at the first
// command and kept to the end, so closing the channel never resets the disc.
struct Session {
  // While this is true, Configure returns at once; ReloadEnvironment clears it.
  bool configured = false;
  // A drive handed in by InstallDrive, even a null one, keeps Configure from choosing another; the
  // trace is still set up.
  bool driveInstalled = false;
  // Declared before the channel, which holds only a raw pointer to it: members are destroyed in
  // reverse order, so at exit the drive outlives the channel.
  std::unique_ptr<cdaudio::Drive> ownDrive;
  mci::Channel channel;
  mci::Trace trace;
};

Session& TheSession() {
  static Session session;
  return session;
}

void Configure(Session& session) {
  if (session.configured) return;
  // Set even if no drive comes of it, so a missing device is not looked for again at every
  // command.
  session.configured = true;
  session.trace.Configure(std::getenv(mci::kTraceVariable));
  if (!session.driveInstalled) {
    session.ownDrive = cdaudio::SelectDriveFromEnvironment();
    session.channel.SetDrive(session.ownDrive.get());
  }
}

void Deliver(std::string_view reply, LPSTR returnString, UINT returnLength) {
  if (!returnString || returnLength == 0) return;
  // Leaves room for the NUL: with a returnLength of 5, a reply of 4 characters fits whole, and one
  // of 5 is cut to 4 with the NUL at index 4.
  const std::size_t length = reply.size() < returnLength ? reply.size() : returnLength - 1;
  std::memcpy(returnString, reply.data(), length);
  returnString[length] = '\0';
}

struct ErrorText {
  MCIERROR error;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {MCIERR_NONE, "done"},
    {MCIERR_MISSING_COMMAND, "the command is empty"},
    {MCIERR_COMMAND_TOO_LONG, "the command is too long"},
    {MCIERR_BAD_CHARACTER, "the command holds a control or non-ASCII character"},
    {MCIERR_UNRECOGNIZED_COMMAND, "unknown command word"},
    {MCIERR_BAD_DEVICE, "unknown device name (only cdaudio is known)"},
    {MCIERR_UNRECOGNIZED_KEYWORD, "unknown or misplaced word in the command"},
    {MCIERR_DUPLICATE_KEYWORD, "a word is given twice"},
    {MCIERR_MISSING_PARAMETER, "the command is missing a word or a value"},
    {MCIERR_BAD_INTEGER, "a number was expected"},
    {MCIERR_BAD_PLACE, "malformed place (tmsf: t:mm:ss:ff, msf: mm:ss:ff)"},
    {MCIERR_UNSUPPORTED, "the device does not support that"},
    {MCIERR_NO_DEVICE, "no CD audio device is configured (CDAUDIO_DEVICE)"},
    {MCIERR_NOT_OPEN, "the device is not open"},
    {MCIERR_NO_ANSWER, "the drive does not answer"},
    {MCIERR_NOT_READY, "the drive is not ready"},
    {MCIERR_NO_DISC, "no disc: the door is open"},
    {MCIERR_OUT_OF_RANGE, "the track or place is not on the disc"},
    {MCIERR_NOT_AUDIO, "that is a data track, not audio"},
    {MCIERR_DEVICE_FAILED, "the drive reported a failure"},
    {MCIERR_READ_FAILED, "the disc could not be read, and playback stopped"},
    {MCIERR_NO_OUTPUT, "the sound output cannot be opened or was lost (CDAUDIO_OUTPUT)"},
};

}  // namespace

MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND /*callback*/) {
  Session& session = TheSession();
  Configure(session);
  const mci::ParsedCommand parsed = mci::ParseCommand(command);
  // A text that does not parse never reaches the channel, but its code is traced and returned like
  // any other failure.
  mci::Answer answer = parsed.error ? mci::Answer{parsed.error, {}} : session.channel.Execute(parsed.command);
  if (answer.error) answer.reply.clear();
  std::string_view delivered = answer.reply;
  if (!returnString || returnLength == 0) {
    delivered = {};
  } else if (delivered.size() >= returnLength) {
    // Deliver would cut the reply by itself; cutting it here makes the trace show what the caller
    // really receives.
    delivered = delivered.substr(0, returnLength - 1);
  }
  // Traced before the reply is written, in case the caller reuses one buffer for both.
  session.trace.Write(command, delivered, answer.error);
  Deliver(delivered, returnString, returnLength);
  return answer.error;
}

// Searches by code, so the order of the table does not matter. An unknown code still gets a text,
// and only the return value tells it apart.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT length) {
  for (const ErrorText& known : kErrorTexts) {
    if (known.error == error) {
      Deliver(known.text, text, length);
      return TRUE;
    }
  }
  Deliver("unknown result code", text, length);
  return FALSE;
}

cdaudio::DiscText mci::CurrentDiscText() {
  Session& session = TheSession();
  Configure(session);
  cdaudio::Drive* drive = session.channel.drive();
  return drive ? cdaudio::TextOf(*drive) : cdaudio::DiscText{};
}

cdaudio::DiscIdToc mci::CurrentDiscIdToc() {
  Session& session = TheSession();
  Configure(session);
  cdaudio::Drive* drive = session.channel.drive();
  // The built-in disc is no pressing anyone sells: nothing to look up.
  if (!drive || dynamic_cast<cdaudio::VirtualDrive*>(drive)) return {};
  bool ready = false;
  int count = 0;
  cdaudio::DiscLayout layout;
  if (drive->IsReady(ready) != cdaudio::Result::Ok || !ready || drive->TrackCount(count) != cdaudio::Result::Ok ||
      drive->LeadOut(layout.leadOut) != cdaudio::Result::Ok)
    return {};
  for (int number = 1; number <= count; ++number) {
    cdaudio::TrackInfo track;
    // One track that cannot be read discards the whole table, since an ID worked out from part of
    // it would not be this disc's.
    if (drive->Track(number, track) != cdaudio::Result::Ok) return {};
    layout.tracks.push_back(track);
  }
  return layout.IdToc();
}

cdaudio::Frames mci::CurrentTrackLength(int track) {
  Session& session = TheSession();
  Configure(session);
  cdaudio::Drive* drive = session.channel.drive();
  cdaudio::TrackInfo info;
  // Zero and negative numbers are turned away before the drive is asked, and info is used only
  // after an Ok.
  if (!drive || track <= 0 || drive->Track(track, info) != cdaudio::Result::Ok) return 0;
  return info.length;
}

// Passed straight on without the session, so this does not itself run Configure.
void mci::SetPlayVolume(double volume) { cdaudio::SetPlayVolume(volume); }

double mci::PlayVolume() { return cdaudio::PlayVolume(); }

namespace mci_testing {

// The channel keeps only the pointer, so `drive` must live until another is installed or the
// environment is reloaded.
void InstallDrive(cdaudio::Drive* drive) {
  Session& session = TheSession();
  session.driveInstalled = true;
  session.ownDrive.reset();
  session.channel.SetDrive(drive);
}

void ResetChannel() { TheSession().channel.Reset(); }

void ReloadEnvironment() {
  Session& session = TheSession();
  session.configured = false;
  session.driveInstalled = false;
  // The channel lets go of its pointer before the drive behind it is destroyed.
  session.channel.SetDrive(nullptr);
  session.ownDrive.reset();
  session.trace.Configure(nullptr);
}

}  // namespace mci_testing
