// An audio CD drive for the kernel's SCSI target: answers the MMC commands that sr, the
// cdrom layer, libcdio and libcdio-paranoia send, over TCMU's ring on /dev/uioN, with a
// disc of vm_discs.h in it. The guest's init starts it as root before the drive's LUN is
// linked; the test steers it by lines on a FIFO, each answered with one line:
//
//   state                      "ok tray=open|closed disc=NAME locked=0|1 speed=KBS reads=N ready=0|1"
//   disc NAME|none             the tray opens, the disc is changed, the tray closes
//   open | close               the tray, moved by hand (forced, as by the emergency hole)
//   error LBA TIMES            READ CD of LBA fails with MEDIUM ERROR, TIMES times (0: always)
//   spinup SECONDS             after the door closes, NOT READY for that long, then UNIT ATTENTION
//   jitter SAMPLES | offset SAMPLES    how each READ CD misses (at most a sector)
//   button                     the drive's button: an eject request if the door is locked
//   hold 0|1                   another program's lock on the door
//   unplug                     the LUN goes from the target, and the drive from the bus
//
//   tivral_tcmu_drive UIO_NODE LUN_LINK REQUESTS ANSWERS
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/vm/vm_discs.h"

namespace {

// The ring's layout (include/uapi/linux/target_core_user.h). The entry is packed, but its
// union is not, so the request's 64-bit members sit at their natural places.
constexpr std::size_t kMailboxCmdrOff = 4, kMailboxCmdrSize = 8, kMailboxHead = 12, kMailboxTail = 64;
constexpr std::size_t kEntryLenOp = 0, kEntryUflags = 7, kReqIovCnt = 8, kReqCdbOff = 24, kReqIov = 48;
// The answer is written over the request: the status lands on the iovec count, and the 18 sense
// bytes from 16 on cover the CDB offset at 24. ServeRing therefore reads what it needs from the
// entry before it writes there.
constexpr std::size_t kRspStatus = 8, kRspSense = 16;
// The first word of an entry holds both its length and its operation. Lengths are multiples of 8,
// which leaves the low three bits free for the operation.
constexpr std::uint32_t kOpMask = 7, kOpPad = 0, kOpCmd = 1;
constexpr std::uint8_t kUflagUnknownOp = 1;

constexpr std::uint8_t kGood = 0, kCheckCondition = 2;
constexpr std::uint8_t kNotReady = 2, kMediumError = 3, kIllegalRequest = 5, kUnitAttention = 6;

constexpr int kRawSector = 2352;
constexpr int kDataSector = 2048;
// A sample here is a stereo pair of two 16-bit values, 4 bytes, so a sector holds 2352 / 4 = 588
// of them.
constexpr int kSamplesPerSector = kRawSector / 4;

using Clock = std::chrono::steady_clock;

// Why a command failed. `info` is the failing sector of a medium error; ServeRing marks the field
// as valid when it is not zero.
struct Sense {
  std::uint8_t key = 0, asc = 0, ascq = 0;
  std::uint32_t info = 0;
};

// SCSI fields are big-endian: 2352 (0x0930) is stored as 09 30. Bits above the lowest 16 are
// dropped.
void Put16(std::uint8_t* at, unsigned v) {
  at[0] = static_cast<std::uint8_t>(v >> 8);
  at[1] = static_cast<std::uint8_t>(v);
}
void Put32(std::uint8_t* at, std::uint32_t v) {
  Put16(at, v >> 16);
  Put16(at + 2, v & 0xFFFF);
}
// Put together byte by byte, so the field may lie at an odd address, as the address in a CDB does
// at byte 2.
std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}
unsigned Get16(const std::uint8_t* at) { return static_cast<unsigned>(at[0]) << 8 | at[1]; }

// A disc address as MSF, the lead-in counted, as READ TOC and READ SUB-CHANNEL give it.
void PutMsf(std::uint8_t* at, long lba, bool withZero) {
  // The lead-in is 150 frames, two seconds at 75 a second, so address 0 becomes 00:02:00. With
  // `withZero` a reserved byte comes first and four bytes are written, otherwise three.
  const long f = lba + 150;
  if (withZero) *at++ = 0;
  at[0] = static_cast<std::uint8_t>(f / 4500);
  at[1] = static_cast<std::uint8_t>(f / 75 % 60);
  at[2] = static_cast<std::uint8_t>(f % 75);
}

// CRC of a CD-TEXT pack: CCITT, stored inverted.
std::uint16_t PackCrc(const std::uint8_t* pack) {
  std::uint16_t crc = 0;
  // Covers the 4 header bytes and the 12 text bytes; the result goes into the last two of the
  // pack's 18.
  for (int i = 0; i < 16; ++i) {
    crc ^= static_cast<std::uint16_t>(pack[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

// The state of one drive, reached from two sides: Execute answers the kernel's commands and
// Request the test's lines. Both work on the same tray, disc, locks and pending event, and main
// calls them from a single thread, so there is no locking.
class Drive {
 public:
  Drive(std::string lunLink) : lunLink_(std::move(lunLink)) {
    // The map owns the discs and `disc_` points into it. Nothing is added or removed later, so the
    // pointer stays good across disc changes.
    for (const vm_disc::Disc& disc : vm_disc::Discs()) discs_[disc.name] = disc;
    disc_ = &discs_.at("audio");
  }

  // One command: `data` is its data-in buffer (`length` bytes), or null for none.
  std::uint8_t Execute(const std::uint8_t* cdb, std::vector<std::uint8_t>& data, Sense& sense) {
    // Cleared first, so that a command which succeeds hands back an empty sense.
    sense_ = {};
    const std::uint8_t status = Dispatch(cdb, data);
    sense = sense_;
    // Kept for a later REQUEST SENSE; a command that succeeds leaves the earlier failure in place.
    if (status == kCheckCondition) last_ = sense_;
    // A refusal is shown once until another comes: a play on an open tray repeats one.
    const std::uint32_t refusal =
        status == kGood ? 0 : static_cast<std::uint32_t>(cdb[0] << 24 | sense.key << 16 | sense.asc << 8 | sense.ascq);
    // The four bytes packed above identify a refusal: TEST UNIT READY on an open tray gives 00 02
    // 3A 02.
    if (refusal != 0 && refusal != lastRefusal_) {
      std::fprintf(stderr, "tcmu-drive: command %02x: sense %x/%02x/%02x\n", cdb[0], sense.key, sense.asc, sense.ascq);
    }
    // A command that succeeds stores 0 here, so the same refusal is printed again if it returns
    // afterwards.
    lastRefusal_ = refusal;
    return status;
  }

  std::string Request(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "state") {
      // Looks at the state without using it up: a waiting UNIT ATTENTION stays, and ready=1 can be
      // reported while the next command is still due to fail with it.
      return "ok tray=" + std::string(trayOpen_ ? "open" : "closed") +
             " disc=" + (disc_ ? disc_->name : std::string("none")) + " locked=" + (prevent_ || held_ ? "1" : "0") +
             " speed=" + std::to_string(speed_) + " reads=" + std::to_string(reads_) +
             " ready=" + (!trayOpen_ && disc_ && Clock::now() >= readyAt_ ? "1" : "0");
    }
    if (verb == "disc") {
      std::string name;
      words >> name;
      // Checked before the tray moves, so an unknown name leaves the drive as it was.
      if (name != "none" && !discs_.count(name)) return "error no disc " + name;
      // The disc is swapped between the two calls because Close decides from the new disc whether
      // there is a change to announce, and starts its spin-up time.
      Open();
      disc_ = name == "none" ? nullptr : &discs_.at(name);
      Close();
      return "ok";
    }
    if (verb == "open") return Open(), "ok";
    if (verb == "close") return Close(), "ok";
    if (verb == "error") {
      long lba = 0;
      int times = 0;
      words >> lba >> times;
      // Counts failures still to come, with -1 for no end. After "error 100 2" two reads that
      // reach sector 100 fail and the third gets through.
      errors_[lba] = times == 0 ? -1 : times;
      return "ok";
    }
    if (verb == "spinup") return words >> spinUpSeconds_, "ok";
    if (verb == "jitter") return words >> jitter_, "ok";
    if (verb == "offset") return words >> offset_, "ok";
    if (verb == "hold") return words >> held_, "ok";
    if (verb == "button") {
      // A drive whose door is locked only asks; one whose door is free opens.
      if (prevent_ || held_) {
        // Event 1 is the eject request. The tray stays shut, and it is left to the host to unlock
        // the door and send the eject.
        event_ = 1;
      } else {
        Open();
      }
      return "ok";
    }
    if (verb == "clear") {
      // Resets the faults, the spin-up time and the test's own lock. The tray, the disc, the
      // host's lock, the speed and the count of reads stay as they are.
      errors_.clear();
      spinUpSeconds_ = jitter_ = offset_ = 0;
      held_ = false;
      return "ok";
    }
    if (verb == "unplug") {
      // Removing the link takes the LUN away from the target; this process goes on running and
      // still answers requests.
      if (unlink(lunLink_.c_str()) != 0) return "error cannot unlink " + lunLink_ + ": " + std::strerror(errno);
      return "ok";
    }
    return "error unknown request " + verb;
  }

 private:
  // Records the sense and returns the failing status, so that a handler can refuse in one return
  // statement.
  std::uint8_t Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::uint32_t info = 0) {
    sense_ = {key, asc, ascq, info};
    return kCheckCondition;
  }

  // Does not look at the locks: the callers that must respect them test them first, while "open"
  // and "disc" force the tray. `disc_` is kept, as the disc still lies on the open tray.
  void Open() {
    // An open tray raises no second event.
    if (trayOpen_) return;
    trayOpen_ = true;
    event_ = 3;  // media removal
  }
  void Close() {
    if (!trayOpen_) return;
    trayOpen_ = false;
    // Taken to the millisecond, so a spin-up of 1.5 seconds is 1500 ms. Until then Ready answers
    // "becoming ready".
    readyAt_ = Clock::now() + std::chrono::milliseconds(static_cast<long>(spinUpSeconds_ * 1000));
    // Set as the door closes, but told after the spin-up, since Ready tests the time first. An
    // empty tray has no change to tell.
    attention_ = disc_ != nullptr;
    if (disc_) event_ = 2;  // new media
  }

  // Not ready: the tray, no disc, or spinning up. Then the change is said once.
  bool Ready(std::uint8_t& status, bool attention = true) {
    // On false, `status` and the sense are filled in and the caller returns them. On true a disc
    // is loaded, which is what lets handlers use `disc_` without a test of their own. The order
    // matters: an open tray hides the disc on it, and spinning up comes before the news of a
    // change.
    if (trayOpen_) return status = Check(kNotReady, 0x3A, 0x02), false;
    if (!disc_) return status = Check(kNotReady, 0x3A, 0x01), false;
    if (Clock::now() < readyAt_) return status = Check(kNotReady, 0x04, 0x01), false;
    // After a disc change the first command to get this far fails with 28/00 and the next goes
    // through. REQUEST SENSE passes false, so that asking for the sense does not use the notice
    // up.
    if (attention && attention_) {
      attention_ = false;
      return status = Check(kUnitAttention, 0x28, 0x00), false;
    }
    return true;
  }

  // One track as the replies need it: numbered from 1, with its first sector as a logical address
  // and its session, 1 or 2.
  struct Entry {
    int number;
    bool audio;
    bool preEmphasis;
    long start;
    int session;
  };
  // Needs a loaded disc, so handlers call it after Ready. The result is in track order, with the
  // track numbered n at index n - 1.
  std::vector<Entry> Entries() const {
    std::vector<Entry> entries;
    const std::vector<cdaudio::Frames> starts = vm_disc::Starts(*disc_);
    for (std::size_t i = 0; i < disc_->tracks.size(); ++i) {
      const bool audio = disc_->tracks[i].type == cdaudio::TrackType::Audio;
      // A second session consists of the last track alone.
      const bool second = disc_->secondSession && i + 1 == disc_->tracks.size();
      entries.push_back(
          {static_cast<int>(i + 1), audio, disc_->text[i].preEmphasis, static_cast<long>(starts[i]), second ? 2 : 1});
    }
    return entries;
  }
  // The control nibble: data track 4, pre-emphasis 1; audio may not be copied.
  static std::uint8_t Control(const Entry& e) {
    return static_cast<std::uint8_t>((e.audio ? 0 : 4) | (e.preEmphasis ? 1 : 0));
  }
  // On a disc of two sessions the first ends where the audio does, ahead of the second one's
  // track; otherwise the session ends with the disc.
  long SessionLeadOut(int session) const {
    return session == 1 && disc_->secondSession ? static_cast<long>(vm_disc::AudioEnd(*disc_))
                                                : static_cast<long>(vm_disc::LeadOut(*disc_));
  }

  // `out` arrives with the size of the initiator's buffer, and handlers fill it without resizing
  // it. The buffer reaches the kernel whatever the status, so a refused command returns the zeros
  // it started with.
  std::uint8_t Dispatch(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    std::uint8_t status = kGood;
    switch (cdb[0]) {
      case 0x00:  // TEST UNIT READY
        Ready(status);
        return status;
      case 0x03: {  // REQUEST SENSE
        std::uint8_t s[18] = {0x70};
        Sense now = last_;
        // The present state wins over the last failure: while the tray is open the sense says so,
        // even if an earlier command failed for another reason. The command itself still succeeds,
        // hence the status set back to good.
        if (!Ready(status, false)) now = sense_, status = kGood;
        s[2] = now.key;
        // The length of what follows byte 7: 18 - 8 = 10.
        s[7] = 10;
        s[12] = now.asc;
        s[13] = now.ascq;
        // The stored failure is reported once; the next request finds an empty sense unless
        // something fails in between.
        last_ = {};
        return Give(out, s, sizeof s), kGood;
      }
      case 0x12: return Inquiry(cdb, out);
      case 0x1A:
      case 0x5A: return ModeSense(cdb, out);
      case 0x1B: {  // START STOP UNIT
        // In byte 4, bit 1 asks for the tray to move and bit 0 gives the direction: 2 ejects and 3
        // loads. Without bit 1 the command is about the motor alone, which is not modelled.
        const bool loej = cdb[4] & 2, start = cdb[4] & 1;
        if (!loej) return kGood;
        if (!start) {
          if (prevent_ || held_) return Check(kIllegalRequest, 0x53, 0x02);  // medium removal prevented
          Open();
        } else {
          Close();
        }
        return kGood;
      }
      case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
        prevent_ = cdb[4] & 1;
        return kGood;
      case 0x25: {  // READ CAPACITY
        if (!Ready(status)) return status;
        std::uint8_t c[8];
        // The reply carries the last address, not the count: a lead-out at 1000 gives 999.
        Put32(c, static_cast<std::uint32_t>(vm_disc::LeadOut(*disc_) - 1));
        Put32(c + 4, kDataSector);
        return Give(out, c, sizeof c), kGood;
      }
      case 0x28:  // READ(10)
      case 0xA8:  // READ(12)
        if (!Ready(status)) return status;
        // Data sectors hold nothing the tests look at.
        std::fill(out.begin(), out.end(), 0);
        return kGood;
      case 0x42: return SubChannel(cdb, out);
      case 0x43: return Toc(cdb, out);
      case 0x46: return Configuration(out);
      case 0x4A: return Events(cdb, out);
      case 0x51: return DiscInformation(out);
      case 0x52: return TrackInformation(cdb, out);
      case 0xBB:  // SET CD SPEED
        // In kilobytes a second. It is stored to be reported by "state" and by the capabilities
        // page; reads are not slowed to it.
        speed_ = Get16(cdb + 2);
        return kGood;
      case 0xBE: return ReadCd(cdb, out);
      default: return Check(kIllegalRequest, 0x20, 0x00);  // invalid command operation code
    }
  }

  // Cuts a reply to the initiator's buffer and clears what lies beyond it. The length fields
  // inside keep the full size, so a host can ask for the first 4 bytes of a table of contents,
  // read the length and ask again with enough room.
  static void Give(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    std::fill(out.begin(), out.end(), 0);
    if (!out.empty()) std::memcpy(out.data(), data, std::min(size, out.size()));
  }
  static void Give(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& data) {
    Give(out, data.data(), data.size());
  }

  std::uint8_t Inquiry(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    // The bit asks for a vital product data page. Page 0, the list of such pages, is the one
    // offered, and it lists itself alone.
    if (cdb[1] & 1) {
      if (cdb[2] != 0) return Check(kIllegalRequest, 0x24, 0x00);
      const std::uint8_t pages[] = {0x05, 0x00, 0x00, 0x01, 0x00};
      return Give(out, pages, sizeof pages), kGood;
    }
    // Device type 5 is a CD drive and 0x80 marks its medium as removable. The 31 counts the bytes
    // after the fifth: 36 - 5.
    std::uint8_t q[36] = {0x05, 0x80, 0x05, 0x02, 31};
    // These are fixed fields of 8, 16 and 4 bytes, padded with spaces and without a terminator, so
    // a new text has to keep its width.
    std::memcpy(q + 8, "TIVRAL  ", 8);
    std::memcpy(q + 16, "Emulated CD-DA  ", 16);
    std::memcpy(q + 32, "1.0 ", 4);
    return Give(out, q, sizeof q), kGood;
  }

  std::uint8_t ModeSense(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    const int page = cdb[2] & 0x3F;
    // 0x3F asks for all pages, which here comes to this one.
    if (page != 0x2A && page != 0x3F) return Check(kIllegalRequest, 0x24, 0x00);
    std::uint8_t p[28] = {0x2A, 26};
    p[2] = 0x00;                                                 // reads CD-ROM only
    p[4] = 0x01 | 0x20;                                          // plays audio, reads sessions
    p[5] = 0x01 | 0x02 | 0x20 | 0x40;                            // CD-DA, accurately; ISRC, MCN
    p[6] = 0x01 | (prevent_ || held_ ? 0x02 : 0) | 0x08 | 0x20;  // lock, locked, eject, a tray
    Put16(p + 8, 7056);                                          // 40x
    Put16(p + 10, 256);
    Put16(p + 12, 512);
    // Before a SET CD SPEED the current speed is given as the maximum.
    Put16(p + 14, speed_ ? speed_ : 7056);
    std::vector<std::uint8_t> reply;
    // The two forms of the command differ in their header, 4 bytes or 8. Its length does not count
    // itself: 3 + 28 = 31 in the short form, where it takes one byte, and 6 + 28 = 34 in the long
    // one, where it takes two.
    if (cdb[0] == 0x1A) {
      reply = {static_cast<std::uint8_t>(3 + sizeof p), 0, 0, 0};
    } else {
      reply = {0, static_cast<std::uint8_t>(6 + sizeof p), 0, 0, 0, 0, 0, 0};
    }
    reply.insert(reply.end(), p, p + sizeof p);
    return Give(out, reply), kGood;
  }

  std::uint8_t Configuration(std::vector<std::uint8_t>& out) {
    // With the tray open or no disc in it the current profile is 0, although the list below still
    // names the CD-ROM profile as one the drive can handle.
    const unsigned profile = disc_ && !trayOpen_ ? 0x0008 : 0;
    std::vector<std::uint8_t> c(8 + 8, 0);
    // The length leaves out its own 4 bytes: 16 - 4 = 12.
    Put32(c.data(), static_cast<std::uint32_t>(c.size() - 4));
    Put16(c.data() + 6, profile);
    // Feature 0, the profile list: CD-ROM.
    c[8 + 2] = 0x03;
    c[8 + 3] = 4;
    Put16(c.data() + 12, 0x0008);
    c[14] = profile ? 1 : 0;
    return Give(out, c), kGood;
  }

  std::uint8_t Events(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    if (!(cdb[1] & 1)) return Check(kIllegalRequest, 0x24, 0x00);  // only polled
    // Six bytes follow the length. Class 4 is the media class, and 0x10 is its bit in the mask of
    // supported classes.
    std::vector<std::uint8_t> e = {0, 6, 4, 0x10, 0, 0, 0, 0};
    // The host names the classes it wants as bits in byte 4. If media is not among them, the
    // waiting event is kept for a poll that asks for it.
    if (!(cdb[4] & 0x10)) {
      e = {0, 2, 0x80, 0x10};  // no event of a class asked for
      return Give(out, e), kGood;
    }
    e[4] = event_;
    // A disc on an open tray is out of the drive: the cdrom layer takes "present" for closed.
    e[5] = static_cast<std::uint8_t>(trayOpen_ ? 1 : disc_ ? 2 : 0);
    // An event is handed over once. There is room for one, so a later event replaces an unread
    // one: "disc NAME" on a closed tray opens and closes it within one request, and the poll then
    // sees new media, not the removal.
    event_ = 0;
    return Give(out, e), kGood;
  }

  std::uint8_t DiscInformation(std::vector<std::uint8_t>& out) {
    std::uint8_t status = kGood;
    if (!Ready(status)) return status;
    const std::vector<Entry> entries = Entries();
    // The length again leaves out its own two bytes: 34 - 2 = 32.
    std::uint8_t d[34] = {0, 32};
    d[2] = 0x0E;  // complete, the last session closed
    d[3] = 1;
    d[4] = static_cast<std::uint8_t>(entries.back().session);
    // The first track of the last session, not of the disc.
    d[5] = static_cast<std::uint8_t>(std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                                       return e.session == entries.back().session;
                                     })->number);
    d[6] = static_cast<std::uint8_t>(entries.back().number);
    d[7] = 0x20;  // unrestricted use
    d[8] = disc_->secondSession ? 0x20 : 0x00;
    std::memset(d + 16, 0xFF, 8);
    return Give(out, d, sizeof d), kGood;
  }

  std::uint8_t TrackInformation(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    std::uint8_t status = kGood;
    if (!Ready(status)) return status;
    const std::vector<Entry> entries = Entries();
    const std::uint32_t number = Get32(cdb + 2);
    const Entry* found = nullptr;
    for (const Entry& e : entries) {
      // The low bits of byte 1 say what the number means: 0 is a disc address, anything else is
      // taken here as a track number.
      const bool byLba = (cdb[1] & 3) == 0;
      // The loop keeps the last match. Starts rise with the track number, so for an address that
      // is the track holding it: with starts 0 and 5000, address 6000 gives track 2.
      if (byLba ? e.start <= static_cast<long>(number) : e.number == static_cast<int>(number)) found = &e;
    }
    if (!found) return Check(kIllegalRequest, 0x24, 0x00);
    // Track numbers begin at 1, so `entries[found->number]` is the following track. The end is its
    // start if it is in the same session; otherwise the track runs to the session's lead-out.
    const long end =
        found->number < static_cast<int>(entries.size()) && entries[found->number].session == found->session
            ? entries[found->number].start
            : SessionLeadOut(found->session);
    std::uint8_t t[36] = {0, 34};
    t[2] = static_cast<std::uint8_t>(found->number);
    t[3] = static_cast<std::uint8_t>(found->session);
    t[5] = Control(*found);
    // The data mode: 1 for a data track, 0x0F where there is none to give.
    t[6] = found->audio ? 0x0F : 0x01;
    Put32(t + 8, static_cast<std::uint32_t>(found->start));
    Put32(t + 24, static_cast<std::uint32_t>(end - found->start));
    return Give(out, t, sizeof t), kGood;
  }

  std::uint8_t Toc(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    std::uint8_t status = kGood;
    if (!Ready(status)) return status;
    const bool msf = cdb[1] & 2;
    int format = cdb[2] & 0x0F;
    if (format == 0) format = cdb[9] >> 6;  // the older place of the format
    const std::vector<Entry> entries = Entries();
    std::vector<std::uint8_t> r(4, 0);
    // Appends four bytes in either form, which keeps the entries at 8 bytes whichever the host
    // asked for.
    auto address = [&](long lba) {
      std::uint8_t a[4] = {};
      if (msf) {
        PutMsf(a, lba, true);
      } else {
        Put32(a, static_cast<std::uint32_t>(lba));
      }
      r.insert(r.end(), a, a + 4);
    };
    switch (format) {
      case 0: {
        // The track to start from. 0 and 1 give the whole table, and 0xAA gives the lead-out entry
        // alone, as the loop then skips the tracks.
        const int from = cdb[6];
        for (const Entry& e : entries) {
          if (e.number < from) continue;
          r.insert(r.end(), {0, static_cast<std::uint8_t>(0x10 | Control(e)), static_cast<std::uint8_t>(e.number), 0});
          address(e.start);
        }
        // Past the last track there is nothing to list, but 0xAA is the lead-out's own number and
        // passes.
        if (from > entries.back().number && from != 0xAA) return Check(kIllegalRequest, 0x24, 0x00);
        r.insert(r.end(), {0, static_cast<std::uint8_t>(0x10 | Control(entries.back())), 0xAA, 0});
        address(static_cast<long>(vm_disc::LeadOut(*disc_)));
        r[2] = 1;
        r[3] = static_cast<std::uint8_t>(entries.back().number);
        break;
      }
      case 1: {
        // This format tells where the last session begins, which is how a host finds the data on a
        // disc with audio ahead of it. Bytes 2 and 3 count sessions here, not tracks.
        const Entry& last = *std::find_if(entries.begin(), entries.end(),
                                          [&](const Entry& e) { return e.session == entries.back().session; });
        r.insert(r.end(),
                 {0, static_cast<std::uint8_t>(0x10 | Control(last)), static_cast<std::uint8_t>(last.number), 0});
        address(last.start);
        r[2] = 1;
        r[3] = static_cast<std::uint8_t>(last.session);
        break;
      }
      case 2: {
        // One 11-byte entry of the full table. The last three bytes depend on the point: a time
        // for a track or the lead-out, a track number for 0xA0 and 0xA1.
        auto point = [&](int session, std::uint8_t control, std::uint8_t p, std::uint8_t pm, std::uint8_t ps,
                         std::uint8_t pf) {
          r.insert(r.end(), {static_cast<std::uint8_t>(session), static_cast<std::uint8_t>(0x10 | control), 0, p, 0, 0,
                             0, 0, pm, ps, pf});
        };
        for (int session = 1; session <= entries.back().session; ++session) {
          std::vector<Entry> in;
          for (const Entry& e : entries) {
            if (e.session == session) in.push_back(e);
          }
          std::uint8_t m[3];
          // 0xA0 carries the session's first track, with the disc type in the seconds place; 0xA1
          // carries the last track and 0xA2 the time of the lead-out.
          point(session, Control(in.front()), 0xA0, static_cast<std::uint8_t>(in.front().number),
                disc_->secondSession ? 0x20 : 0, 0);
          point(session, Control(in.back()), 0xA1, static_cast<std::uint8_t>(in.back().number), 0, 0);
          PutMsf(m, SessionLeadOut(session), false);
          point(session, Control(in.back()), 0xA2, m[0], m[1], m[2]);
          for (const Entry& e : in) {
            PutMsf(m, e.start, false);
            point(session, Control(e), static_cast<std::uint8_t>(e.number), m[0], m[1], m[2]);
          }
        }
        r[2] = 1;
        r[3] = static_cast<std::uint8_t>(entries.back().session);
        break;
      }
      case 5: {
        const std::vector<std::uint8_t> packs = CdText();
        // A disc without text refuses the format instead of sending an empty table.
        if (packs.empty()) return Check(kIllegalRequest, 0x24, 0x00);
        r.insert(r.end(), packs.begin(), packs.end());
        break;
      }
      default: return Check(kIllegalRequest, 0x24, 0x00);
    }
    // Filled in last, when the size is known, and without its own two bytes. Two tracks and the
    // lead-out take 4 + 3 * 8 = 28 bytes, so the field says 26.
    Put16(r.data(), static_cast<unsigned>(r.size() - 2));
    return Give(out, r), kGood;
  }

  // The disc's CD-TEXT as packs of one block in ISO 8859-1, English.
  std::vector<std::uint8_t> CdText() const {
    if (disc_->title.empty() && disc_->performer.empty()) return {};
    std::vector<std::uint8_t> packs;
    int sequence = 0;
    // Packs written for each type, needed by the size information at the end.
    std::map<int, int> counts;
    // Joins the texts of one type into a single run, with a zero after each, and cuts it into
    // packs of 12 bytes. A pack may thus hold the end of one text and the start of the next.
    auto field = [&](std::uint8_t type, const std::vector<std::string>& texts) {
      std::vector<std::uint8_t> bytes;
      // Runs beside `bytes` and tells which text a byte came from, so that a pack can name the
      // track its first byte belongs to.
      std::vector<int> trackOf;
      for (std::size_t t = 0; t < texts.size(); ++t) {
        for (char c : texts[t]) bytes.push_back(static_cast<std::uint8_t>(c)), trackOf.push_back(static_cast<int>(t));
        bytes.push_back(0), trackOf.push_back(static_cast<int>(t));
      }
      for (std::size_t at = 0; at < bytes.size(); at += 12) {
        std::uint8_t pack[18] = {type, static_cast<std::uint8_t>(trackOf[at]), static_cast<std::uint8_t>(sequence++)};
        int before = 0;
        // Counts how much of the pack's first text lies in earlier packs. A text of 20 letters at
        // the start of the run has 12 in pack 0, so pack 1 says 12. The field has four bits: a
        // third pack of a 30-letter text would count 24 and says 15.
        for (std::size_t back = at; back > 0 && bytes[back - 1] != 0 && trackOf[back - 1] == trackOf[at]; --back) {
          ++before;
        }
        pack[3] = static_cast<std::uint8_t>(std::min(before, 15));
        // The last pack of a type may come up short; the rest of it stays zero.
        for (std::size_t i = 0; i < 12 && at + i < bytes.size(); ++i) pack[4 + i] = bytes[at + i];
        // Has to come after the text is in place, as the sum covers it.
        const std::uint16_t crc = PackCrc(pack);
        pack[16] = static_cast<std::uint8_t>(crc >> 8);
        pack[17] = static_cast<std::uint8_t>(crc);
        packs.insert(packs.end(), pack, pack + 18);
        ++counts[type];
      }
    };
    // The disc's own title and performer come first, so index 0 stands for the whole disc and
    // index n for track n.
    std::vector<std::string> titles{disc_->title}, performers{disc_->performer};
    for (const vm_disc::TrackText& t : disc_->text) titles.push_back(t.title), performers.push_back(t.performer);
    // The sequence number runs on from titles to performers and into the size packs, so the order
    // of these calls is the order of the numbers.
    field(0x80, titles);
    field(0x81, performers);
    // The block's size information: three packs of 0x8F.
    std::uint8_t info[36] = {};
    info[0] = 0x00;  // ISO 8859-1
    info[1] = 1;
    info[2] = static_cast<std::uint8_t>(disc_->tracks.size());
    info[4] = static_cast<std::uint8_t>(counts[0x80]);
    info[5] = static_cast<std::uint8_t>(counts[0x81]);
    // The counts are indexed by the low half of the type, so 0x8F has place 15. It counts the
    // three packs built below.
    info[4 + 15] = 3;
    // `sequence` is the next free number and three packs are still to come. With 5 text packs,
    // numbered 0 to 4, it is 5 here and the last pack will be 7. It has to be read before the loop
    // raises it.
    info[20] = static_cast<std::uint8_t>(sequence + 2);  // the last pack's number in block 0
    info[28] = 0x09;                                     // English
    for (int i = 0; i < 3; ++i) {
      // In these packs the second byte is the index of the part, not a track.
      std::uint8_t pack[18] = {0x8F, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(sequence++), 0};
      std::memcpy(pack + 4, info + 12 * i, 12);
      const std::uint16_t crc = PackCrc(pack);
      pack[16] = static_cast<std::uint8_t>(crc >> 8);
      pack[17] = static_cast<std::uint8_t>(crc);
      packs.insert(packs.end(), pack, pack + 18);
    }
    return packs;
  }

  std::uint8_t SubChannel(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    std::uint8_t status = kGood;
    if (!Ready(status)) return status;
    // 0x15 is the audio status for nothing to report: playing is done by the host reading sectors,
    // not by the drive.
    std::vector<std::uint8_t> r = {0, 0x15, 0, 0};  // no audio play of its own
    // Without this bit the host wants the status alone, and the 4-byte header with a length of 0
    // is the whole reply.
    if (!(cdb[2] & 0x40)) return Give(out, r), kGood;
    const std::vector<Entry> entries = Entries();
    switch (cdb[3]) {
      case 1: {
        r.resize(16, 0);
        r[4] = 1;
        r[5] = static_cast<std::uint8_t>(0x10 | Control(entries[0]));
        r[6] = 1;
        r[7] = 1;
        break;
      }
      case 2: {
        r.resize(24, 0);
        r[4] = 2;
        if (!disc_->mcn.empty()) {
          // The top bit says that the number after it is valid. A disc without one still answers,
          // with the bit clear and the digits zero.
          r[8] = 0x80;
          std::memcpy(r.data() + 9, disc_->mcn.data(), std::min<std::size_t>(13, disc_->mcn.size()));
        }
        break;
      }
      case 3: {
        const int track = cdb[6];
        if (track < 1 || track > static_cast<int>(entries.size())) return Check(kIllegalRequest, 0x24, 0x00);
        r.resize(24, 0);
        r[4] = 3;
        // The 3 in the upper half marks the sub-channel mode that carries an ISRC, where the
        // position reply has 1.
        r[5] = static_cast<std::uint8_t>(0x30 | Control(entries[static_cast<std::size_t>(track) - 1]));
        r[6] = static_cast<std::uint8_t>(track);
        const std::string& isrc = disc_->text[static_cast<std::size_t>(track) - 1].isrc;
        if (!isrc.empty()) {
          r[8] = 0x80;
          std::memcpy(r.data() + 9, isrc.data(), std::min<std::size_t>(12, isrc.size()));
        }
        break;
      }
      default: return Check(kIllegalRequest, 0x24, 0x00);
    }
    // Counts what follows the 4-byte header: 12 for a position, 20 for a catalogue number or an
    // ISRC.
    Put16(r.data() + 2, static_cast<unsigned>(r.size() - 4));
    return Give(out, r), kGood;
  }

  // The audio of `sectors` sectors from `first` on, as the disc holds it; silence off the
  // disc (its audio session).
  std::vector<std::uint8_t> AudioFrom(long first, long sectors) const {
    // Begins as silence, so sectors before the disc or past its audio need no work of their own.
    std::vector<std::uint8_t> audio(static_cast<std::size_t>(sectors) * kRawSector, 0);
    const long end = static_cast<long>(vm_disc::AudioEnd(*disc_));
    for (long sector = std::max(first, 0L); sector < std::min(first + sectors, end); ++sector) {
      // Placed by its distance from `first`: with `first` at -1, sector 0 goes into the second
      // slot and the first stays silent.
      disc_image::AddressFill(sector, audio.data() + (sector - first) * kRawSector);
    }
    return audio;
  }

  std::uint8_t ReadCd(const std::uint8_t* cdb, std::vector<std::uint8_t>& out) {
    std::uint8_t status = kGood;
    if (!Ready(status)) return status;
    const long lba = static_cast<long>(Get32(cdb + 2));
    const long count = cdb[6] << 16 | cdb[7] << 8 | cdb[8];
    const int type = (cdb[1] >> 2) & 7;
    const int sub = cdb[10] & 7;
    const int c2 = (cdb[9] >> 1) & 3;
    // The space one sector takes in the host's buffer: the audio, then the error flags and
    // sub-channel data asked for. With 296 bytes of flags and 16 of sub-channel it is 2352 + 296 +
    // 16 = 2664.
    const std::size_t each = kRawSector +
                             (c2 == 1   ? 294
                              : c2 == 2 ? 296
                                        : 0) +
                             (sub == 1 || sub == 4 ? 96
                              : sub == 2           ? 16
                                                   : 0);
    if (type != 0 && type != 1) return Check(kIllegalRequest, 0x64, 0x00);  // illegal mode for this track
    // Refused as a whole when the end passes the lead-out; a read that ends exactly on it is
    // accepted.
    if (lba < 0 || lba + count > vm_disc::LeadOut(*disc_)) return Check(kIllegalRequest, 0x21, 0x00);
    // Counts accepted commands, not sectors, and includes those that an injected error then fails.
    ++reads_;
    for (long sector = lba; sector < lba + count; ++sector) {
      auto bad = errors_.find(sector);
      if (bad == errors_.end() || bad->second == 0) continue;
      // Lowers a limited count, leaving -1 untouched. The read ends at the first bad sector it
      // meets, so a later one in the same range keeps its count.
      if (bad->second > 0) --bad->second;
      return Check(kMediumError, 0x11, 0x00, static_cast<std::uint32_t>(sector));  // unrecovered read error
    }
    // Also leaves the error flags and sub-channel bytes at zero, since the loop below writes the
    // audio part alone.
    std::fill(out.begin(), out.end(), 0);
    // Displaced by at most a sector either way.
    const int shift =
        std::clamp(offset_ + (jitter_ > 0 ? std::uniform_int_distribution<int>(-jitter_, jitter_)(random_) : 0),
                   -kSamplesPerSector, kSamplesPerSector);
    // One sector more at either end, so that the largest shift still finds data. A single shift is
    // drawn for the whole command, so its sectors stay in line with one another.
    const std::vector<std::uint8_t> audio = AudioFrom(lba - 1, count + 2);
    // Stops when another full sector would not fit, as the host's buffer may be smaller than the
    // count calls for.
    for (long i = 0; i < count && static_cast<std::size_t>(i + 1) * each <= out.size(); ++i) {
      // The 1 skips the extra sector in front. For the first sector a shift of 0 starts at byte
      // 2352 and one of -588 at byte 0; for the last, a shift of 588 ends exactly at the end of
      // `audio`.
      const std::size_t from = static_cast<std::size_t>((i + 1) * kSamplesPerSector + shift) * 4;
      std::memcpy(out.data() + static_cast<std::size_t>(i) * each, audio.data() + from, kRawSector);
    }
    return kGood;
  }

  const std::string lunLink_;
  std::map<std::string, vm_disc::Disc> discs_;
  // Points into `discs_`, or is null when the drive is empty.
  const vm_disc::Disc* disc_ = nullptr;
  bool trayOpen_ = false;
  // Set by the host's command, while `held_` is set by the test. Either one locks the door, and
  // releasing one leaves the other in force.
  bool prevent_ = false;
  bool held_ = false;
  bool attention_ = false;
  // 0 none, 1 eject request, 2 new media, 3 media removal.
  std::uint8_t event_ = 0;
  // The clock's epoch, so the disc loaded at the start is ready at once.
  Clock::time_point readyAt_{};
  // `sense_` belongs to the command in hand; `last_` is the latest failure, waiting for REQUEST
  // SENSE.
  Sense sense_, last_;
  std::uint32_t lastRefusal_ = 0;
  std::map<long, int> errors_;  // LBA: failures left, -1 for always
  double spinUpSeconds_ = 0;
  int jitter_ = 0, offset_ = 0;
  unsigned speed_ = 0;
  long reads_ = 0;
  // A fixed seed, so the same sequence of reads is displaced in the same way in each run.
  std::mt19937 random_{19};
};

// Serves every command the ring holds, and tells the kernel.
void ServeRing(Drive& drive, int uio, std::uint8_t* map, std::size_t mapSize) {
  auto at32 = [&](std::size_t off) -> std::uint32_t& { return *reinterpret_cast<std::uint32_t*>(map + off); };
  const std::uint32_t cmdrOff = at32(kMailboxCmdrOff), cmdrSize = at32(kMailboxCmdrSize);
  bool served = false;
  while (true) {
    // Read anew on each turn, so commands queued meanwhile are served too. The acquire makes sure
    // that entries up to the head are seen complete.
    const std::uint32_t head = __atomic_load_n(&at32(kMailboxHead), __ATOMIC_ACQUIRE);
    std::uint32_t& tail = at32(kMailboxTail);
    if (tail == head) break;
    // `tail` is an offset within the command ring, which itself begins at `cmdrOff` in the
    // mapping.
    std::uint8_t* entry = map + cmdrOff + tail;
    const std::uint32_t lenOp = *reinterpret_cast<std::uint32_t*>(entry + kEntryLenOp);
    const std::uint32_t op = lenOp & kOpMask, length = lenOp & ~kOpMask;
    if (op == kOpCmd) {
      const std::uint32_t iovCount = *reinterpret_cast<std::uint32_t*>(entry + kReqIovCnt);
      const std::uint64_t cdbOff = *reinterpret_cast<std::uint64_t*>(entry + kReqCdbOff);
      // Copied out of the entry, as the answer is later written into the same entry.
      std::vector<iovec> iov(iovCount);
      if (iovCount > 0) std::memcpy(iov.data(), entry + kReqIov, iovCount * sizeof(iovec));
      // The sum of the pieces is the room the host gave, and becomes the size that replies are cut
      // to.
      std::size_t total = 0;
      for (const iovec& v : iov) total += v.iov_len;
      std::vector<std::uint8_t> data(total, 0);
      std::uint8_t cdb[16] = {};
      // Takes 16 bytes whatever the command's length; handlers look at the ones their command
      // defines.
      std::memcpy(cdb, map + cdbOff, sizeof cdb);
      // A data-out command (none we take) would bring its data here; we only answer.
      Sense sense;
      const std::uint8_t status = drive.Execute(cdb, data, sense);
      std::size_t done = 0;
      for (const iovec& v : iov) {
        // In this ring the base is an offset from the start of the mapping, not an address in this
        // process.
        const auto off = reinterpret_cast<std::uintptr_t>(v.iov_base);
        if (off + v.iov_len <= mapSize) std::memcpy(map + off, data.data() + done, v.iov_len);
        // Advances even when a piece is not copied, so that later pieces get their own part of the
        // data.
        done += v.iov_len;
      }
      entry[kRspStatus] = status;
      if (status == kCheckCondition) {
        std::uint8_t* s = entry + kRspSense;
        std::memset(s, 0, 18);
        // 0x70 is the fixed format for a current error; the top bit declares the information
        // field, the failing sector, valid.
        s[0] = 0x70 | (sense.info ? 0x80 : 0);
        s[2] = sense.key;
        Put32(s + 3, sense.info);
        s[7] = 10;
        s[12] = sense.asc;
        s[13] = sense.ascq;
      }
    } else if (op != kOpPad) {
      // Tells the kernel that the operation was not understood. Padding, which fills the end of
      // the ring so that an entry need not wrap, is passed over in silence.
      entry[kEntryUflags] |= kUflagUnknownOp;
    }
    // Hands the entry back, so it has to come after the answer is written, and the release keeps
    // that order. The offset wraps: with a ring of 65536 bytes, an entry of 128 at 65408 takes the
    // tail to 0.
    __atomic_store_n(&tail, (tail + length) % cmdrSize, __ATOMIC_RELEASE);
    served = true;
  }
  const std::uint32_t one = 1;
  // One write after the whole batch is enough to have the kernel look at the tail. Nothing is sent
  // if the ring was empty.
  if (served && write(uio, &one, sizeof one) < 0) std::perror("tcmu-drive: uio write");
}

// /dev/uio0 is looked up as uio0. The size is hexadecimal text with a 0x prefix, which base 0
// recognises. A missing file leaves the text empty and gives 0, which main treats as a failure.
std::size_t MapSize(const std::string& node) {
  const std::string name = node.substr(node.rfind('/') + 1);
  std::ifstream in("/sys/class/uio/" + name + "/maps/map0/size");
  std::string text;
  in >> text;
  return static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s UIO_NODE LUN_LINK REQUESTS ANSWERS\n", argv[0]);
    return 2;
  }
  const int uio = open(argv[1], O_RDWR | O_CLOEXEC);
  const std::size_t size = MapSize(argv[1]);
  if (uio < 0 || size == 0) {
    std::fprintf(stderr, "tcmu-drive: cannot open %s (map size %zu)\n", argv[1], size);
    return 1;
  }
  // Shared, so that answers written here reach the kernel.
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, uio, 0);
  if (map == MAP_FAILED) {
    std::perror("tcmu-drive: mmap");
    return 1;
  }
  // Opened for reading and writing, a FIFO on Linux does not wait for its other end, and the
  // reader sees no end of file when a test closes its side.
  const int requests = open(argv[3], O_RDWR | O_NONBLOCK | O_CLOEXEC);
  const int answers = open(argv[4], O_RDWR | O_CLOEXEC);
  if (requests < 0 || answers < 0) {
    std::perror("tcmu-drive: the request FIFOs");
    return 1;
  }
  Drive drive(argv[2]);
  // Commands queued before the node was opened raise no event of their own.
  ServeRing(drive, uio, static_cast<std::uint8_t*>(map), size);
  std::printf("tcmu-drive: serving %s (%zu bytes mapped)\n", argv[1], size);
  // Output to a file or pipe is buffered, and without the flush the line could stay unseen while
  // the loop below waits.
  std::fflush(stdout);
  std::string pending;
  while (true) {
    pollfd fds[2] = {{uio, POLLIN, 0}, {requests, POLLIN, 0}};
    // An interrupted wait lands here, and `revents` would not be valid.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      std::uint32_t events = 0;
      // A UIO node is read in units of 4 bytes, and the read clears the event. The count itself
      // does not matter, since ServeRing empties the ring however many events were raised.
      if (read(uio, &events, sizeof events) < 0) continue;
      ServeRing(drive, uio, static_cast<std::uint8_t*>(map), size);
    }
    if (fds[1].revents & POLLIN) {
      char buffer[256];
      const ssize_t got = read(requests, buffer, sizeof buffer);
      if (got > 0) pending.append(buffer, static_cast<std::size_t>(got));
      // A read may bring part of a line or several lines. From "open\nsta" the first is answered,
      // and "sta" waits in `pending` for the rest.
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        const std::string answer = drive.Request(line) + "\n";
        std::printf("tcmu-drive: %s -> %s", line.c_str(), answer.c_str());
        std::fflush(stdout);
        // Answers go out in the order of the requests, one line for each, so a test can pair them
        // by counting.
        if (write(answers, answer.data(), answer.size()) < 0) std::perror("tcmu-drive: answer");
      }
    }
  }
}
