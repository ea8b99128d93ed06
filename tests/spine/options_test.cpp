// The context menu, its options and the tray icon.

#include "platform/framework/ui_thread.h"
#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"

using Strings = std::vector<std::string>;

namespace {

// Copied out while the player runs, to be compared after it has ended.
struct TrayIconRecordSeen {
  UINT id = 0;
  std::string tip;
  int iconId = 0;
};

class OptionsTest : public SpineTest {
 protected:
  OptionsTest() { UseDrive({cdaudio::BuiltInDisc()}); }
  bool Topmost() { return backend.Screen(Player().m_hWnd)->topmost; }
  // The mark is read by setting it, since CheckMenuItem returns the state it replaces. The second
  // call puts that state back; without it, asking would leave the item ticked.
  bool Checked() {
    CMenu& menu = Player().m_menuContext;
    const UINT previous = menu.CheckMenuItem(ID_ALWAYS_ON_TOP, MF_CHECKED);
    menu.CheckMenuItem(ID_ALWAYS_ON_TOP, previous);
    return previous == MF_CHECKED;
  }
};

TEST_F(OptionsTest, ARightPressOnTheDisplayOpensTheMenuAtTheStripsCornerPlusThePoint) {
  user.PressOn(1000, VK_RBUTTON, IDC_DISPLAY);
  user.Release(1001, VK_RBUTTON);
  RECT strip{}, display{};
  // Both rectangles are in screen coordinates and are taken just before the press, while the
  // windows exist.
  user.At(999, [&] {
    Player().GetWindowRect(&strip);
    display = platform::UiThread::ScreenRect(backend.Control(IDC_DISPLAY));
  });
  user.Key(2000, VK_RETURN);
  RunPlayer();
  ASSERT_EQ(backend.Menus().size(), 1u);
  const auto& menu = backend.Menus()[0].request;
  // The click point is in client coordinates; the corner is the window's, edge included.
  const POINT click{(display.left + display.right) / 2, (display.top + display.bottom) / 2};
  // The 1 is the strip's edge. With the strip at 100 and a click at 150, the client coordinate is
  // 49 and the menu opens at 149, one pixel short of the pointer.
  EXPECT_EQ(menu.at.x, strip.left + (click.x - strip.left - 1));
  EXPECT_EQ(menu.at.y, strip.top + (click.y - strip.top - 1));
  Strings items;
  // Separators become "-", so that one comparison covers texts, order and grouping.
  for (const auto& item : menu.items) items.push_back(item.separator ? "-" : item.text);
  EXPECT_EQ(items, (Strings{"Always On Top", "Set Colors", "-", "Quit", "-", "About"}));
  EXPECT_EQ(menu.items[0].id, ID_ALWAYS_ON_TOP);
  EXPECT_TRUE(menu.items[0].checked);  // the default setting made the strip topmost
  ASSERT_EQ(menu.items[1].submenu.size(), 2u);
  EXPECT_EQ(menu.items[1].submenu[0].text, "Text Color");
  EXPECT_EQ(menu.items[1].submenu[0].id, ID_TEXT_COLOR);
  EXPECT_EQ(menu.items[1].submenu[1].text, "Background Color");
  EXPECT_EQ(menu.items[1].submenu[1].id, ID_BACK_COLOR);
  // Quit carries the id of Cancel, so it ends the strip the way Escape does.
  EXPECT_EQ(menu.items[3].id, static_cast<UINT>(IDCANCEL));
  EXPECT_EQ(menu.items[5].id, ID_ABOUT_BOX);
}

TEST_F(OptionsTest, ButtonsAndTheKeyboardsMenuKeyOpenNoMenu) {
  for (int id : {IDC_PREV, IDC_TRACK, IDC_NEXT, IDC_PLAY, IDC_STOP}) {
    user.PressOn(1000, VK_RBUTTON, id);
    user.Release(1001, VK_RBUTTON);
  }
  // On Windows this key asks for a context menu without any click, so it has to be ruled out
  // separately from the right presses.
  user.Key(1100, VK_APPS);
  user.Key(2000, VK_RETURN);
  RunPlayer();
  EXPECT_TRUE(backend.Menus().empty());
}

// No key is scripted to end this run, so it has to be the menu's Quit that does. The last command,
// the settings file and the removed icon show that the full shut-down took place.
TEST_F(OptionsTest, QuitFromTheMenuRunsTheShutDown) {
  user.ChooseMenuItem(IDCANCEL, 100);
  user.PressOn(1000, VK_RBUTTON, IDC_DISPLAY);
  user.Release(1001, VK_RBUTTON);
  RunPlayer();
  EXPECT_EQ(Commands().back(), "close cdaudio");
  EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
  EXPECT_TRUE(backend.TrayIcons().empty());
}

TEST_F(OptionsTest, AlwaysOnTopTwiceReturnsTheLayerAndTheMark) {
  // The layer and the mark are recorded together, because each switch has to change both.
  std::vector<std::pair<bool, bool>> seen;  // topmost, checked
  auto look = [&] { seen.emplace_back(Topmost(), Checked()); };
  user.At(1000, [&] {
    look();
    Player().OnOptionCommand(ID_ALWAYS_ON_TOP);
    look();
    Player().OnOptionCommand(ID_ALWAYS_ON_TOP);
    look();
  });
  user.Key(2000, VK_ESCAPE);
  RunPlayer();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(true, true));
  EXPECT_EQ(seen[1], std::make_pair(false, false));
  EXPECT_EQ(seen[2], std::make_pair(true, true));
  // The run ends with Escape, which writes the settings; ending it with Enter would leave no file
  // to read.
  EXPECT_NE(testing_support::ReadFile(SettingsFile()).find("AlwaysOnTop=1\n"), std::string::npos);
}

TEST_F(OptionsTest, AlwaysOnTopOffAtStartUpLeavesTheMarkOffAndShutDownWritesIt) {
  // Written before RunPlayer, so that start-up finds it.
  testing_support::WriteFile(SettingsFile(), "[Tivral]\nAlwaysOnTop=0\n");
  // Both start as true, so the false expected below must come from the scripted look.
  bool topmost = true, checked = true;
  user.At(1000, [&] {
    topmost = Topmost();
    checked = Checked();
  });
  user.Key(2000, VK_ESCAPE);
  RunPlayer();
  EXPECT_FALSE(topmost);
  EXPECT_FALSE(checked);
  EXPECT_NE(testing_support::ReadFile(SettingsFile()).find("AlwaysOnTop=0\n"), std::string::npos);
}

TEST_F(OptionsTest, PickedColoursApplyAndACancelledPickerKeepsTheColourButRepaints) {
  // The scripted answers are used in order: the text colour's picker gets the colour, the
  // background's picker is cancelled.
  user.PickColor(RGB(255, 128, 0), 300);
  user.CancelColorPicker(200);
  platform::DialogColors afterPick, afterCancel;
  int erasesBefore = 0, erasesAfter = 0;
  user.At(1000, [&] {
    Player().OnOptionCommand(ID_TEXT_COLOR);
    // Taken between the two commands, to tell what the first changed from what the second left
    // alone.
    afterPick = platform::AppDialogColors();
    erasesBefore = backend.Screen(Player().m_hWnd)->erases;
    Player().OnOptionCommand(ID_BACK_COLOR);
    afterCancel = platform::AppDialogColors();
    erasesAfter = backend.Screen(Player().m_hWnd)->erases;
  });
  user.Key(2000, VK_ESCAPE);
  RunPlayer();
  ASSERT_EQ(backend.ColorDialogs().size(), 2u);
  EXPECT_EQ(backend.ColorDialogs()[0].seed, RGB(0, 255, 0));  // seeded with the colour it sets
  EXPECT_EQ(backend.ColorDialogs()[1].seed, RGB(0, 0, 0));
  EXPECT_EQ(afterPick.text, RGB(255, 128, 0));
  EXPECT_EQ(afterCancel.text, RGB(255, 128, 0));
  EXPECT_EQ(afterCancel.background, RGB(0, 0, 0));
  EXPECT_EQ(erasesAfter, erasesBefore + 1);  // repainted, background and all
  // RGB keeps red in the lowest byte: 255 + 128 * 256 + 0 = 33023.
  EXPECT_NE(testing_support::ReadFile(SettingsFile()).find("Text.Color=33023\n"), std::string::npos);
}

TEST_F(OptionsTest, OtherIdsInTheRangeDoNothing) {
  Strings sent;
  SentBy(1000, sent, [&] {
    // These ids match no option, and the handler must pass over them without a command or a
    // dialog.
    for (UINT id : {0x5000u, 0x5005u, 0x5200u}) Player().OnOptionCommand(id);
  });
  user.Key(2000, VK_RETURN);
  RunPlayer();
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(backend.ColorDialogs().empty());
}

TEST_F(OptionsTest, TheAboutBoxRunsModallyAndClosesWithEscape) {
  bool aboutUp = false;
  // This call does not return until the About box closes, so the actions at 1100 and 1200 run
  // inside the box's own loop.
  user.At(1000, [&] { Player().OnOptionCommand(ID_ABOUT_BOX); });
  user.At(1100, [&] { aboutUp = backend.TopDialog() != Player().m_hWnd; });
  user.Key(1200, VK_ESCAPE);  // closes the About box
  user.Key(1300, VK_RETURN);  // ends the strip
  RunPlayer();
  EXPECT_TRUE(aboutUp);
  // Escape on the strip would have written the file, so its absence shows that Escape went to the
  // About box and Enter to the strip.
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));  // the strip ended through OK
}

TEST_F(OptionsTest, TheTrayIconShowsWhileThePlayerRunsAndStaysWhenEndedThroughOk) {
  std::size_t whileRunning = 0;
  TrayIconRecordSeen seen;
  user.At(1000, [&] {
    whileRunning = backend.TrayIcons().size();
    // With no icon there is no first element to read, and seen keeps its defaults.
    if (whileRunning)
      seen = {backend.TrayIcons().begin()->first.second, backend.TrayIcons().begin()->second.tip,
              backend.TrayIcons().begin()->second.iconId};
  });
  user.Key(2000, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(whileRunning, 1u);
  EXPECT_EQ(seen.id, 128u);
  EXPECT_EQ(seen.tip, "Tivral");
  EXPECT_EQ(seen.iconId, IDI_TRAY);
  EXPECT_EQ(platform::UiThread::Get().trayIcons().size(), 1u);  // OK skips the removal
}

TEST_F(OptionsTest, WithoutANotificationAreaNothingIsShownAndNothingFails) {
  // Set before the run, so that the player meets the missing area already at start-up.
  backend.SetNotificationArea(false);
  user.Key(2000, VK_ESCAPE);
  RunPlayer();
  EXPECT_TRUE(backend.TrayIcons().empty());
  EXPECT_EQ(Commands().back(), "close cdaudio");
}

}  // namespace
