#pragma once
// The service's answer to a disc ID, read, and the one release among several that share the
// ID taken: the one whose medium has as many tracks as the disc, of the lengths it has.

#include <QByteArray>
#include <string>
#include <vector>

#include "platform/musicbrainz/disc_names.h"

namespace musicbrainz {

// A release as far as the disc is concerned: the medium that holds the disc, or its best
// guess.
struct Release {
  DiscNames names;
  // The lengths of the medium's tracks in milliseconds, 0 where the service knows none.
  std::vector<int> lengths;
};

// The releases of a /ws/2/discid answer in JSON. False, with `error` saying why, for a body
// that is no such answer.
bool ReadDiscAnswer(const QByteArray& body, const std::string& discId, std::vector<Release>& releases,
                    std::string& error);

// The index of the release to take, -1 when there is none. `lengths` are the disc's own.
int ChooseRelease(const std::vector<Release>& releases, const std::vector<int>& lengths);

// The disc's track lengths in milliseconds from its table of contents.
std::vector<int> TrackLengths(const std::vector<int>& offsets);

}  // namespace musicbrainz
