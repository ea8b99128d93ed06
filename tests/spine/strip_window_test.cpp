// The strip window on the headless backend: its template, dragging and colours.

#include "platform/framework/ui_thread.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "tests/spine/spine_fixture.h"

namespace {

// The widths join up from left to right: "<<" takes units 0 to 10, the track button 10 to 21, ">>"
// 21 to 31, the display 31 to 75, then ">" 76 to 83 and "o" 83 to 90. The one free unit, from 75
// to 76, is the bare surface that the dragging test presses on.
TEST(StripTemplate, HoldsTheSixControlsAsLaidOut) {
  struct Want {
    int id;
    platform::WindowKind kind;
    short x, y, cx, cy;
    const char* text;
  };
  using platform::WindowKind;
  // Listed in the template's own order, since the loop below pairs the two by index. A null text
  // leaves that control's text uncompared.
  const Want want[] = {
      {IDC_DISPLAY, WindowKind::Static, 31, 0, 44, 9, nullptr}, {IDC_PREV, WindowKind::Button, 0, 0, 10, 9, "<<"},
      {IDC_TRACK, WindowKind::Button, 10, 0, 11, 9, "  "},      {IDC_NEXT, WindowKind::Button, 21, 0, 10, 9, ">>"},
      {IDC_PLAY, WindowKind::Button, 76, 0, 7, 9, ">"},         {IDC_STOP, WindowKind::Button, 83, 0, 7, 9, "o"},
  };
  const platform::DialogTemplate& t = res::kStrip;
  EXPECT_EQ(t.id, IDD_STRIP);
  EXPECT_EQ(t.cx, 90);
  EXPECT_EQ(t.cy, 9);
  EXPECT_EQ(t.exStyle, WS_EX_TOOLWINDOW | WS_EX_STATICEDGE);
  EXPECT_EQ(t.style & (WS_CAPTION | WS_SYSMENU), 0u);
  EXPECT_STREQ(t.font.face, "MS Sans Serif");
  EXPECT_EQ(t.font.pointSize, 6);
  // An ASSERT, because a template with more controls than `want` would send the loop past the end
  // of the array.
  ASSERT_EQ(t.controls.size(), std::size(want));
  for (std::size_t i = 0; i < t.controls.size(); ++i) {
    const platform::ControlTemplate& c = t.controls[i];
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.id, want[i].id);
    EXPECT_EQ(c.kind, want[i].kind);
    EXPECT_EQ(c.x, want[i].x);
    EXPECT_EQ(c.y, want[i].y);
    EXPECT_EQ(c.cx, want[i].cx);
    EXPECT_EQ(c.cy, want[i].cy);
    if (want[i].text) {
      EXPECT_STREQ(c.text, want[i].text);
    }
    EXPECT_EQ(c.style & WS_TABSTOP, 0u) << "no control is a tab stop";
    EXPECT_TRUE(c.style & WS_VISIBLE);
  }
  // The display lets the mouse through to the strip.
  EXPECT_EQ(t.controls[0].style & SS_NOTIFY, 0u);
  EXPECT_EQ(t.controls[0].style & SS_CENTER, SS_CENTER);
  EXPECT_TRUE(platform::CheckTemplate(t).empty());
}

class StripTest : public SpineTest {
 protected:
  StripTest() { UseDrive({cdaudio::BuiltInDisc()}); }
  RECT StripRect() {
    RECT r{};
    Player().GetWindowRect(&r);
    return r;
  }
};

TEST_F(StripTest, DraggingTheDisplayOrTheBareSurfaceMovesTheStripButNotItsEdge) {
  // Start-up takes a moment of its own; the script begins after it.
  std::vector<RECT> seen;
  user.At(1010, [&] { seen.push_back(StripRect()); });
  user.Drag(1020, IDC_DISPLAY, POINT{40, 30});
  user.At(1030, [&] { seen.push_back(StripRect()); });
  // The bare surface between the display and ">": the client area with no control over it.
  user.At(1035, [&] {
    // Worked out while the script runs, since the buttons have no place on the screen until the
    // player has started. The drag is queued for 1040, between the readings at 1030 and 1050.
    const RECT play = platform::UiThread::ScreenRect(backend.Control(IDC_PLAY));
    user.Drag(1040, POINT{play.left - 1, play.top + 2}, POINT{-20, 10});
  });
  user.At(1050, [&] {
    seen.push_back(StripRect());
    const RECT r = StripRect();
    user.Drag(1060, POINT{r.left, r.top}, POINT{100, 100});  // the thin edge
  });
  user.At(1070, [&] { seen.push_back(StripRect()); });
  user.Key(1080, VK_ESCAPE);
  RunPlayer();
  // The indexing below needs the four readings, so a script that ended early stops here.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].left - seen[0].left, 40);
  EXPECT_EQ(seen[1].top - seen[0].top, 30);
  EXPECT_EQ(seen[1].right - seen[1].left, seen[0].right - seen[0].left);  // never resized
  EXPECT_EQ(seen[2].left - seen[1].left, -20);
  EXPECT_EQ(seen[2].top - seen[1].top, 10);
  EXPECT_EQ(seen[3].left, seen[2].left);
  EXPECT_EQ(seen[3].top, seen[2].top);
  // The two drags that count add up to 40 - 20 = 20 across and 30 + 10 = 40 down, so this text
  // also fixes the starting place at 0,0.
  EXPECT_NE(testing_support::ReadFile(SettingsFile()).find("Window.Left=20\nWindow.Top=40\n"), std::string::npos);
}

// A window manager that centres the strip as it maps moves it, but the user did not: the
// stored place stays. Once the user drags it, the place is the user's.
struct ImposedPlaceCase {
  const char* name;
  bool drag;
  // The exact lines looked for in the settings file once the player has ended.
  const char* stored;
};
// GoogleTest finds this by argument-dependent lookup and names the case by it in failure messages,
// in place of a dump of its bytes.
void PrintTo(const ImposedPlaceCase& c, std::ostream* os) { *os << c.name; }
class ImposedPlaceTest : public StripTest, public ::testing::WithParamInterface<ImposedPlaceCase> {};

// The stored place, -40 and 123, differs from the imposed one, 500 and 300, so the file shows
// which of them was kept. With the drag the strip ends at 500 + 40 = 540 and 300 + 10 = 310.
TEST_P(ImposedPlaceTest, IsNotStoredUnlessTheUserDrags) {
  // Written before RunPlayer, so that the player finds a stored place as it starts.
  testing_support::WriteFile(SettingsFile(), "[Tivral]\nWindow.Left=-40\nWindow.Top=123\n");
  RECT shown{};
  backend.ImposePlace(1010, POINT{500, 300});
  user.At(1015, [&] { shown = StripRect(); });
  if (GetParam().drag) user.Drag(1020, IDC_DISPLAY, POINT{40, 10});
  user.Key(1080, VK_ESCAPE);
  RunPlayer();
  EXPECT_EQ(shown.left, 500);  // the strip is where the window manager put it
  EXPECT_EQ(shown.top, 300);
  const std::string settings = testing_support::ReadFile(SettingsFile());
  EXPECT_NE(settings.find(GetParam().stored), std::string::npos) << settings;
}

INSTANTIATE_TEST_SUITE_P(
    Strip, ImposedPlaceTest,
    ::testing::Values(ImposedPlaceCase{"Imposed", false, "Window.Left=-40\nWindow.Top=123\n"},
                      ImposedPlaceCase{"ImposedThenDragged", true, "Window.Left=540\nWindow.Top=310\n"}),
    [](const ::testing::TestParamInfo<ImposedPlaceCase>& info) { return std::string(info.param.name); });

TEST_F(StripTest, APressOnAButtonDoesNotDrag) {
  RECT before{}, after{};
  user.At(10, [&] { before = StripRect(); });
  // The drag is purely horizontal, so comparing the left edges is enough.
  user.Drag(20, IDC_TRACK, POINT{30, 0});
  user.At(30, [&] { after = StripRect(); });
  user.Key(40, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(after.left, before.left);
}

TEST_F(StripTest, TheStripAndItsDisplayTakeTheSavedColoursButButtonsKeepTheSystemsOwn) {
  // Colours are stored as decimal COLORREF values, with red in the lowest byte: 255 is pure red,
  // and 65535 (0x00FFFF) is red and green together, which is yellow.
  testing_support::WriteFile(SettingsFile(), "[Tivral]\nText.Color=255\nBackground.Color=65535\n");
  platform::CtlColorRequest strip, display, button;
  user.At(10, [&] {
    // The colours are copied out while the strip is up; the checks run after the player has ended.
    strip = backend.Screen(Player().m_hWnd)->colors;
    display = backend.Screen(backend.Control(IDC_DISPLAY))->colors;
    button = backend.Screen(backend.Control(IDC_PLAY))->colors;
  });
  user.Key(20, VK_RETURN);
  RunPlayer();
  EXPECT_TRUE(strip.custom);
  EXPECT_EQ(strip.background, RGB(255, 255, 0));
  EXPECT_TRUE(display.custom);
  EXPECT_EQ(display.text, RGB(255, 0, 0));
  EXPECT_EQ(display.background, RGB(255, 255, 0));
  EXPECT_FALSE(button.custom);
}

}  // namespace
