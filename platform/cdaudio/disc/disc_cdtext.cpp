#include "platform/cdaudio/disc/disc_cdtext.h"

#include <cdio/cdtext.h>

#include <string_view>

namespace cdaudio {
namespace {

std::string Field(const cdtext_t* text, cdtext_field_t field, int track) {
  // libcdio hands the fields over as UTF-8.
  const char* value = cdtext_get_const(text, field, static_cast<track_t>(track));
  return value ? value : "";
}

TextFields Fields(const cdtext_t* text, int track) {
  TextFields fields;
  fields.title = Field(text, CDTEXT_FIELD_TITLE, track);
  fields.performer = Field(text, CDTEXT_FIELD_PERFORMER, track);
  fields.songwriter = Field(text, CDTEXT_FIELD_SONGWRITER, track);
  if (fields.songwriter.empty()) fields.songwriter = Field(text, CDTEXT_FIELD_COMPOSER, track);
  return fields;
}

// A code libcdio hands over, kept where it is `valid`: a drive's sub-channel may carry
// anything.
std::string Code(char* owned, bool (*valid)(std::string_view)) {
  std::string code = owned ? owned : "";
  cdio_free(owned);
  return valid(code) ? code : "";
}

}  // namespace

DiscText ReadCdText(CdIo_t* cdio, int first, int count) {
  DiscText result;
  // The catalogue number and ISRCs come from the sub-channel, or from an image's sheet.
  result.catalogue = Code(cdio_get_mcn(cdio), IsCatalogueNumber);
  // Read once and kept by libcdio with the handle; a drive is asked for it here.
  const cdtext_t* text = cdio_get_cdtext(cdio);
  if (text) result.disc = Fields(text, 0);
  for (int i = 0; i < count; ++i) {
    const auto number = static_cast<track_t>(first + i);
    if (text) result.tracks.push_back(Fields(text, number));
    const bool audio = cdio_get_track_format(cdio, number) == TRACK_FORMAT_AUDIO;
    result.isrcs.push_back(audio ? Code(cdio_get_track_isrc(cdio, number), IsIsrc) : "");
  }
  while (!result.tracks.empty() && result.tracks.back().empty()) result.tracks.pop_back();
  TrimIsrcs(result);
  return result;
}

}  // namespace cdaudio
