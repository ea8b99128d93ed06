/*
 * Gives tests control over what surrounds the process: a folder of their own, environment
 * variables, mapped libraries, small files and a limit on hanging calls. The folder, the variables
 * and the limit are scoped objects that undo their work in the destructor, so they have to outlive
 * the code that relies on them. Variables and the alarm belong to the whole process, so
 * overlapping scopes must end in reverse order.
 */
#include "tests/support/test_support.h"

#include <link.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  const char* base = std::getenv("TIVRAL_TEST_TMP");
  // A variable that is set but empty counts as unset.
  std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(root);
  std::string pattern = (root / "tivral-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Copied at once, because setenv may invalidate the pointer getenv gave.
  if (const char* old = std::getenv(name)) saved_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

bool LibraryMapped(const std::string& stem) {
  struct Search {
    std::string stem;
    // The slash ties the stem to the start of a name in the path.
    bool found = false;
  } search{"/" + stem};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(s->stem) != std::string::npos) s->found = true;
        // A non-zero answer would end the walk.
        return 0;
      },
      &search);
  return search.found;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Far beyond what any call under a guard takes, even on a loaded machine under a sanitizer.
constexpr unsigned kHangSeconds = 60;

HangGuard::HangGuard() {
  // The default action for SIGALRM ends the process, whatever handler was set before.
  std::signal(SIGALRM, SIG_DFL);
  alarm(kHangSeconds);
}

// A process has one alarm, so the end of an inner guard also cancels an outer one.
HangGuard::~HangGuard() { alarm(0); }

}  // namespace testing_support
