#pragma once
// The disc's names from MusicBrainz for the desktop's media controls and the tray's tip:
// looked up when a disc without CD-TEXT comes, on the lookup's own thread, and handed
// back on the thread that asked. The settings `MusicBrainz.Lookup` (1 on, the default; 0
// off) and `MusicBrainz.Server` (the service's base address) sit in the program's section.

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/disc_text.h"
#include "platform/musicbrainz/disc_lookup.h"
#include "platform/musicbrainz/disc_names.h"

namespace platform::qt {

inline constexpr char kLookupKey[] = "MusicBrainz.Lookup";
inline constexpr char kServerKey[] = "MusicBrainz.Server";

class DiscNamesWatch {
 public:
  // `changed` runs on `context`'s thread once names came for the disc in the drive.
  DiscNamesWatch(QObject* context, std::function<void()> changed);
  ~DiscNamesWatch();

  // The disc may be another: its names are dropped, and one without CD-TEXT is looked up.
  // Returns at once.
  void DiscMayHaveChanged(const cdaudio::DiscText& text);
  // Track `track`'s names as MPRIS metadata (xesam: title, album, artist, albumArtist and
  // the MusicBrainz IDs), over what `metadata` has: nothing until names came, and nothing
  // for a disc with CD-TEXT, which is never looked up.
  void AddTo(QVariantMap& metadata, int track) const;

 private:
  // Null with the lookup turned off or no usable server.
  musicbrainz::DiscLookup* Lookup();

  QObject* context_;
  std::function<void()> changed_;
  cdaudio::DiscIdToc toc_;
  musicbrainz::DiscNames names_;
  int request_ = 0;
  bool started_ = false;
  std::unique_ptr<musicbrainz::DiscLookup> lookup_;
};

}  // namespace platform::qt
