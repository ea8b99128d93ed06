#pragma once
// A disc image's kind by its name, and the files of sectors its sheet names, for the stamp
// that tells whether an image changed and for the faults that name a file.

#include <string>
#include <vector>

namespace cdaudio {

enum class Sheet { Cue, Toc, Nrg, Unknown };

Sheet SheetOf(const std::string& path);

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
