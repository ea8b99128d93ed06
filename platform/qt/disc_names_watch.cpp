#include "platform/qt/disc_names_watch.h"

#include <QMetaObject>
#include <utility>

#include "platform/framework/win_app.h"
#include "platform/program_line.h"

namespace platform::qt {

namespace {

// The program's own section of its settings, where its other keys are.
constexpr char kSection[] = "Tivral";
// What the service asks every client to say of itself: name, version and where to find it.
constexpr char kUserAgent[] = TIVRAL_DISPLAY_NAME "/" TIVRAL_VERSION " ( " TIVRAL_HOMEPAGE " )";

// Names only: a disc with codes and no names is still looked up.
bool HasText(const DiscText& text) {
  if (!text.disc.empty()) return true;
  for (const TextFields& track : text.tracks) {
    if (!track.empty()) return true;
  }
  return false;
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void AddText(QVariantMap& metadata, const char* key, const std::string& text) {
  if (!text.empty()) metadata.insert(QLatin1String(key), FromUtf8(text));
}

void AddList(QVariantMap& metadata, const char* key, const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) {
    if (!text.empty()) list.append(FromUtf8(text));
  }
  if (!list.isEmpty()) metadata.insert(QLatin1String(key), list);
}

}  // namespace

DiscNamesWatch::DiscNamesWatch(QObject* context, std::function<void()> changed)
    : context_(context), changed_(std::move(changed)) {}

DiscNamesWatch::~DiscNamesWatch() = default;

void DiscNamesWatch::DiscMayHaveChanged(const DiscText& text, DiscIdToc toc) {
  if (toc == toc_) return;
  toc_ = std::move(toc);
  names_ = {};
  ++request_;
  // CD-TEXT comes first: a disc that names itself is not looked up.
  if (toc_.empty() || HasText(text)) return;
  if (musicbrainz::DiscLookup* lookup = Lookup()) lookup->Look(request_, toc_);
}

void DiscNamesWatch::AddTo(QVariantMap& metadata, int track) const {
  if (names_.empty()) return;
  const musicbrainz::NamedTrack& named = names_.Track(track);
  AddText(metadata, "xesam:title", named.title);
  AddText(metadata, "xesam:album", names_.album);
  // A track without a credit of its own is the release's.
  AddList(metadata, "xesam:artist", {named.artist.empty() ? names_.albumArtist : named.artist});
  AddList(metadata, "xesam:albumArtist", {names_.albumArtist});
  AddText(metadata, "xesam:musicBrainzTrackID", named.recordingId);
  AddText(metadata, "xesam:musicBrainzAlbumID", names_.releaseId);
  AddList(metadata, "xesam:musicBrainzArtistID", named.artistIds.empty() ? names_.albumArtistIds : named.artistIds);
}

musicbrainz::DiscLookup* DiscNamesWatch::Lookup() {
  if (std::exchange(started_, true)) return lookup_.get();
  CWinApp* app = AfxGetApp();
  if (!app || app->GetProfileInt(kSection, kLookupKey, 1) == 0) return nullptr;
  musicbrainz::LookupSettings settings;
  settings.server = app->GetProfileString(kSection, kServerKey, musicbrainz::kDefaultServer);
  if (!musicbrainz::UsableServer(settings.server)) {
    platform::SayFormatted("MusicBrainz: %s=%s is no http or https address; discs are not looked up", kServerKey,
                           settings.server.c_str());
    return nullptr;
  }
  settings.cacheFolder = musicbrainz::DefaultCacheFolder();
  settings.userAgent = kUserAgent;
  std::string error;
  lookup_ = musicbrainz::StartDiscLookup(
      musicbrainz::DefaultLookupModule(), settings,
      [this](int request, const musicbrainz::DiscNames& names) {
        // On the lookup's thread: the names go to the watch's own, where a newer disc may
        // have come meanwhile.
        QMetaObject::invokeMethod(
            context_,
            [this, request, names] {
              if (request != request_) return;
              names_ = names;
              changed_();
            },
            Qt::QueuedConnection);
      },
      error);
  if (!lookup_) std::fprintf(stderr, "tivral: MusicBrainz: %s\n", error.c_str());
  return lookup_.get();
}

}  // namespace platform::qt
