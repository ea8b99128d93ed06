/*
 * Checks that opening a path gives a descriptor for a regular file only, and that a file name
 * shown in a message stays on one line. A refused open carries either a kind with error 0 or an
 * errno with an empty kind, and Why() must give the text for whichever is set.
 */
#include "platform/user_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

class platformUserFile : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_.path() / name).string(); }
  testing_support::TempDir dir_;
};

TEST_F(platformUserFile, WhatIsNoRegularFileIsRefusedWithoutWaitingAndSaidForWhatItIs) {
  const std::string fifo = Path("fifo"), socket = Path("socket");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the zeroed array, so the path keeps its terminator.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path;
    int flags;
    std::string kind;
    int error;
  };
  const Case cases[] = {
      // Nobody writes to the FIFO, nor reads from it: a blocking open would wait for ever.
      {fifo, O_RDONLY, "a FIFO", 0},
      {fifo, O_WRONLY | O_APPEND | O_CREAT, "a FIFO", 0},
      {fifo, O_RDWR, "a FIFO", 0},
      {dir_.path().string(), O_RDONLY, "a folder", 0},
      {"/dev/null", O_RDONLY, "a character device", 0},
      {"/dev/null", O_WRONLY | O_APPEND, "a character device", 0},
      {socket, O_RDONLY, "a socket", 0},
      {Path("missing"), O_RDONLY, "", ENOENT},
      {dir_.path().string(), O_WRONLY, "", EISDIR},
  };
  testing_support::HangGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.flags));
    const platform::RegularFile file = platform::OpenRegularFile(c.path, c.flags, 0600);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(file.kind, c.kind);
    EXPECT_EQ(file.error, c.error);
    EXPECT_EQ(file.Why(), c.kind.empty() ? std::strerror(c.error) : c.kind);
  }
  close(listener);
}

TEST_F(platformUserFile, ARegularFileIsOpenedAsAnyFileIsOpened) {
  const std::string path = Path("file");
  const platform::RegularFile made = platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(made.fd, 0) << made.Why();
  // Opening must not wait on a FIFO, yet the descriptor handed out has to block as usual, so the
  // mode is read back from the descriptor itself.
  const int flags = fcntl(made.fd, F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0) << "reads and writes are not left non-blocking";
  EXPECT_NE(flags & O_APPEND, 0);
  EXPECT_NE(fcntl(made.fd, F_GETFD) & FD_CLOEXEC, 0) << "no child inherits it";
  ASSERT_EQ(write(made.fd, "ab", 2), 2);
  close(made.fd);
  const platform::RegularFile read = platform::OpenRegularFile(path, O_RDONLY);
  ASSERT_GE(read.fd, 0);
  // Two bytes read into four zeroed ones leave the terminator that the string comparison needs.
  char text[4] = {};
  EXPECT_EQ(::read(read.fd, text, sizeof text), 2);
  EXPECT_STREQ(text, "ab");
  close(read.fd);
}

// Only a control byte brings on quoting: quotes and backslashes alone leave a name as it is, but
// are escaped once it is quoted. Tab, line feed and carriage return get short escapes, other
// control bytes two hex digits, so 0x1B becomes \x1B.
TEST(platformShownName, ANameWithAControlByteIsQuotedWithEscapesAndStaysOneLine) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"/dev/sr0", "/dev/sr0"},
      {"/home/me/My \"Disc\" \\ 1.cue", "/home/me/My \"Disc\" \\ 1.cue"},
      {"/home/me/Café – 1.cue", "/home/me/Café – 1.cue"},
      {"", ""},
      {"/dev/sr0\nfake line", "\"/dev/sr0\\nfake line\""},
      {"a\tb\r", "\"a\\tb\\r\""},
      {"say \"x\"\x1B[2J\\", "\"say \\\"x\\\"\\x1B[2J\\\\\""},
      {std::string("a\0b\x7F", 4), "\"a\\x00b\\x7F\""},
  };
  for (const Case& c : cases) {
    const std::string shown = platform::ShownName(c.name);
    EXPECT_EQ(shown, c.shown);
    // The length 3 is given because the set contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(shown.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << shown;
  }
}

}  // namespace
