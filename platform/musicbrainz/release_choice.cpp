/*
 * Turns the JSON answer to a disc ID into releases and picks the one that fits the disc.
 * ReadDiscAnswer builds each Release through ReadRelease, and ChooseRelease weighs the lengths
 * found there against the disc's own, which TrackLengths works out from sector offsets. Both sides
 * must be in milliseconds, and a service length of 0 means unknown. No state is kept between
 * calls, and a field missing inside a release yields empty text or an empty list, not a failure.
 */
#include "platform/musicbrainz/release_choice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cstdlib>
#include <limits>

namespace musicbrainz {

namespace {

// A track whose length differs by no more than this still matches: the service rounds, and
// pressings differ by a few frames.
constexpr int kLengthToleranceMs = 3000;
constexpr int kMillisPerSecond = 1000;
constexpr int kSectorsPerSecond = 75;

// A value that is missing or not a string gives empty text, which the fallbacks below rely on.
std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

// "A feat. B": the names as credited, with the phrases that join them.
std::string Credit(const QJsonArray& credit) {
  std::string text;
  for (const QJsonValue part : credit) {
    const QJsonObject o = part.toObject();
    text += Text(o.value(QStringLiteral("name")));
    text += Text(o.value(QStringLiteral("joinphrase")));
  }
  return text;
}

// Entries without an ID are skipped, so the result can be shorter than the credit and must not be
// paired with its names by index.
std::vector<std::string> CreditIds(const QJsonArray& credit) {
  std::vector<std::string> ids;
  for (const QJsonValue part : credit) {
    const std::string id = Text(part.toObject().value(QStringLiteral("artist")).toObject().value(QStringLiteral("id")));
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

bool HoldsDisc(const QJsonObject& medium, const QString& discId) {
  for (const QJsonValue disc : medium.value(QStringLiteral("discs")).toArray()) {
    if (disc.toObject().value(QStringLiteral("id")).toString() == discId) return true;
  }
  return false;
}

Release ReadRelease(const QJsonObject& release, const QString& discId) {
  Release r;
  r.names.discId = discId.toStdString();
  r.names.releaseId = Text(release.value(QStringLiteral("id")));
  r.names.album = Text(release.value(QStringLiteral("title")));
  const QJsonArray credit = release.value(QStringLiteral("artist-credit")).toArray();
  r.names.albumArtist = Credit(credit);
  r.names.albumArtistIds = CreditIds(credit);
  // The medium that holds this disc; on a release of several, the others are other discs.
  const QJsonArray media = release.value(QStringLiteral("media")).toArray();
  // The first medium stands in when none lists the disc ID; with no media at all, the release
  // keeps its names but has no tracks.
  QJsonObject medium = media.isEmpty() ? QJsonObject{} : media.first().toObject();
  for (const QJsonValue m : media) {
    if (HoldsDisc(m.toObject(), discId)) {
      medium = m.toObject();
      break;
    }
  }
  for (const QJsonValue t : medium.value(QStringLiteral("tracks")).toArray()) {
    const QJsonObject track = t.toObject();
    const QJsonObject recording = track.value(QStringLiteral("recording")).toObject();
    NamedTrack named;
    named.title = Text(track.value(QStringLiteral("title")));
    if (named.title.empty()) named.title = Text(recording.value(QStringLiteral("title")));
    named.recordingId = Text(recording.value(QStringLiteral("id")));
    QJsonArray trackCredit = track.value(QStringLiteral("artist-credit")).toArray();
    // The nearest credit wins: the track's, then its recording's, then the whole release's.
    if (trackCredit.isEmpty()) trackCredit = recording.value(QStringLiteral("artist-credit")).toArray();
    if (trackCredit.isEmpty()) trackCredit = credit;
    named.artist = Credit(trackCredit);
    named.artistIds = CreditIds(trackCredit);
    r.names.tracks.push_back(std::move(named));
    QJsonValue length = track.value(QStringLiteral("length"));
    if (!length.isDouble()) length = recording.value(QStringLiteral("length"));
    // Pushed for every track, even when unknown, so that lengths and names.tracks keep the same
    // indexes.
    r.lengths.push_back(length.isDouble() ? length.toInt() : 0);
  }
  return r;
}

}  // namespace

bool ReadDiscAnswer(const QByteArray& body, const std::string& discId, std::vector<Release>& releases,
                    std::string& error) {
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
  if (parse.error != QJsonParseError::NoError) {
    error = "the answer is not JSON (" + parse.errorString().toStdString() + " at byte " +
            std::to_string(parse.offset) + ")";
    return false;
  }
  const QJsonValue list = document.object().value(QStringLiteral("releases"));
  if (!document.isObject() || !list.isArray()) {
    error = "the answer names no releases";
    return false;
  }
  // Cleared only once the answer is accepted, so a failed read leaves the caller's list alone. An
  // empty list is still a success: the disc is simply unknown.
  releases.clear();
  const QString id = QString::fromStdString(discId);
  for (const QJsonValue release : list.toArray()) {
    if (release.isObject()) releases.push_back(ReadRelease(release.toObject(), id));
  }
  return true;
}

int ChooseRelease(const std::vector<Release>& releases, const std::vector<int>& lengths) {
  // Best first: the track count matches, then every length does, then the least difference
  // in all; among equals the service's own order holds.
  int best = -1;
  bool bestCount = false;
  bool bestLengths = false;
  long long bestDifference = std::numeric_limits<long long>::max();
  for (std::size_t i = 0; i < releases.size(); ++i) {
    const std::vector<int>& theirs = releases[i].lengths;
    const bool count = theirs.size() == lengths.size();
    bool all = count;
    long long difference = 0;
    for (std::size_t t = 0; t < lengths.size(); ++t) {
      // A missing or unknown length costs 3001, just past the tolerance, so it rules out a full
      // match. Disc lengths 200000 and 180000 against 201000 and 0 give 1000 + 3001 = 4001. Tracks
      // beyond the disc's last add nothing here; only the count shows them.
      const int d = t < theirs.size() && theirs[t] > 0 ? std::abs(theirs[t] - lengths[t]) : kLengthToleranceMs + 1;
      all = all && d <= kLengthToleranceMs;
      difference += d;
    }
    // The strict comparison keeps the earlier release on a tie. A matching count with a difference
    // of 9000 still beats a wrong count with 0.
    const bool better =
        best < 0 || (count && !bestCount) ||
        (count == bestCount && ((all && !bestLengths) || (all == bestLengths && difference < bestDifference)));
    if (better) {
      best = static_cast<int>(i);
      bestCount = count;
      bestLengths = all;
      bestDifference = difference;
    }
  }
  return best;
}

// Entry 0 is where the last track ends, and entry n is where track n starts. Offsets 24150, 150,
// 15150 give 15000 and 9000 sectors, so 200000 and 120000 ms. Fewer than two entries give no
// lengths.
std::vector<int> TrackLengths(const std::vector<int>& offsets) {
  std::vector<int> lengths;
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    const int end = n + 1 < offsets.size() ? offsets[n + 1] : offsets[0];
    lengths.push_back(
        static_cast<int>(static_cast<long long>(end - offsets[n]) * kMillisPerSecond / kSectorsPerSecond));
  }
  return lengths;
}

}  // namespace musicbrainz
