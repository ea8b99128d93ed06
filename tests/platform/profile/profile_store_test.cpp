/*
 * Checks a store of settings kept in an INI-style file: how lines are parsed, which bytes a write
 * may change, where a bare file name resolves, and what is left on disc when a save fails, is
 * killed or races with others. The fixture's tests mostly write raw bytes, call the store, then
 * compare the whole file and often the directory listing, so a stray temporary shows as well as a
 * wrong value. Limits, exits and kills happen in forked children, which report through exit status
 * or a pipe, since a failure recorded by gtest in a child would not reach the parent.
 */
#include "platform/profile/profile_store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A file that cannot be opened reads as an empty string, so the trouble shows up as a mismatch in
// the caller's comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is closed on return, so a read or a fork that follows sees the whole text.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Sorted, because a directory iterator promises no order. Names that begin with a dot are
// included, which is how leftover temporaries are noticed.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask drops the file type, so a regular file's 0100640 comes back as 0640 and a directory can
// be compared with plain 0700.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets (or, with nullptr, unsets) an environment variable for one test.
class ScopedEnv {
 public:
  // The old value is copied before the variable changes, as the pointer from getenv need not stay
  // valid after setenv. The name is kept only as a pointer, so it must outlive this object; the
  // tests pass literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the end of some other scope.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  // Holds nothing if the variable was unset, which is kept apart from set but empty so that the
  // destructor can restore either.
  std::optional<std::string> old_;
};

// Runs `body` in a child process and returns its exit status (-1 if it did not exit).
template <typename Body>
int InChild(Body body) {
  // The child leaves by _exit, which skips exit handlers and the flushing of stdio buffers copied
  // from the parent; gtest's pending output would otherwise be printed twice. Only the low eight
  // bits of the body's result survive.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  // The fork is tested first because waitpid with -1 would wait for any child at all.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs each of `bodies` in a process of its own, all released at once, and expects each to
// exit with status 0.
void RunTogether(const std::vector<std::function<int()>>& bodies) {
  // The pipe is a starting gate: a child's read returns only when no process holds the write end
  // any more. The parent closes its copy after the last fork, and a child must close the copy it
  // inherited, or its own read would never end.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (const auto& body : bodies) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      // End of file once the parent closes its end.
      ::_exit(::read(gate[0], &byte, 1) == 0 ? body() : 3);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // Waiting in the order of forking is enough, as a child that ends early keeps its status until
  // it is collected.
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " status " << status;
  }
}

// The order of the members matters: they are initialised as declared, and dir_ and file_ are both
// built from the member before them. Nothing here creates file_; a test that needs it writes it.
class profileStore : public ::testing::Test {
 protected:
  testing_support::TempDir temp_;
  const fs::path dir_ = temp_.path();
  const fs::path file_ = dir_ / "cdplayer.ini";
};

// Even the parent directory is missing, so a read that created it on the way would show in the
// listing. The defaults 1 and 65280 tell a returned default from a plain zero.
TEST_F(profileStore, FirstRunReadsDefaultsAndCreatesNothing) {
  const fs::path file = dir_ / "not-yet" / "cdplayer.ini";
  EXPECT_EQ(GetProfileInt(file, "Tivral", "Window.Left", 0), 0);
  EXPECT_EQ(GetProfileInt(file, "Tivral", "Window.Top", 0), 0);
  EXPECT_EQ(GetProfileInt(file, "Tivral", "AlwaysOnTop", 1), 1);
  EXPECT_EQ(GetProfileInt(file, "Tivral", "Text.Color", 65280), 65280);
  EXPECT_EQ(GetProfileInt(file, "Tivral", "Background.Color", 0), 0);
  EXPECT_TRUE(Listing(dir_).empty());
}

// New keys are appended to their section, so the file lists them in the order they were first
// written. Values are stored in decimal whatever the caller's notation: 0xFFFFFF becomes 16777215.
TEST_F(profileStore, SettingsRoundTripInStartUpOrder) {
  EXPECT_TRUE(WriteProfileInt(file_, "Tivral", "Window.Left", -5));
  EXPECT_TRUE(WriteProfileInt(file_, "Tivral", "Window.Top", -1200));
  EXPECT_TRUE(WriteProfileInt(file_, "Tivral", "AlwaysOnTop", 0));
  EXPECT_TRUE(WriteProfileInt(file_, "Tivral", "Text.Color", 65280));
  EXPECT_TRUE(WriteProfileInt(file_, "Tivral", "Background.Color", 0xFFFFFF));

  EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Left", 0), -5);
  EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Top", 0), -1200);
  EXPECT_EQ(GetProfileInt(file_, "Tivral", "AlwaysOnTop", 1), 0);
  EXPECT_EQ(GetProfileInt(file_, "Tivral", "Text.Color", 0), 65280);
  EXPECT_EQ(GetProfileInt(file_, "Tivral", "Background.Color", 0), 0xFFFFFF);
  EXPECT_EQ(ReadFile(file_),
            "[Tivral]\n"
            "Window.Left=-5\n"
            "Window.Top=-1200\n"
            "AlwaysOnTop=0\n"
            "Text.Color=65280\n"
            "Background.Color=16777215\n");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"cdplayer.ini"});
}

// Blanks around the value are dropped in reading but stay in the file when another key is written.
// The added line ends in CRLF like the lines before it. A missing key and a missing file both give
// the caller's default.
TEST_F(profileStore, ATextIsReadAsWrittenAndSurvivesAnIntegerWrite) {
  const std::string text = "; mirror\r\n[Tivral]\r\nMusicBrainz.Server =  http://127.0.0.1:5000/mb  \r\n";
  WriteFile(file_, text);
  EXPECT_EQ(GetProfileString(file_, "tivral", "musicbrainz.server", "x"), "http://127.0.0.1:5000/mb");
  EXPECT_EQ(GetProfileString(file_, "Tivral", "MusicBrainz.Lookup", "1"), "1");
  EXPECT_EQ(GetProfileString(dir_ / "none.ini", "Tivral", "MusicBrainz.Server", "x"), "x");
  ASSERT_TRUE(WriteProfileInt(file_, "Tivral", "Window.Left", 3));
  EXPECT_EQ(ReadFile(file_), text + "Window.Left=3\r\n");
}

// The lengths go up and down, from one character for 0 to eleven for INT_MIN and back to two for
// -5, so leftovers of a longer old value would show. The default 99 is not in the list, so a
// failed lookup cannot pass for a success.
TEST_F(profileStore, OverwritingKeepsOneDecimalLine) {
  for (const int value : {7, -1, 0, INT_MIN, INT_MAX, -5}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(WriteProfileInt(file_, "Tivral", "Window.Left", value));
    EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Left", 99), value);
    EXPECT_EQ(ReadFile(file_), "[Tivral]\nWindow.Left=" + std::to_string(value) + "\n");
  }
}

// Reading takes an optional sign and the digits right after it, then stops: "0x1F" gives 0 and
// "42abc" gives 42. Numbers out of range are clamped to the nearest int. A key that is present but
// has no digits gives 0, not the default, which is why the default passed is 123.
TEST_F(profileStore, ValuesReadBySignAndLeadingDigits) {
  struct Case {
    std::string value;
    int expected;
  };
  const Case cases[] = {
      {"42abc", 42},
      {"-17", -17},
      {"+8", 8},
      {"-000012", -12},
      {"  7  ", 7},
      {"7 ; not a comment", 7},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"0x1F", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999999", INT_MAX},
      {"-99999999999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.value + "\"");
    WriteFile(file_, "[Tivral]\nWindow.Left=" + c.value + "\n");
    EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Left", 123), c.expected);
  }
}

// The search ends with the first section of the right name: a key found only in a later duplicate
// counts as missing. The byte-order mark is skipped at the start of the file alone; further on it
// makes the line something other than a section header.
TEST_F(profileStore, LookupFindsFirstMatchingSectionAndKey) {
  // No case has this value in its text, so getting it back proves that the lookup found nothing.
  constexpr int kDefault = -77;
  struct Case {
    const char* what;
    std::string text;
    int expected;
  };
  const Case cases[] = {
      {"names ignore case", "[TIVRAL]\nWINDOW.LEFT=3\n", 3},
      {"blanks around names, '=' and value", " \t[ tivral ]\t \n \twindow.left \t= \t4 \t\n", 4},
      {"CRLF", "[Tivral]\r\nWindow.Left=5\r\n", 5},
      {"no final line break", "[Tivral]\nWindow.Left=6", 6},
      {"first key wins", "[Tivral]\nWindow.Left=7\nwindow.left=70\n", 7},
      {"other sections skipped", "[Other]\nWindow.Left=1\n[Tivral]\nWindow.Left=8\n", 8},
      {"comments skipped", "[Tivral]\n;Window.Left=1\n  # Window.Left=2\nWindow.Left=9\n", 9},
      {"longer key is another key", "[Tivral]\nWindow.Lefty=1\nWindow.Left=10\n", 10},
      {"bad bytes elsewhere", "\0\xff\xfe[\x80\n[Tivral]\n\0=\0\nWindow.Left=11\n"s, 11},
      {"empty file", "", kDefault},
      {"section missing", "[Other]\nWindow.Left=5\n", kDefault},
      {"key missing", "[Tivral]\nWindow.Top=5\n", kDefault},
      {"key outside any section", "Window.Left=5\n[Tivral]\n", kDefault},
      {"key in the next section", "[Tivral]\n[Other]\nWindow.Left=5\n", kDefault},
      {"key line without '='", "[Tivral]\nWindow.Left\n", kDefault},
      {"only in a later duplicate section", "[Tivral]\nA=1\n[tivral]\nWindow.Left=5\n", kDefault},
      {"UTF-8 byte-order mark before the section", "\xEF\xBB\xBF[Tivral]\r\nWindow.Left=12\r\n", 12},
      {"byte-order mark only at the very start", "[Other]\n\xEF\xBB\xBF[Tivral]\nWindow.Left=5\n", kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, c.text);
    EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Left", kDefault), c.expected);
  }
}

// An added key goes after the last non-blank line of its section, and its line ending follows the
// file's. An unterminated last line is ended first: "x=1" plus y=2 becomes "x=1\ny=2\n". With
// duplicate sections the key goes into the first, even if a later one already has it, because that
// is the one a lookup reads.
TEST_F(profileStore, WritingOneKeyKeepsEverythingElse) {
  const std::string kMixed =
      "; Tivral settings\n"
      "\n"
      "[Other]\n"
      "Window.Left=99\n"
      "\n"
      "[Tivral]\n"
      "  window.left  =  12  \n"
      "# a comment\n"
      "AlwaysOnTop=1\n"
      "\n"
      "\n"
      "[Last]\n"
      "x=1";
  // Long enough to be cut by a reader with a small fixed line buffer.
  const std::string kLongLine(10000, 'z');
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    int value;
    std::string after;
  };
  const Case cases[] = {
      {"value replaced, spelling and spacing kept", kMixed, "Tivral", "Window.Left", -3,
       "; Tivral settings\n\n[Other]\nWindow.Left=99\n\n[Tivral]\n  window.left  =  -3  \n"
       "# a comment\nAlwaysOnTop=1\n\n\n[Last]\nx=1"},
      {"key added before the section's trailing blank lines", kMixed, "Tivral", "Text.Color", 65280,
       "; Tivral settings\n\n[Other]\nWindow.Left=99\n\n[Tivral]\n  window.left  =  12  \n"
       "# a comment\nAlwaysOnTop=1\nText.Color=65280\n\n\n[Last]\nx=1"},
      {"key added after an unterminated last line", kMixed, "last", "y", 2,
       "; Tivral settings\n\n[Other]\nWindow.Left=99\n\n[Tivral]\n  window.left  =  12  \n"
       "# a comment\nAlwaysOnTop=1\n\n\n[Last]\nx=1\ny=2\n"},
      {"section added at the end", kMixed, "New", "k", 5,
       "; Tivral settings\n\n[Other]\nWindow.Left=99\n\n[Tivral]\n  window.left  =  12  \n"
       "# a comment\nAlwaysOnTop=1\n\n\n[Last]\nx=1\n[New]\nk=5\n"},
      {"CRLF value replaced", "[Tivral]\r\nA=1\r\n\r\n[B]\r\nc=2\r\n", "Tivral", "A", 9,
       "[Tivral]\r\nA=9\r\n\r\n[B]\r\nc=2\r\n"},
      {"CRLF key added", "[Tivral]\r\nA=1\r\n\r\n[B]\r\nc=2\r\n", "Tivral", "D", 4,
       "[Tivral]\r\nA=1\r\nD=4\r\n\r\n[B]\r\nc=2\r\n"},
      {"CRLF section added", "[B]\r\nc=2", "Tivral", "A", 1, "[B]\r\nc=2\r\n[Tivral]\r\nA=1\r\n"},
      {"empty file", "", "Tivral", "A", 1, "[Tivral]\nA=1\n"},
      {"byte-order mark read through and kept", "\xEF\xBB\xBF[Tivral]\r\nA=1\r\n", "Tivral", "A", 3,
       "\xEF\xBB\xBF[Tivral]\r\nA=3\r\n"},
      {"byte-order mark alone", "\xEF\xBB\xBF", "Tivral", "A", 1, "\xEF\xBB\xBF[Tivral]\nA=1\n"},
      {"empty value filled", "[Tivral]\nA=\nB=2\n", "Tivral", "A", 4, "[Tivral]\nA=4\nB=2\n"},
      {"trailing text is part of the value", "[Tivral]\nA=12abc\n", "Tivral", "A", 7, "[Tivral]\nA=7\n"},
      {"first of duplicate sections", "[Tivral]\nA=1\n[tivral]\nB=2\n", "Tivral", "B", 3,
       "[Tivral]\nA=1\nB=3\n[tivral]\nB=2\n"},
      {"first of duplicate keys", "[Tivral]\nA=1\na=2\n", "Tivral", "A", 5, "[Tivral]\nA=5\na=2\n"},
      {"bad bytes kept", "\xff\xfe\0junk\n[Tivral]\nA=1\n"s + kLongLine + "\n[B]\nk=\0\x80"s, "Tivral", "A", 2,
       "\xff\xfe\0junk\n[Tivral]\nA=2\n"s + kLongLine + "\n[B]\nk=\0\x80"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, c.before);
    ASSERT_TRUE(WriteProfileInt(file_, c.section, c.key, c.value));
    EXPECT_EQ(ReadFile(file_), c.after);
    EXPECT_EQ(GetProfileInt(file_, c.section, c.key, 0), c.value);
  }
}

// Written out, these names would read back as something else: "A=B" as key A, ";A" as a comment,
// "[A" as a section header, and a line break would start another line. Outer blanks would be
// stripped in reading and never match. Refusal leaves the file as it was, and reading such a name
// gives the default.
TEST_F(profileStore, NamesThatCannotBeStoredAreRefused) {
  struct Case {
    std::string section;
    std::string key;
  };
  const Case cases[] = {
      {"", "A"},         {"Tivral", ""},   {" Tivral", "A"}, {"Tivral", "A "}, {"Tiv]ral", "A"},   {"Tiv\nral", "A"},
      {"Tivral", "A=B"}, {"Tivral", "[A"}, {"Tivral", ";A"}, {"Tivral", "#A"}, {"Tivral", "A\rB"}, {"Tivral", "A\0B"s},
  };
  const std::string kBefore = "[Tivral]\nA=1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.section + "] " + c.key);
    WriteFile(file_, kBefore);
    EXPECT_FALSE(WriteProfileInt(file_, c.section, c.key, 5));
    EXPECT_EQ(ReadFile(file_), kBefore);
    EXPECT_EQ(GetProfileInt(file_, c.section, c.key, -1), -1);
  }
}

// A save that puts a new file in the old one's place has to carry the mode over, or the group's
// read bit in 0640 could be lost.
TEST_F(profileStore, ExistingPermissionBitsKept) {
  WriteFile(file_, "[Tivral]\nA=1\n");
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  ASSERT_TRUE(WriteProfileInt(file_, "Tivral", "A", 2));
  EXPECT_EQ(ModeOf(file_), 0640u);
}

// The link's target is relative, so it has to be resolved from the link's own directory, not the
// working directory. Replacing the link itself would leave the target at A=1.
TEST_F(profileStore, SymbolicLinkFollowedAndKept) {
  fs::create_directory(dir_ / "dotfiles");
  WriteFile(dir_ / "dotfiles" / "cdplayer.ini", "[Tivral]\nA=1\n");
  fs::create_symlink("dotfiles/cdplayer.ini", file_);
  ASSERT_TRUE(WriteProfileInt(file_, "Tivral", "A", 2));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(ReadFile(dir_ / "dotfiles" / "cdplayer.ini"), "[Tivral]\nA=2\n");
}

// Only an absolute XDG_CONFIG_HOME counts; unset, empty or relative, it gives way to .config under
// HOME. A name that contains a slash is used as it stands, and an empty name stays empty.
TEST_F(profileStore, BareNameResolvesUnderConfigHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"/cfg", "cdplayer.ini", "/cfg/cdplayer.ini"},
      {"/cfg/", "cdplayer.ini", "/cfg/cdplayer.ini"},
      {nullptr, "cdplayer.ini", "/home/u/.config/cdplayer.ini"},
      {"", "cdplayer.ini", "/home/u/.config/cdplayer.ini"},
      {"relative/cfg", "cdplayer.ini", "/home/u/.config/cdplayer.ini"},
      {"/cfg", "sub/x.ini", "sub/x.ini"},
      {"/cfg", "/abs/x.ini", "/abs/x.ini"},
      {"/cfg", "", ""},
  };
  // HOME is fixed for the whole loop, while the other variable is set and restored in each pass,
  // so no case sees the value of the one before.
  const ScopedEnv home("HOME", "/home/u");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("XDG_CONFIG_HOME=") + (c.xdg ? c.xdg : "(unset)") + " name=" + c.name);
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(ResolveProfilePath(c.name).string(), c.expected);
  }
}

TEST_F(profileStore, WithoutHomeTheAccountsHomeIsUsed) {
  const struct passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) GTEST_SKIP() << "no passwd entry";
  // Copied into a path at once, as the entry lies in storage that a later getpwuid call, such as
  // one inside the resolver, may overwrite.
  const fs::path expected = fs::path(entry->pw_dir) / ".config" / "cdplayer.ini";
  const ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  // The cast gives both elements one type, without which the list's type could not be deduced. An
  // unset HOME and an empty one must lead to the same path.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    const ScopedEnv env("HOME", home);
    EXPECT_EQ(ResolveProfilePath("cdplayer.ini"), expected);
  }
}

// Two levels are missing, so this checks that the intermediate directory is as private as the last
// one; plain recursive creation would leave both to the umask.
TEST_F(profileStore, MissingConfigDirectoryCreatedPrivate) {
  const ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ / "config" / "nested").c_str());
  const fs::path file = ResolveProfilePath("cdplayer.ini");
  ASSERT_TRUE(WriteProfileInt(file, "Tivral", "AlwaysOnTop", 0));
  EXPECT_EQ(GetProfileInt(file, "Tivral", "AlwaysOnTop", 1), 0);
  EXPECT_EQ(ModeOf(dir_ / "config"), 0700u);
  EXPECT_EQ(ModeOf(dir_ / "config" / "nested"), 0700u);
}

// A file-size limit makes the replacement fail halfway through, even for root, which a
// read-only directory would not.
TEST_F(profileStore, FailedWriteLeavesOldFileAndNoTemporary) {
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "file existed" : "no file before");
    const std::string kBefore = "; keep me\n[Tivral]\nWindow.Left=10\nWindow.Top=20\n";
    if (existed) WriteFile(file_, kBefore);
    const int status = InChild([&] {
      // With the signal ignored, a write past the limit fails with an error instead of killing the
      // child.
      std::signal(SIGXFSZ, SIG_IGN);
      // Eight bytes hold "[Tivral]" and nothing more, so neither the old text nor a new file fits.
      // The hard limit is lowered too, which an ordinary process cannot undo; hence the child.
      const struct rlimit limit = {8, 8};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      // Inverted on purpose: 0 means that the write reported its failure, 1 that it claimed
      // success, and 2 above that the limit could not be set.
      return WriteProfileInt(file_, "Tivral", "Window.Left", 12345) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    if (existed) {
      EXPECT_EQ(ReadFile(file_), kBefore);
      EXPECT_EQ(Listing(dir_), std::vector<std::string>{"cdplayer.ini"});
    } else {
      EXPECT_TRUE(Listing(dir_).empty());
    }
    fs::remove(file_);
  }
}

// A regular file stands where a parent directory is needed, which stops even root, unlike
// permission bits. An empty path is refused as well.
TEST_F(profileStore, WriteFailsWhereNoDirectoryCanBe) {
  WriteFile(dir_ / "blocker", "not a directory");
  EXPECT_FALSE(WriteProfileInt(dir_ / "blocker" / "sub" / "cdplayer.ini", "Tivral", "A", 1));
  EXPECT_FALSE(WriteProfileInt(fs::path(), "Tivral", "A", 1));
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"blocker"});
}

// Writers in separate processes, released together, each update their own key while a
// reader keeps reading: every read sees a whole file and no writer loses another's key.
TEST_F(profileStore, ConcurrentWritersKeepEveryKey) {
  constexpr int kWriters = 6;
  constexpr int kRounds = 25;
  constexpr int kReads = 2000;
  const std::string kBefore = "; kept\n[Tivral]\nSentinel=7\n";
  WriteFile(file_, kBefore);

  std::vector<std::function<int()>> bodies;
  for (int w = 0; w < kWriters; ++w) {
    // The writer's number is copied because the loop variable has moved on by the time the body
    // runs. The references stay valid, as RunTogether returns before the locals go.
    bodies.push_back([&, w] {
      const std::string key = "Key" + std::to_string(w);
      for (int round = 1; round <= kRounds; ++round) {
        if (!WriteProfileInt(file_, "Tivral", key, round)) return 1;
      }
      return 0;
    });
  }
  bodies.push_back([&] {
    for (int i = 0; i < kReads; ++i) {
      // The two checks differ: this one reads through the store, the next one reads raw bytes. New
      // keys land after Sentinel, so a whole file starts with the original text at any moment.
      if (GetProfileInt(file_, "Tivral", "Sentinel", -1) != 7) return 1;
      if (ReadFile(file_).rfind(kBefore, 0) != 0) return 2;
    }
    return 0;
  });
  RunTogether(bodies);

  const std::string text = ReadFile(file_);
  ASSERT_EQ(text.rfind(kBefore, 0), 0u) << text;
  std::vector<std::string> lines;
  std::istringstream rest(text.substr(kBefore.size()));
  // The order of the keys depends on which process saved first, so both sides are compared sorted.
  // A lost update would show as a missing line or as a value below 25.
  for (std::string line; std::getline(rest, line);) lines.push_back(line);
  std::vector<std::string> expected;
  for (int w = 0; w < kWriters; ++w) {
    expected.push_back("Key" + std::to_string(w) + "=" + std::to_string(kRounds));
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"cdplayer.ini"});
}

// What one player writes as it quits: the five keys, each `value`.
constexpr const char* kFiveKeys[] = {"Window.Left", "Window.Top", "AlwaysOnTop", "Text.Color", "Background.Color"};
// The burst stays open until the function returns, after the fifth write, and that makes the five
// keys one save. An unnamed temporary would close before the first write.
void QuitWith(const fs::path& file, int value) {
  const ProfileBurst burst;
  for (const char* key : kFiveKeys) WriteProfileInt(file, "Tivral", key, value);
}
// Whether the file holds one player's whole set now.
bool HoldsOneSet(const fs::path& file) {
  // Values must not be negative, since -1 marks a missing key. These are five separate reads, so
  // the answer is reliable only while nobody is saving.
  const int first = GetProfileInt(file, "Tivral", kFiveKeys[0], -1);
  return first >= 0 && std::all_of(std::begin(kFiveKeys), std::end(kFiveKeys),
                                   [&](const char* key) { return GetProfileInt(file, "Tivral", key, -1) == first; });
}

TEST_F(profileStore, BurstIsReadBackAtOnceAndSavedWhenTheOutermostCloses) {
  const std::string kBefore = "; mine\n[Tivral]\nWindow.Left=1\n\n[Other]\nx=2\n";
  WriteFile(file_, kBefore);
  {
    const ProfileBurst outer;
    EXPECT_TRUE(WriteProfileInt(file_, "Tivral", "Window.Left", 5));
    {
      const ProfileBurst inner;
      EXPECT_TRUE(WriteProfileInt(file_, "tivral", "WINDOW.TOP", 6));
      EXPECT_TRUE(WriteProfileInt(file_, "Other", "y", 7));
      // A bad name is refused at once, inside a burst too, and does not spoil the writes around
      // it.
      EXPECT_FALSE(WriteProfileInt(file_, "Tivral", "bad=key", 8));
    }
    // Later writes in a burst replace earlier ones, so the 5 never reaches the disc. Spelling
    // follows whoever wrote the key first: the file keeps "Window.Left", while the new key appears
    // as "WINDOW.TOP".
    EXPECT_TRUE(WriteProfileInt(file_, "Tivral", "window.left", 9));
    EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Left", 0), 9);
    EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Top", 0), 6);
    EXPECT_EQ(GetProfileInt(file_, "OTHER", "Y", 0), 7);
    EXPECT_EQ(GetProfileInt(file_, "Other", "x", 0), 2);
    // Nothing reaches the disc before the burst ends.
    EXPECT_EQ(ReadFile(file_), kBefore);
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"cdplayer.ini"});
  }
  EXPECT_EQ(ReadFile(file_), "; mine\n[Tivral]\nWindow.Left=9\nWINDOW.TOP=6\n\n[Other]\nx=2\ny=7\n");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"cdplayer.ini"});
}

// A program that exits while a burst is open (a handler that ends it) still saves it.
TEST_F(profileStore, BurstOpenAtExitIsSaved) {
  std::fflush(nullptr);  // the child's exit flushes its copy of our buffers
  const int status = InChild([&] {
    // Allocated and not deleted, so no destructor closes the burst, and the save has to come from
    // what runs at exit.
    static ProfileBurst* open = new ProfileBurst;  // never closed
    static_cast<void>(open);
    WriteProfileInt(file_, "Tivral", "Window.Left", 4);
    WriteProfileInt(file_, "Tivral", "Window.Top", 5);
    // std::exit runs the exit handlers, which the _exit in InChild would skip. The return after it
    // is not reached; it only gives the lambda its int result.
    std::exit(0);
    return 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(file_), "[Tivral]\nWindow.Left=4\nWindow.Top=5\n");
}

// Players in separate processes, released together, quit again and again while a reader
// keeps reading: every read, and the file at the end, holds one player's five keys.
TEST_F(profileStore, PlayersQuittingTogetherNeverMixTheirKeys) {
  constexpr int kPlayers = 8;
  constexpr int kRounds = 30;
  constexpr int kReads = 1500;
  // The file exists before the processes start, so the reader has a full set to find from its
  // first read.
  QuitWith(file_, 0);

  std::vector<std::function<int()>> bodies;
  for (int p = 1; p <= kPlayers; ++p) {
    bodies.push_back([&, p] {
      // The value names its player and round: player 3 in round 4 writes 3004. Two different saves
      // therefore cannot look alike.
      for (int round = 0; round < kRounds; ++round) QuitWith(file_, p * 1000 + round);
      return 0;
    });
  }
  bodies.push_back([&] {
    for (int i = 0; i < kReads; ++i) {
      // One read of the whole file, as a starting player's five reads may straddle a save.
      const std::string text = ReadFile(file_);
      std::set<std::string> values;
      for (const char* key : kFiveKeys) {
        // The leading newline ties the match to the start of a line. The section header precedes
        // the first key, so that key has one too.
        const auto at = text.find(std::string("\n") + key + "=");
        if (at == std::string::npos) return 1;
        // The match begins at the newline, so the value starts after that byte, the key and the
        // '=': its length plus 2.
        const auto from = at + std::strlen(key) + 2;
        values.insert(text.substr(from, text.find('\n', from) - from));
      }
      if (values.size() != 1) return 2;
    }
    return 0;
  });
  RunTogether(bodies);
  EXPECT_TRUE(HoldsOneSet(file_)) << ReadFile(file_);
  // A player's rounds only go up, so whichever save came last was some player's round 29, and the
  // remainder drops the player's number.
  EXPECT_EQ(GetProfileInt(file_, "Tivral", "Window.Left", -1) % 1000, kRounds - 1);
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"cdplayer.ini"});
}

// A player killed at any moment of its save leaves the old set or the new one, and a copy it
// was making is removed by the next save.
TEST_F(profileStore, KilledWhileSavingLeavesAWholeSetAndNoCopyForGood) {
  constexpr int kKills = 20;
  // A fixed seed repeats the same delays on each run; where the kill lands still depends on
  // scheduling.
  std::mt19937 random(12345);
  for (int kill = 0; kill < kKills; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      // The loop has no exit, so the child cannot fall through into the rest of the test; only the
      // kill ends it.
      for (int value = 1;; ++value) {
        QuitWith(file_, value);
        // Once saved a first time, the parent may kill it in any later save.
        if (value == 1) ::close(ready[1]);
      }
    }
    ::close(ready[1]);
    char byte;
    // Zero means end of file: the child has closed its end after its first save. From then on a
    // complete set must be there at all times.
    ASSERT_EQ(::read(ready[0], &byte, 1), 0);
    ::close(ready[0]);
    // A little work of the parent's own, so that the kill falls at different places.
    volatile unsigned spin = 0;
    for (unsigned i = random() % 200000; i > 0; --i) spin = spin + i;
    ::kill(pid, SIGKILL);
    // Collecting the child first makes sure that no save is still running during the five reads
    // below.
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_TRUE(HoldsOneSet(file_)) << "kill " << kill << ":\n" << ReadFile(file_);
  }
  // The last kill may have left a copy behind, so one more complete save is needed before the
  // directory can be expected to hold the settings file alone.
  QuitWith(file_, 0);
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"cdplayer.ini"});
}

TEST_F(profileStore, AbandonedCopiesOfThisFileAloneAreRemoved) {
  WriteFile(file_, "[Tivral]\nA=1\n");
  // The pattern is a dot, the file's name, a dot and exactly six characters. The names to be kept
  // break it by one character fewer or more, by another file's name, or by lacking the first dot.
  // All are freshly made, so age cannot be what decides.
  const std::vector<std::string> kAbandoned = {".cdplayer.ini.Ab12Cd", ".cdplayer.ini.zzzzzz"};
  const std::vector<std::string> kOthers = {".cdplayer.ini.short", ".cdplayer.ini.toolong", ".other.ini.Ab12Cd",
                                            "cdplayer.ini.Ab12Cd"};
  for (const auto& name : kAbandoned) WriteFile(dir_ / name, "[Tivral]\nA=");
  for (const auto& name : kOthers) WriteFile(dir_ / name, "kept");
  ASSERT_TRUE(WriteProfileInt(file_, "Tivral", "A", 2));
  std::vector<std::string> expected = kOthers;
  expected.push_back("cdplayer.ini");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(dir_), expected);
  EXPECT_EQ(ReadFile(file_), "[Tivral]\nA=2\n");
}

// Each way a save fails says so once, on standard error, naming the file, and keeps it whole.
TEST_F(profileStore, FailedSaveSaysSoInOneLine) {
  struct Case {
    const char* what;
    fs::path file;
    bool existed;
    rlim_t size_limit;  // RLIM_INFINITY: none
    std::string shown;  // the file's name in the line
  };
  const fs::path in_a_file = dir_ / "blocker" / "cdplayer.ini";
  const fs::path a_directory = dir_ / "folder";
  const fs::path with_a_newline = dir_ / "new\nline";
  const Case cases[] = {
      {"no room for the new file (a full disc)", file_, true, 8, file_.string()},
      {"its folder cannot be made", in_a_file, false, RLIM_INFINITY, in_a_file.string()},
      {"a directory in the file's place", a_directory, false, RLIM_INFINITY, a_directory.string()},
      {"a name with a newline is quoted", with_a_newline, false, RLIM_INFINITY, "\"" + dir_.string() + "/new\\nline\""},
  };
  const std::string kBefore = "; keep me\n[Tivral]\nWindow.Left=10\n";
  WriteFile(dir_ / "blocker", "not a directory");
  fs::create_directory(a_directory);
  // A directory already stands under this name, so the save fails here for the same reason as for
  // "folder"; only the way the name is shown differs.
  fs::create_directory(with_a_newline);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.existed) WriteFile(c.file, kBefore);
    // Through a pipe: a file would have the size limit too.
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const int status = InChild([&] {
      if (::dup2(said[1], STDERR_FILENO) < 0) return 2;
      std::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {c.size_limit, c.size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      // Five writes in one burst make one save, so one message is due rather than five. QuitWith
      // reports nothing itself, and the child's status only tells whether the setup worked.
      QuitWith(c.file, 12345);
      return 0;
    });
    ::close(said[1]);
    std::string line;
    char buffer[512];
    // The loop ends because the parent has closed its own write end and the child is gone. Nothing
    // reads before the child has been collected, so its message has to fit in the pipe's buffer.
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
    ::close(said[0]);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // Matches the beginning only; what follows the bracket is left open, so the wording of the
    // reason is not fixed here.
    EXPECT_EQ(line.rfind("tivral: the settings could not be saved in " + c.shown + " (", 0), 0u) << line;
    if (c.existed) {
      EXPECT_EQ(ReadFile(c.file), kBefore);
    }
  }
  // The directories that stood in the way are still there, and none of the failed saves left a
  // temporary.
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"blocker", "cdplayer.ini", "folder", "new\nline"}));
}

}  // namespace
}  // namespace platform
