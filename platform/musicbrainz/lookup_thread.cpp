// The lookup itself, in the module the program loads at its first lookup: Qt's network
// module and libdiscid come with it.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/musicbrainz/disc_id.h"
#include "platform/musicbrainz/lookup_module.h"
#include "platform/musicbrainz/release_choice.h"
#include "platform/program_line.h"

namespace musicbrainz {

namespace {

// MusicBrainz asks every client for one request a second at most.
constexpr qint64 kRequestGapMs = 1000;
// An answer slower than this is given up on: the player goes on without the names.
constexpr int kTransferTimeoutMs = 15000;
// A busy service is asked again after the time it names, at most this many times in all and
// never later than this.
constexpr int kMaxAttempts = 3;
constexpr qint64 kMaxRetryAfterMs = 60000;
constexpr int kHttpOk = 200;
constexpr int kHttpNotFound = 404;
constexpr int kHttpUnavailable = 503;
// What a disc the service does not know is kept as, so that it is not asked for again.
constexpr char kNoRelease[] = "{\"releases\":[]}\n";

void Say(const std::string& line) { platform::SayLine("MusicBrainz: " + line); }

class Worker final : public QObject {
 public:
  Worker(LookupSettings settings, NamesFound found) : settings_(std::move(settings)), found_(std::move(found)) {
    sinceStart_.start();
  }

  void Look(int request, const platform::DiscIdToc& toc) {
    Drop();
    const std::optional<DiscIds> ids = ComputeDiscIds(toc);
    if (!ids) return;
    request_ = request;
    discId_ = ids->musicBrainz;
    lengths_ = TrackLengths(toc.offsets);
    attempts_ = 0;
    if (!settings_.cacheFolder.empty()) {
      QFile cached(CacheFile());
      if (cached.open(QIODevice::ReadOnly)) {
        std::vector<Release> releases;
        std::string error;
        // A kept answer that no longer reads is asked for again.
        if (ReadDiscAnswer(cached.readAll(), discId_, releases, error)) return Take(releases, false);
      }
    }
    Schedule(0);
  }

  void Drop() {
    ++generation_;
    if (reply_) {
      lastAnswer_ = sinceStart_.elapsed();
      reply_->disconnect(this);
      reply_->abort();
      reply_->deleteLater();
      reply_ = nullptr;
    }
  }

 private:
  // Disc IDs are made of letters, digits and "._-": a name of its own in the folder.
  QString CacheFile() const {
    return QString::fromStdString(settings_.cacheFolder) + QStringLiteral("/") + QString::fromStdString(discId_) +
           QStringLiteral(".json");
  }

  QUrl Address() const {
    QString base = QString::fromStdString(settings_.server);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + QStringLiteral("/ws/2/discid/") + QString::fromStdString(discId_) +
                QStringLiteral("?inc=recordings+artists+artist-credits&cdstubs=no&fmt=json"));
  }

  // Sends no sooner than `delayMs` from now, and a request gap after the last answer: the
  // last request reached the service before its answer came, so the service sees them a
  // gap apart however long either took on the way.
  void Schedule(qint64 delayMs) {
    const qint64 now = sinceStart_.elapsed();
    qint64 at = now + delayMs;
    if (asked_) at = std::max(at, lastAnswer_ + kRequestGapMs);
    const int generation = generation_;
    // A coarse timer may fire a little early.
    QTimer::singleShot(static_cast<int>(at - now), Qt::PreciseTimer, this, [this, generation] {
      if (generation == generation_) Send();
    });
  }

  void Send() {
    if (!network_) network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(Address());
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(settings_.userAgent));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(kTransferTimeoutMs);
    asked_ = true;
    ++attempts_;
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::finished, this, [this] { Answered(); });
  }

  void Answered() {
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    lastAnswer_ = sinceStart_.elapsed();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::string where = "disc ID " + discId_ + ": ";
    const std::string notShown = "; the disc's names are not shown";
    if (status == kHttpUnavailable) {
      bool number = false;
      const qint64 seconds = reply->rawHeader("Retry-After").trimmed().toLongLong(&number);
      const qint64 wait = number && seconds >= 0 ? std::min(seconds * 1000, kMaxRetryAfterMs) : kRequestGapMs;
      if (attempts_ < kMaxAttempts) return Schedule(wait);
      return Say(where + settings_.server + " stays busy (503)" + notShown);
    }
    if (status == kHttpNotFound) {
      Keep(kNoRelease);
      return Say(where + "MusicBrainz knows no release of this disc");
    }
    if (reply->error() != QNetworkReply::NoError || status != kHttpOk) {
      // Offline, the same line would come for every disc: once is enough.
      if (std::exchange(saidUnreachable_, true)) return;
      // A reply is only ever cancelled by its transfer timeout: a dropped one is no longer heard.
      const std::string why = reply->error() == QNetworkReply::OperationCanceledError
                                  ? "no answer within " + std::to_string(kTransferTimeoutMs / 1000) + " s"
                                  : reply->errorString().toStdString();
      return Say(where + "cannot ask " + settings_.server + " (" + why + ")" + notShown);
    }
    const QByteArray body = reply->readAll();
    std::vector<Release> releases;
    std::string error;
    if (!ReadDiscAnswer(body, discId_, releases, error)) return Say(where + error + notShown);
    Keep(body);
    if (releases.empty()) return Say(where + "MusicBrainz knows no release of this disc");
    Take(releases, true);
  }

  void Take(const std::vector<Release>& releases, bool fresh) {
    const int chosen = ChooseRelease(releases, lengths_);
    if (chosen < 0) return;
    const DiscNames& names = releases[static_cast<std::size_t>(chosen)].names;
    if (fresh && releases.size() > 1) {
      Say("disc ID " + discId_ + ": " + std::to_string(releases.size()) + " releases share it; took \"" + names.album +
          "\" by " + names.albumArtist + " (release " + names.releaseId + "), whose tracks match the disc's best");
    }
    found_(request_, names);
  }

  // Written whole or not at all; a cache that cannot be written costs a request next time.
  void Keep(const QByteArray& body) {
    if (settings_.cacheFolder.empty() || !QDir().mkpath(QString::fromStdString(settings_.cacheFolder))) return;
    QSaveFile file(CacheFile());
    if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size()) file.commit();
  }

  LookupSettings settings_;
  NamesFound found_;
  QNetworkAccessManager* network_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  QElapsedTimer sinceStart_;
  bool asked_ = false;
  bool saidUnreachable_ = false;
  qint64 lastAnswer_ = 0;
  int generation_ = 0;
  int request_ = 0;
  int attempts_ = 0;
  std::string discId_;
  std::vector<int> lengths_;
};

class ThreadedLookup final : public DiscLookup {
 public:
  ThreadedLookup(const LookupSettings& settings, NamesFound found) {
    thread_.setObjectName(QStringLiteral("musicbrainz"));
    worker_ = new Worker(settings, std::move(found));
    worker_->moveToThread(&thread_);
    thread_.start();
  }

  ~ThreadedLookup() override {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { delete worker; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }

  void Look(int request, const platform::DiscIdToc& toc) override {
    QMetaObject::invokeMethod(worker_, [worker = worker_, request, toc] { worker->Look(request, toc); });
  }

 private:
  QThread thread_;
  Worker* worker_ = nullptr;
};

}  // namespace

}  // namespace musicbrainz

extern "C" TIVRAL_LOOKUP_EXPORT musicbrainz::DiscLookup* tivral_start_disc_lookup(
    const musicbrainz::LookupSettings& settings, musicbrainz::NamesFound found) {
  return new musicbrainz::ThreadedLookup(settings, std::move(found));
}
