#pragma once
// The lookup of a disc's names by its disc ID on MusicBrainz's web service, on a thread of
// its own, so that neither the strip nor a command ever waits for the network. One request
// a second at most, a disc asked for once: every answer is kept in the cache folder.

#include <functional>
#include <memory>
#include <string>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/musicbrainz/disc_names.h"

namespace musicbrainz {

inline constexpr char kDefaultServer[] = "https://musicbrainz.org";

struct LookupSettings {
  // The service's base address, such as https://musicbrainz.org (a mirror's may be http).
  std::string server = kDefaultServer;
  // Where answers are kept; none are kept with an empty one.
  std::string cacheFolder;
  // Names the program, its version and its home, as the service asks of every client.
  std::string userAgent;
};

// Called on the lookup's thread with the names found for request `request`; never for a
// disc the service does not know, or an answer that did not come.
using NamesFound = std::function<void(int request, const DiscNames& names)>;

class DiscLookup {
 public:
  virtual ~DiscLookup() = default;
  // Returns at once. A request still waiting for an earlier disc is dropped.
  virtual void Look(int request, const cdaudio::DiscIdToc& toc) = 0;
};

// Each fault of a lookup is said in one line on standard error; the player goes on without
// the names.
std::unique_ptr<DiscLookup> StartDiscLookup(const LookupSettings& settings, NamesFound found);

// $XDG_CACHE_HOME/tivral, or ~/.cache/tivral; empty without a home.
std::string DefaultCacheFolder();

// A base address the lookup can use: http or https with a host, no query, user or
// fragment. Anything else would send the disc ID somewhere nobody chose.
bool UsableServer(const std::string& server);

}  // namespace musicbrainz
