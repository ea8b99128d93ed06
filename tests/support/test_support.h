#pragma once
// Small helpers the tests share: a fresh temporary folder, an environment variable set for
// one test, the libraries the process has mapped.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt, unsets) a variable, restoring it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Ends the test's process (SIGALRM) should the calls in its scope hang, as an open of a FIFO
// with nobody at the other end would, so that such a fault fails the test instead of holding
// the run up to its timeout. It waits for nothing itself.
class HangGuard {
 public:
  HangGuard();
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

// Whether a library whose file name starts with `stem` is mapped into this process.
bool LibraryMapped(const std::string& stem);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);
std::vector<std::string> Lines(const std::string& text);

}  // namespace testing_support
