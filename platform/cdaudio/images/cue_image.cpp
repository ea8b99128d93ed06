#include "platform/cdaudio/images/cue_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/disc_text.h"
#include "platform/cdaudio/contract/file_check.h"
#include "platform/cdaudio/contract/loaded_library.h"
#include "platform/cdaudio/images/cue_sheet.h"
#include "platform/cdaudio/images/sheet_files.h"
#include "platform/user_file.h"

namespace cdaudio {
namespace {

namespace fs = std::filesystem;

// How much of a file is looked at to tell whether it is a cue sheet.
constexpr std::streamsize kSniffBytes = 64 * 1024;
// The files a sheet names are held open this many at a time: the one playing and the next.
constexpr std::size_t kOpenFiles = 2;
constexpr std::int64_t kBytesPerStereoSample = 4;

std::string Quoted(const std::string& name) { return platform::QuotedName(name); }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool Exists(const fs::path& path) {
  std::error_code failed;
  return fs::exists(path, failed);
}

// `name` beside the sheet as written, else with each part of it in whatever letter case the
// folder has it (sheets made on Windows, where case does not matter).
std::optional<fs::path> FindFile(const fs::path& folder, const fs::path& name) {
  const fs::path written = folder / name;
  if (Exists(written)) return written;
  fs::path at = name.is_absolute() ? name.root_path() : folder;
  for (const fs::path& part : name.relative_path()) {
    if (Exists(at / part)) {
      at /= part;
      continue;
    }
    std::error_code failed;
    std::optional<fs::path> match;
    for (fs::directory_iterator entry(at, failed), end; !failed && entry != end; entry.increment(failed)) {
      if (SameIgnoringCase(entry->path().filename().string(), part.string())) {
        match = entry->path();
        break;
      }
    }
    if (!match) return std::nullopt;
    at = *match;
  }
  return at;
}

CueAudioFile::Coding CodingOf(CueFile::Type type) {
  switch (type) {
    case CueFile::Type::Binary: return CueAudioFile::Coding::LittleEndian;
    case CueFile::Type::Motorola: return CueAudioFile::Coding::BigEndian;
    default: return CueAudioFile::Coding::Container;
  }
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Lays the sheet's files end to end and works out the disc from them.
struct CueImage::Builder {
  const fs::path sheetPath;
  const CueSheet& sheet;
  CueImage& image;
  std::string error;

  // Where a track's own part of the disc begins: its INDEX 00, else its INDEX 01.
  struct Place {
    int file = 0;
    Frames at = 0;
  };
  // A stretch of one file whose sectors belong to one track (and so have its size in a raw file).
  struct Segment {
    Frames start = 0;
    int track = 0;
    std::int64_t byte = 0;  // where it starts in a raw file
  };
  std::vector<Place> regions;
  std::vector<std::vector<Segment>> segments;                 // a file's, in order
  std::vector<Frames> frames;                                 // a file's length in sectors
  std::vector<Frames> offsets;                                // where a file starts with the files laid end to end
  platform::FaultKind kind = platform::FaultKind::Malformed;  // of the fault in `error`

  Place RegionOf(const CueTrack& track) const {
    return track.pregapFile >= 0 ? Place{track.pregapFile, track.pregapStart} : Place{track.file, track.start};
  }

  bool Resolve() {
    const fs::path folder = sheetPath.parent_path();
    for (const CueFile& file : sheet.files) {
      std::optional<fs::path> found = FindFile(folder, fs::path(file.name));
      // Sheets written on Windows name a file in a folder with '\'; a file of that very name
      // comes first.
      if (!found && file.name.find('\\') != std::string::npos) {
        std::string slashed = file.name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        found = FindFile(folder, fs::path(slashed));
      }
      // A sheet of one file that names it wrongly plays as libcdio played it: the file of the
      // sheet's own name, with the named file's extension or .bin.
      if (!found && sheet.files.size() == 1) {
        const fs::path stem = sheetPath.parent_path() / sheetPath.stem();
        const std::string extension = fs::path(file.name).extension().string();
        if (!extension.empty()) found = FindFile(folder, fs::path(stem.filename().string() + extension));
        if (!found) found = FindFile(folder, fs::path(stem.filename().string() + ".bin"));
      }
      if (!found) {
        error = "cannot find " + Quoted(file.name) + ", which the cue sheet names";
        kind = platform::FaultKind::NotFound;
        return false;
      }
      std::error_code failed;
      if (fs::equivalent(*found, sheetPath, failed)) {
        error = "the cue sheet names itself (" + Quoted(file.name) + ") as its audio";
        kind = platform::FaultKind::WrongKind;
        return false;
      }
      // Reading a pipe or a device would wait for it, or for ever.
      if (!fs::is_regular_file(*found, failed)) {
        error = Quoted(file.name) + " is not a file that holds a disc's audio";
        kind = platform::FaultKind::WrongKind;
        return false;
      }
      image.files_.push_back(std::make_unique<CueAudioFile>(found->string(), CodingOf(file.type)));
    }
    return true;
  }

  bool Inspect() {
    for (const auto& file : image.files_) {
      if (!file->Inspect(error)) {
        kind = platform::FaultKind::CannotOpen;
        return false;
      }
    }
    return true;
  }

  // Splits every file into the stretches of the tracks whose sectors it holds, and measures it.
  bool Measure() {
    const std::size_t count = sheet.files.size();
    for (const CueTrack& track : sheet.tracks) regions.push_back(RegionOf(track));
    segments.assign(count, {});
    frames.assign(count, 0);
    offsets.assign(count, 0);
    for (std::size_t f = 0; f < count; ++f) {
      // The file starts inside the track whose region began in an earlier file.
      int owner = 0;
      for (std::size_t t = 0; t < regions.size(); ++t) {
        if (regions[t].file < static_cast<int>(f)) owner = static_cast<int>(t);
      }
      std::vector<Segment>& parts = segments[f];
      parts.push_back({0, owner, 0});
      for (std::size_t t = 0; t < regions.size(); ++t) {
        if (regions[t].file != static_cast<int>(f)) continue;
        if (regions[t].at == 0) {
          parts.back().track = static_cast<int>(t);
        } else {
          parts.push_back({regions[t].at, static_cast<int>(t), 0});
        }
      }
      const CueAudioFile& file = *image.files_[f];
      if (file.coding() == CueAudioFile::Coding::Container) {
        for (const Segment& part : parts) {
          if (sheet.tracks[static_cast<std::size_t>(part.track)].type != TrackType::Audio) {
            error = "track " + std::to_string(part.track + 1) + " is a data track in an audio file, " +
                    Quoted(sheet.files[f].name);
            return false;
          }
        }
        frames[f] = (file.Size() + kSamplesPerSector - 1) / kSamplesPerSector;
      } else {
        // A raw file holds each track's sectors at that track's size: 2048 bytes for MODE1/2048.
        const std::int64_t bytes = file.Size();
        Frames length = 0;
        for (std::size_t k = 0; k < parts.size(); ++k) {
          const int size = sheet.tracks[static_cast<std::size_t>(parts[k].track)].sectorBytes;
          if (k > 0) {
            const int before = sheet.tracks[static_cast<std::size_t>(parts[k - 1].track)].sectorBytes;
            parts[k].byte = parts[k - 1].byte + (parts[k].start - parts[k - 1].start) * before;
          }
          if (parts[k].byte > bytes) break;
          length = parts[k].start + (bytes - parts[k].byte + size - 1) / size;
        }
        frames[f] = length;
      }
      if (f > 0) offsets[f] = offsets[f - 1] + frames[f - 1];
    }
    return true;
  }

  Frames Global(int file, Frames at) const { return offsets[static_cast<std::size_t>(file)] + at; }

  // The track in which `file` ends, for a file that ends before the sheet says it does.
  int TrackCutShort(int file) const {
    int cut = -1;
    int first = -1;
    for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
      const Place region = regions[t];
      const bool before =
          region.file < file || (region.file == file && region.at < frames[static_cast<std::size_t>(file)]);
      if (before) cut = static_cast<int>(t);
      if (first < 0 && (region.file == file || sheet.tracks[t].file == file)) first = static_cast<int>(t);
    }
    return std::max(cut, first);
  }

  bool EndsEarly(int file) {
    const int track = TrackCutShort(file);
    error = "track " + std::to_string(track + 1) +
            " ends early: " + Quoted(sheet.files[static_cast<std::size_t>(file)].name) + " holds only " +
            AddressText(frames[static_cast<std::size_t>(file)]);
    return false;
  }

  bool Check() {
    for (std::size_t f = 0; f < image.files_.size(); ++f) {
      if (image.files_[f]->HoldsLessThanItsHeaderSays()) return EndsEarly(static_cast<int>(f));
    }
    for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
      const CueTrack& track = sheet.tracks[t];
      if (regions[t].at > frames[static_cast<std::size_t>(regions[t].file)]) return EndsEarly(regions[t].file);
      if (track.start >= frames[static_cast<std::size_t>(track.file)]) return EndsEarly(track.file);
      if (t + 1 < sheet.tracks.size() &&
          Global(regions[t + 1].file, regions[t + 1].at) <= Global(track.file, track.start)) {
        error = "track " + std::to_string(t + 2) + " does not start after track " + std::to_string(t + 1);
        return false;
      }
    }
    return true;
  }

  // The disc: the files end to end, with the silences the sheet asks for put in.
  void Lay() {
    struct Silence {
      Frames at = 0;  // on the files laid end to end
      Frames length = 0;
    };
    std::vector<Silence> silences;
    const Frames total = offsets.back() + frames.back();
    Frames added = 0;
    DiscLayout& layout = image.layout_;
    for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
      const CueTrack& track = sheet.tracks[t];
      if (track.pregapSilence > 0) {
        silences.push_back({Global(regions[t].file, regions[t].at), track.pregapSilence});
        added += track.pregapSilence;
      }
      TrackInfo info;
      info.type = track.type;
      info.preEmphasis = track.preEmphasis;
      info.start = Global(track.file, track.start) + added;
      const Frames end = t + 1 < sheet.tracks.size() ? Global(regions[t + 1].file, regions[t + 1].at) : total;
      if (track.postgapSilence > 0) {
        silences.push_back({end, track.postgapSilence});
        added += track.postgapSilence;
      }
      info.length = end + added - info.start;
      layout.tracks.push_back(info);
    }
    layout.leadOut = total + added;
    layout.LengthsAsADriveReadsThem();

    Frames disc = 0;
    auto put = [&](Frames length, int file, std::int64_t from, bool audio) {
      image.pieces_.push_back({disc, length, file, from, audio});
      disc += length;
    };
    // A silence at the very place where a file stretch ends goes before the next stretch.
    std::size_t next = 0;
    for (std::size_t f = 0; f < segments.size(); ++f) {
      const std::vector<Segment>& parts = segments[f];
      const bool raw = image.files_[f]->coding() != CueAudioFile::Coding::Container;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        const Segment& part = parts[k];
        const CueTrack& track = sheet.tracks[static_cast<std::size_t>(part.track)];
        Frames at = offsets[f] + part.start;
        const Frames end = offsets[f] + (k + 1 < parts.size() ? parts[k + 1].start : frames[f]);
        auto stretch = [&](Frames to) {
          if (to <= at) return;
          const Frames local = at - offsets[f];
          const std::int64_t byte = part.byte + (local - part.start) * track.sectorBytes;
          put(to - at, static_cast<int>(f), raw ? byte / kBytesPerStereoSample : local * kSamplesPerSector,
              track.type == TrackType::Audio);
          at = to;
        };
        while (next < silences.size() && silences[next].at < end) {
          stretch(std::max(at, silences[next].at));
          put(silences[next++].length, -1, 0, true);
        }
        stretch(end);
      }
    }
    while (next < silences.size()) put(silences[next++].length, -1, 0, true);
  }

  void Text() {
    image.text_.disc = sheet.text;
    image.text_.catalogue = sheet.catalogue;
    for (const CueTrack& track : sheet.tracks) {
      image.text_.tracks.push_back(track.text);
      image.text_.isrcs.push_back(track.isrc);
    }
    TrimIsrcs(image.text_);
  }
};

platform::Expected<std::unique_ptr<CueImage>> CueImage::Open(const std::string& path) {
  using platform::Failure;
  using platform::FaultKind;
  if (platform::Expected<void> loaded = LoadLibcue(); !loaded) return loaded.Error();
  std::string error;
  const platform::Expected<std::string> text = ReadSheetFile(path, "cue sheet", kMaxCueSheetBytes);
  if (!text) return text.Error();
  CueSheet sheet;
  if (!ParseCueSheet(*text, sheet, error)) return Failure(FaultKind::Malformed, "malformed cue sheet: " + error);
  std::unique_ptr<CueImage> image(new CueImage);
  Builder builder{fs::path(path), sheet, *image, {}, {}, {}, {}, {}};
  if (!builder.Resolve() || !builder.Inspect() || !builder.Measure() || !builder.Check()) {
    return Failure(builder.kind, builder.error);
  }
  builder.Lay();
  builder.Text();
  if (const std::string problem = image->layout_.Problem(); !problem.empty()) {
    return Failure(FaultKind::Malformed, "malformed cue sheet: " + problem);
  }
  return image;
}

CueAudioFile* CueImage::Opened(int file) {
  const auto seen = std::find(recent_.begin(), recent_.end(), file);
  if (seen != recent_.end()) recent_.erase(seen);
  recent_.insert(recent_.begin(), file);
  if (recent_.size() > kOpenFiles) {
    files_[static_cast<std::size_t>(recent_.back())]->Close();
    recent_.pop_back();
  }
  return files_[static_cast<std::size_t>(file)].get();
}

bool CueImage::ReadAudio(Frames address, int count, std::uint8_t* out) {
  const Frames last = address + count;
  bool whole = address >= 0 && last <= layout_.leadOut;
  // Sectors before `at` are filled. What no audio file holds plays as silence; only that is
  // cleared, as the rest is read over.
  Frames at = address;
  const auto silence = [&](Frames to) {
    if (to <= at) return;
    std::memset(out + (at - address) * kSectorBytes, 0, static_cast<std::size_t>(to - at) * kSectorBytes);
    at = to;
  };
  silence(std::clamp<Frames>(0, address, last));
  const Frames end = std::min<Frames>(last, layout_.leadOut);
  auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                                [](Frames place, const Piece& p) { return place < p.start; });
  if (piece != pieces_.begin()) --piece;
  for (; at < end && piece != pieces_.end(); ++piece) {
    const Frames stop = std::min(end, piece->start + piece->length);
    if (stop <= at) continue;
    silence(std::min(stop, piece->start));
    if (piece->file < 0 || !piece->audio) {
      if (piece->file >= 0) whole = false;
      silence(stop);
      continue;
    }
    std::uint8_t* into = out + (at - address) * kSectorBytes;
    const std::int64_t samples = (stop - at) * kSamplesPerSector;
    CueAudioFile& file = *Opened(piece->file);
    const std::int64_t from = piece->from + (at - piece->start) * kSamplesPerSector;
    const std::int64_t read = std::max<std::int64_t>(file.Read(from, samples, into), 0);
    if (read < samples) {
      std::memset(into + read * kBytesPerStereoSample, 0,
                  static_cast<std::size_t>(samples - read) * kBytesPerStereoSample);
      // A file that ends inside its last sector has the rest padded with silence, as a
      // burner pads it: that is no failed read.
      if (from + read < file.Samples()) whole = false;
    }
    at = stop;
  }
  silence(last);
  return whole;
}

bool CueImage::Text(DiscText& text) const {
  text = text_;
  return true;
}

platform::Expected<std::unique_ptr<SectorSource>> OpenCueImage(const std::string& path) { return CueImage::Open(path); }

bool IsCueSheet(const std::string& path) {
  const bool named = Lowered(fs::path(path).extension().string()) == ".cue";
  std::error_code failed;
  if (!fs::is_regular_file(path, failed)) return named;
  std::string head;
  ReadFileStart(path, static_cast<std::size_t>(kSniffBytes), head);
  return named || LooksLikeCueSheet(head);
}

}  // namespace cdaudio
