#include "platform/cdaudio/disc_cdtext.h"

#include <cdio/cdtext.h>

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

}  // namespace

DiscText ReadCdText(CdIo_t* cdio, int first, int count) {
  DiscText result;
  // Read once and kept by libcdio with the handle; a drive is asked for it here.
  const cdtext_t* text = cdio_get_cdtext(cdio);
  if (!text) return result;
  result.disc = Fields(text, 0);
  for (int i = 0; i < count; ++i) result.tracks.push_back(Fields(text, first + i));
  while (!result.tracks.empty() && result.tracks.back().empty()) result.tracks.pop_back();
  return result;
}

}  // namespace cdaudio
