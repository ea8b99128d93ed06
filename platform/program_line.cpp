/*
 * Builds each line whole in memory before writing it to standard error; the formatted variant
 * measures, fills a string and hands it on.
 */
#include "platform/program_line.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {

void SayLine(std::string_view line) {
  std::string text;
  text.reserve(kProgramName.size() + 2 + line.size() + 1);
  text.append(kProgramName).append(": ").append(line).push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void SayFormatted(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the second pass needs its own copy.
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  SayLine(line);
}

}  // namespace platform
