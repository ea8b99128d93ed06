#pragma once
// What the program and its lookup module agree on: the module, built with this program and
// loaded when a disc is first looked up, has one entry point by this name and of this type.
// The lookup it returns is the program's to delete.

#include "platform/musicbrainz/disc_lookup.h"

#define TIVRAL_LOOKUP_EXPORT __attribute__((visibility("default")))

namespace musicbrainz {

inline constexpr char kStartLookupName[] = "tivral_start_disc_lookup";
using StartLookupFunction = DiscLookup*(const LookupSettings& settings, NamesFound found);

}  // namespace musicbrainz

extern "C" TIVRAL_LOOKUP_EXPORT musicbrainz::DiscLookup* tivral_start_disc_lookup(
    const musicbrainz::LookupSettings& settings, musicbrainz::NamesFound found);
