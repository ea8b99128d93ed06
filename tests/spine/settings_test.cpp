// The settings file across start-up and shut-down.

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/framework/ui_thread.h"
#include "platform/framework/win_app.h"
#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Compared byte for byte, so the key order and the final newline count. Colours are decimal values
// with red in the low byte: 65280 is 255 * 256, pure green, and 0 is black.
constexpr const char* kDefaults =
    "[Tivral]\nWindow.Left=0\nWindow.Top=0\nAlwaysOnTop=1\nText.Color=65280\nBackground.Color=0\n";

struct Seen {
  RECT rect{};
  platform::DialogColors colors;
};

class SettingsTest : public SpineTest {
 protected:
  SettingsTest() { UseDrive({cdaudio::BuiltInDisc()}); }

  // Runs the player, looks at the strip at 10 ms, and ends it with `key` at 20 ms.
  Seen RunAndEndWith(int key) {
    Seen seen;
    // Queued before the run, because RunPlayer returns only once the scripted user has ended the
    // program. A test can add a step between 10 and 20 ms, after the look and before the end.
    user.At(10, [&] {
      Player().GetWindowRect(&seen.rect);
      seen.colors = platform::AppDialogColors();
    });
    // The key decides the way out: Escape runs the shut-down that saves the settings, Return ends
    // through OK and writes nothing.
    user.Key(20, key);
    RunPlayer();
    return seen;
  }
};

TEST_F(SettingsTest, FirstRunUsesTheDefaultsAndWritesThemAtShutDown) {
  const Seen seen = RunAndEndWith(VK_ESCAPE);
  EXPECT_EQ(seen.rect.left, 0);
  EXPECT_EQ(seen.rect.top, 0);
  EXPECT_EQ(seen.colors.text, RGB(0, 255, 0));
  EXPECT_EQ(seen.colors.background, RGB(0, 0, 0));
  EXPECT_EQ(ReadFile(SettingsFile()), kDefaults);
}

// One save at shut-down: a file in which the five keys all come from the same quit.
TEST_F(SettingsTest, ShutDownSavesTheFiveKeysInOneReplacement) {
  WriteFile(SettingsFile(), "; kept\n[Tivral]\nWindow.Left=3\n");
  // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting for
  // another event. The watch sits on the folder, since a rename puts a new file under the name and
  // a watch on the old file would not follow it.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Both ends of each rename, since the kernel folds an event into an identical one before it.
  ASSERT_GE(::inotify_add_watch(watch, SettingsFile().parent_path().c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
  RunAndEndWith(VK_ESCAPE);
  int replaced = 0;
  // The events are read in place through a cast, so the buffer needs their alignment.
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // The name is present only when len is not 0. Counting just the arrivals under the settings
      // file's name leaves out the other end of each rename.
      replaced += (event->mask & IN_MOVED_TO) && event->len > 0 && std::string(event->name) == "cdplayer.ini";
      // Records vary in size: len covers the name with its padding, so header plus len reaches the
      // next event of the same read.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(ReadFile(SettingsFile()),
            "; kept\n[Tivral]\nWindow.Left=3\nWindow.Top=0\nAlwaysOnTop=1\nText.Color=65280\nBackground.Color=0\n");
}

TEST_F(SettingsTest, ValuesRoundTripAndTheStripComesBackWhereItWasLeft) {
  WriteFile(SettingsFile(),
            "[Tivral]\nWindow.Left=-120\nWindow.Top=45\nAlwaysOnTop=0\nText.Color=255\nBackground.Color=16777215\n");
  // Falls between the look at 10 ms and the key at 20 ms, so seen holds the loaded position and
  // the file gets the moved one.
  user.At(15, [&] { Player().SetWindowPos(nullptr, -110, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  const Seen seen = RunAndEndWith(VK_ESCAPE);
  // A position on a screen that is not there any more is kept as it is.
  EXPECT_EQ(seen.rect.left, -120);
  EXPECT_EQ(seen.rect.top, 45);
  EXPECT_EQ(seen.colors.text, RGB(255, 0, 0));
  EXPECT_EQ(seen.colors.background, RGB(255, 255, 255));
  EXPECT_EQ(ReadFile(SettingsFile()),
            "[Tivral]\nWindow.Left=-110\nWindow.Top=50\nAlwaysOnTop=0\nText.Color=255\nBackground.Color=16777215\n");
}

// Text without leading digits reads as 0, 12px as 12, and a number past 2147483647 stops there.
// Shut-down writes the numbers as they were read, so abc and 12px are gone from the file
// afterwards.
TEST_F(SettingsTest, OddValuesReadByTheirLeadingDigits) {
  WriteFile(SettingsFile(), "[Tivral]\nWindow.Left=abc\nWindow.Top=12px\nText.Color=99999999999999\n");
  const Seen seen = RunAndEndWith(VK_ESCAPE);
  EXPECT_EQ(seen.rect.left, 0);
  EXPECT_EQ(seen.rect.top, 12);
  EXPECT_EQ(seen.colors.text, 0x7FFFFFFFu);  // held at the largest value, not wrapped
  const std::string after = ReadFile(SettingsFile());
  EXPECT_NE(after.find("Window.Left=0\n"), std::string::npos);
  EXPECT_NE(after.find("Window.Top=12\n"), std::string::npos);
}

TEST_F(SettingsTest, OtherContentOfTheFileIsKept) {
  const std::string before =
      "; settings of more than one program\n[Other]\nKey=value\n\n[Tivral]\n# a note of the user's\nWindow.Left=5\n";
  WriteFile(SettingsFile(), before);
  RunAndEndWith(VK_ESCAPE);
  EXPECT_EQ(ReadFile(SettingsFile()),
            "; settings of more than one program\n[Other]\nKey=value\n\n[Tivral]\n# a note of the user's\n"
            "Window.Left=5\nWindow.Top=0\nAlwaysOnTop=1\nText.Color=65280\nBackground.Color=0\n");
}

TEST_F(SettingsTest, EndingThroughOkWritesNothingAndLeavesTheDriveOpen) {
  RunAndEndWith(VK_RETURN);
  // No settings file exists before the run, so its absence proves that nothing was saved.
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
  const auto commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "close cdaudio"), 0);
}

TEST_F(SettingsTest, CloseRequestAndEscapeBothRunTheShutDown) {
  user.Close(20);
  RunPlayer();
  EXPECT_EQ(ReadFile(SettingsFile()), kDefaults);
  EXPECT_EQ(Commands().back(), "close cdaudio");
}

// The desktop ends the session (a logout, SIGTERM) at 2 s, with something open since 1 s.
// Whatever is open gives way, and the strip shuts down as through its own Quit: the drive
// closed last, the settings written as they stand, the tray icon gone.
enum class OpenAtTheEnd { Nothing, ContextMenu, AboutBox, ColourPicker, MessageBox };

class SessionEndTest : public SettingsTest, public ::testing::WithParamInterface<OpenAtTheEnd> {
 protected:
  // The scripted answers are 60 s off, far beyond the session end at 2 s, so a menu, picker or
  // message box that closes in time was closed by the session end and not by the user. The about
  // box gets no answer at all.
  void Open(platform::Millis t) {
    switch (GetParam()) {
      case OpenAtTheEnd::Nothing: break;
      case OpenAtTheEnd::ContextMenu:
        user.DismissMenu(60'000);
        user.At(t, [this] { Player().OnRButtonDown(0, POINT{5, 5}); });
        break;
      case OpenAtTheEnd::AboutBox: user.At(t, [this] { Player().OnOptionCommand(ID_ABOUT_BOX); }); break;
      case OpenAtTheEnd::ColourPicker:
        user.PickColor(RGB(255, 0, 0), 60'000);
        user.At(t, [this] { Player().OnOptionCommand(ID_BACK_COLOR); });
        break;
      case OpenAtTheEnd::MessageBox:
        user.AnswerMessageBox(IDOK, 60'000);
        user.At(t, [] { AfxMessageBox("a question", MB_OK); });
        break;
    }
  }
};

TEST_P(SessionEndTest, ShutsDownAsQuitDoesWhateverIsOpen) {
  Open(1000);
  // Moved after the menu or box has opened: the saved 40 and 30 show that the file takes the state
  // at the end.
  user.At(1500, [this] { Player().SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  user.EndSession(2000);
  RunPlayer();
  EXPECT_LT(backend.clock().Now(), 3000);
  EXPECT_EQ(ReadFile(SettingsFile()),
            "[Tivral]\nWindow.Left=40\nWindow.Top=30\nAlwaysOnTop=1\nText.Color=65280\nBackground.Color=0\n");
  const auto commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "close cdaudio");
  // Exactly one close: giving way to the session end must not run the shut-down twice.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "close cdaudio"), 1);
  EXPECT_TRUE(backend.TrayIcons().empty());
  EXPECT_TRUE(platform::UiThread::Get().trayIcons().empty());
}

// gtest puts these into the test names, so they must be unique and made of letters, digits or
// underscores.
std::string NameOf(const ::testing::TestParamInfo<OpenAtTheEnd>& info) {
  switch (info.param) {
    case OpenAtTheEnd::Nothing: return "Nothing";
    case OpenAtTheEnd::ContextMenu: return "ContextMenu";
    case OpenAtTheEnd::AboutBox: return "AboutBox";
    case OpenAtTheEnd::ColourPicker: return "ColourPicker";
    case OpenAtTheEnd::MessageBox: return "MessageBox";
  }
  return "";
}

// A new enumerator needs an entry here as well as a case in Open and in NameOf.
INSTANTIATE_TEST_SUITE_P(WithOpen, SessionEndTest,
                         ::testing::Values(OpenAtTheEnd::Nothing, OpenAtTheEnd::ContextMenu, OpenAtTheEnd::AboutBox,
                                           OpenAtTheEnd::ColourPicker, OpenAtTheEnd::MessageBox),
                         NameOf);

}  // namespace
