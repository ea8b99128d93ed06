#pragma once
// The program's lines on standard error: "tivral: ..." with the name written here alone, so
// that every part that tells the user something in a terminal says who is speaking the
// same way. Faults the desktop must show too go through fault_notice.h, which ends here.

#include <string_view>

namespace platform {

inline constexpr std::string_view kProgramName = "tivral";

// "tivral: LINE\n" as one write, so that lines said on two threads at once never mix.
void SayLine(std::string_view line);

// The same, from a printf format.
[[gnu::format(printf, 1, 2)]] void SayFormatted(const char* format, ...);

}  // namespace platform
