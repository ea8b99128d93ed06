#pragma once
// A disc image's kind by its name, and the files of sectors its sheet names, for the stamp
// that tells whether an image changed and for the faults that name a file.

#include <cstddef>
#include <string>
#include <vector>

namespace cdaudio {

enum class Sheet { Cue, Toc, Nrg, Unknown };

Sheet SheetOf(const std::string& path);

// The longest sheet of each kind that is read: no real one comes near it, so a file past it
// is no sheet. A TOC file may hold CD-TEXT in several languages, a cue sheet only a few KiB.
inline constexpr std::size_t kMaxCueSheetBytes = 256 * 1024;
inline constexpr std::size_t kMaxTocFileBytes = 1024 * 1024;

// A file of sectors that a cue sheet or TOC names, as the user wrote it and where it is.
struct SheetFile {
  int line = 0;
  std::string name;
  std::string path;
};

// The files a sheet names (cue: FILE; TOC: FILE, AUDIOFILE, DATAFILE), each taken from the
// sheet's own folder, as the user means it. A name is quoted (in a cue sheet with ' too), or
// one word.
std::vector<SheetFile> SheetFiles(const std::string& sheet, Sheet type);

}  // namespace cdaudio
