// The framework on the headless backend: routing, dialogs, input, timers and message boxes.

#include "platform/framework/framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/ui_thread.h"
#include "platform/headless/headless_backend.h"
#include "tests/platform/framework/test_resources.h"

using platform::Millis;
using platform::headless::HeadlessBackend;

namespace {

// Writes a line to log from its handlers, so a test can compare what happened, in order, with one
// expected vector. DoModal blocks until the dialog ends; a test therefore scripts its input on the
// backend first, then calls DoModal, and reads log afterwards.
class TestDialog : public CDialog {
 public:
  explicit TestDialog(HeadlessBackend& backend, UINT id = kTestDialog) : CDialog(id), backend_(backend) {}

  std::vector<std::string> log;
  // Runs inside OnInitDialog, after the base class, so a test can start timers or move the window
  // before the first scripted step.
  std::function<void(TestDialog&)> onInit;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Calling an empty std::function throws, and several tests leave onInit unset.
    if (onInit) onInit(*this);
    return TRUE;
  }
  void OnCancel() override {
    // Logged before the base call, which ends the dialog with IDCANCEL. Escape and WM_CLOSE both
    // end up here.
    log.push_back("cancel");
    CDialog::OnCancel();
  }
  void OnGo() { log.push_back("go"); }
  void OnFirst(UINT id) { log.push_back("first " + std::to_string(id)); }
  void OnSecond(UINT id) { log.push_back("second " + std::to_string(id)); }
  // Stamps the tick with the simulated clock in milliseconds, so the timer tests can check when a
  // tick was delivered and not just that it came.
  void OnTimer(UINT_PTR id) {
    log.push_back("tick " + std::to_string(id) + " @" + std::to_string(backend_.clock().Now()));
  }
  // Answers HTCAPTION for a client-area point while the left button is down, so default processing
  // drags the window as if by a title bar. Other hits pass through unchanged: an edge pixel is not
  // HTCLIENT and starts no drag. The button test is for nonzero, so a press latched since the last
  // query counts as well as a held button.
  LRESULT OnNcHitTest(POINT) {
    const LRESULT hit = Default();
    return hit == HTCLIENT && GetAsyncKeyState(VK_LBUTTON) ? HTCAPTION : hit;
  }
  void OnRButtonDown(UINT, POINT p) {
    log.push_back("right " + std::to_string(p.x) + "," + std::to_string(p.y));
    Default();
  }

 protected:
  // Order matters, because the search ends at the first match: ids 0x105 to 0x110 lie in both
  // command ranges and go to OnFirst. The map is built once and shared by all instances, which
  // works because it holds member pointers and no particular dialog. Chaining to CDialog's map
  // keeps the base class's routes reachable.
  const platform::MessageMap* GetMessageMap() const override {
    // clang-format off
    static const platform::MessageMap map(CDialog::GetMessageMap(), {
        route::ButtonClick(kGo, &TestDialog::OnGo),
        route::CommandRange(0x100, 0x110, &TestDialog::OnFirst),
        route::CommandRange(0x105, 0x120, &TestDialog::OnSecond),
        route::Timer(&TestDialog::OnTimer),
        route::NcHitTest(&TestDialog::OnNcHitTest),
        route::Mouse(WM_RBUTTONDOWN, &TestDialog::OnRButtonDown),
        route::DefaultOnly(WM_CLOSE),
    });
    // clang-format on
    return &map;
  }

 private:
  // Held by reference for the clock in OnTimer, so the backend must outlive the dialog.
  HeadlessBackend& backend_;
};

class FrameworkTest : public ::testing::Test {
 protected:
  // Must stay ahead of user, which binds to an object the backend hands out; members are
  // initialised in declaration order.
  HeadlessBackend backend;
  platform::headless::ScriptedUser& user = backend.user();
  // Its name becomes the caption of AfxMessageBox, and the colour test sets the dialog colours
  // through it.
  CWinApp app{"Framework Test"};
};

TEST_F(FrameworkTest, FirstMatchingEntryWinsAndTheRestGetDefaultProcessing) {
  TestDialog dlg(backend);
  // Steps are queued here and run from inside DoModal, once the simulated clock reaches their
  // time. They capture locals by reference, so those must live until DoModal returns.
  user.At(10, [&] {
    // The ends of both ranges and their neighbours: 0x100, 0x105 and 0x110 reach OnFirst, 0x111
    // and 0x120 reach OnSecond, and 0x121 and 0x0FF match neither and log nothing. The log shows
    // the ids in decimal, so 0x105 reads 261.
    for (UINT id : {0x100u, 0x105u, 0x110u, 0x111u, 0x120u, 0x121u, 0x0FFu})
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0));
  });
  user.Close(20);  // WM_CLOSE has a default-only entry, and default makes it cancel
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.log,
            (std::vector<std::string>{"first 256", "first 261", "first 272", "second 273", "second 288", "cancel"}));
}

TEST_F(FrameworkTest, KeysBecomeTheDialogCommands) {
  struct Case {
    int key;
    INT_PTR result;
    bool cancelled;
  };
  for (const Case c : {Case{VK_ESCAPE, IDCANCEL, true}, Case{VK_RETURN, IDOK, false}}) {
    TestDialog dlg(backend);
    // The clock carries on from the previous dialog, so the key is timed from now and not from
    // zero.
    user.Key(backend.clock().Now() + 10, c.key);
    EXPECT_EQ(dlg.DoModal(), c.result);
    // Return ends the dialog without passing through OnCancel, so its log has no "cancel".
    EXPECT_EQ(!dlg.log.empty() && dlg.log.back() == "cancel", c.cancelled);
  }
}

TEST_F(FrameworkTest, UnsoundTemplatesAreRefusedWithoutAWindow) {
  // Id 999 is not in the resource table, kBrokenDialog lacks the kGo button whose click the
  // message map routes, and kDuplicateDialog holds two controls with the id kGo.
  for (UINT id : {999u, static_cast<UINT>(kBrokenDialog), static_cast<UINT>(kDuplicateDialog)}) {
    TestDialog dlg(backend, id);
    bool initialised = false;
    dlg.onInit = [&](TestDialog&) { initialised = true; };
    // The result is -1, which differs from IDOK and IDCANCEL, and OnInitDialog is never reached.
    EXPECT_EQ(dlg.DoModal(), -1) << id;
    EXPECT_FALSE(initialised) << id;
  }
}

TEST(DialogUnits, FontMappingKeepsTheBitmapFacesFloor) {
  struct Case {
    const char* face;
    int points;
    const char* wantFace;
    int wantPoints;
  };
  // MS Sans Serif is raised from 6 to 8 points but left alone at 10. Arial maps to the same face
  // yet stays at 6, so the floor depends on the requested name and not on the face it maps to.
  for (const Case c : {Case{"MS Sans Serif", 6, "Sans Serif", 8}, Case{"MS Sans Serif", 10, "Sans Serif", 10},
                       Case{"Arial", 6, "Sans Serif", 6}, Case{"Courier New", 6, "Courier New", 6}}) {
    const platform::FontSpec f = platform::EffectiveFont({c.face, c.points, 0, false, 1});
    EXPECT_EQ(f.face, c.wantFace) << c.face;
    EXPECT_EQ(f.pointSize, c.wantPoints) << c.face << " " << c.points;
  }
  // x = d * width / 4, y = d * height / 8, to the nearest pixel.
  const platform::FontMetrics base{6, 13};
  // Left is 1 * 6 / 4 = 1.5, rounded to 2; top is 1 * 13 / 8 = 1.625, also 2; right is exactly
  // 135; bottom is 9 * 13 / 8 = 14.625, rounded to 15.
  const RECT r = platform::MapDialogRect(RECT{1, 1, 90, 9}, base);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 135);
  EXPECT_EQ(r.bottom, 15);
}

TEST_F(FrameworkTest, ControlsArePlacedFromDialogUnitsInsideTheEdge) {
  TestDialog dlg(backend);
  RECT window{}, go{};
  user.At(10, [&] {
    dlg.GetWindowRect(&window);
    ::GetWindowRect(dlg.GetDlgItem(kGo)->m_hWnd, &go);
  });
  user.Key(20, VK_ESCAPE);
  dlg.DoModal();
  // 6-point MS Sans Serif renders at 8 points: 6 x 13 base units on the headless screen.
  EXPECT_EQ(window.right - window.left, 135 + 2);
  // Ten units high is 10 * 13 / 8 = 16.25, rounded to 16. The 2 added here and to the width is the
  // static edge, one pixel on each side.
  EXPECT_EQ(window.bottom - window.top, 16 + 2);
  // The button starts at 50 units, or 75 pixels, counted from inside the one-pixel edge; its 20
  // units of width make 30 pixels.
  EXPECT_EQ(go.left, 1 + 75);
  EXPECT_EQ(go.right - go.left, 30);
}

TEST_F(FrameworkTest, ButtonsClickOnPressAndReleaseOverThem) {
  TestDialog dlg(backend);
  user.Click(10, kGo);
  user.PressOn(20, VK_LBUTTON, kGo);  // released elsewhere: no click
  user.MoveTo(21, POINT{500, 500});
  user.Release(22, VK_LBUTTON);
  user.Click(30, kOther);             // nothing takes it
  user.PressOn(40, VK_RBUTTON, kGo);  // a button keeps its right presses
  user.Release(41, VK_RBUTTON);
  user.PressOn(50, VK_RBUTTON, kLabel);  // the label lets the press through to the dialog
  user.Release(51, VK_RBUTTON);
  user.Key(60, VK_ESCAPE);
  dlg.DoModal();
  // The right press lands in the middle of the label: 50 by 10 units is 75 by 16 pixels, so the
  // dialog sees the client point 37,8.
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"go", "right 37,8", "cancel"}));
  EXPECT_EQ(backend.Misses(), 0);
}

TEST_F(FrameworkTest, DraggingTheSurfaceMovesTheWindowButNotFromItsEdgeOrAButton) {
  TestDialog dlg(backend);
  RECT before{}, afterDrag{}, afterEdge{}, afterButton{};
  // Moves the window off the screen corner, so a change in either direction would show in the
  // positions read later.
  dlg.onInit = [&](TestDialog& d) { d.SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); };
  user.At(5, [&] { dlg.GetWindowRect(&before); });
  // The label lets the hit through to the dialog, whose OnNcHitTest turns it into a caption hit.
  // The window moves by the offset, from 100,100 to 130,140.
  user.Drag(10, kLabel, POINT{30, 40});
  user.At(11, [&] { dlg.GetWindowRect(&afterDrag); });
  // Starts where the previous drag left the window, so this step depends on that one having
  // worked.
  user.Drag(20, POINT{130, 140}, POINT{50, 50});  // the window's top-left pixel is its edge
  user.At(21, [&] { dlg.GetWindowRect(&afterEdge); });
  user.Drag(30, kGo, POINT{2, 1});  // stays on the button, so it is a click
  user.At(31, [&] { dlg.GetWindowRect(&afterButton); });
  user.Key(40, VK_ESCAPE);
  dlg.DoModal();
  EXPECT_EQ(before.left, 100);
  EXPECT_EQ(afterDrag.left, 130);
  EXPECT_EQ(afterDrag.top, 140);
  EXPECT_EQ(afterEdge.left, 130);
  EXPECT_EQ(afterButton.left, 130);
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"go", "cancel"}));
}

TEST_F(FrameworkTest, SettingATimerAgainReplacesItsPeriod) {
  TestDialog dlg(backend);
  // The first period counts from time 0, giving ticks at 100, 200 and 300.
  dlg.onInit = [](TestDialog& d) { d.SetTimer(0, 100); };
  // Replaces the period and restarts the count: the tick due at 400 never comes, and the next are
  // at 350 + 1000 = 1350 and at 2350.
  user.At(350, [&] { dlg.SetTimer(0, 1000); });
  user.Key(2400, VK_ESCAPE);
  dlg.DoModal();
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"tick 0 @100", "tick 0 @200", "tick 0 @300", "tick 0 @1350",
                                               "tick 0 @2350", "cancel"}));
}

TEST_F(FrameworkTest, TicksMissedWhileAsleepArriveAsOne) {
  TestDialog dlg(backend);
  dlg.onInit = [](TestDialog& d) { d.SetTimer(7, 100); };
  // Sleeps from 50 to 500, past the due times 100, 200, 300, 400 and 500. They collapse into one
  // tick at 500, and the normal rhythm goes on at 600.
  user.At(50, [] { ::Sleep(450); });
  user.Key(650, VK_ESCAPE);
  dlg.DoModal();
  EXPECT_EQ(dlg.log, (std::vector<std::string>{"tick 7 @500", "tick 7 @600", "cancel"}));
}

TEST_F(FrameworkTest, MessageBoxesKeepTicksComingAndBlockInput) {
  TestDialog dlg(backend);
  int result = 0, appResult = 0;
  HWND strip = nullptr;
  dlg.onInit = [&](TestDialog& d) {
    d.SetTimer(0, 100);
    strip = d.m_hWnd;
  };
  // Answers are used up in the order they are queued: the first box gets IDOK after 250 ms, the
  // second IDCANCEL at once.
  user.AnswerMessageBox(IDOK, 250);
  user.AnswerMessageBox(IDCANCEL, 0);
  user.At(1000, [&] {
    // Restarting the timer at 1000 puts its ticks at 1100 and 1200, inside the 250 ms the first
    // box is up.
    dlg.KillTimer(0);
    dlg.SetTimer(0, 100);
    result = dlg.MessageBox("hello\nthere", "A caption", MB_OKCANCEL);
    // Stopped before the second box, so the ticks collected below come from the first one.
    dlg.KillTimer(0);
    appResult = AfxMessageBox("second");
  });
  user.Click(1150, kGo);  // the box is up: the dialog takes no input
  user.Key(1300, VK_ESCAPE);
  dlg.DoModal();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(appResult, IDCANCEL);
  ASSERT_EQ(backend.MessageBoxes().size(), 2u);
  const auto& box = backend.MessageBoxes()[0];
  EXPECT_EQ(box.request.text, "hello\nthere");
  EXPECT_EQ(box.request.caption, "A caption");
  EXPECT_EQ(box.request.owner, strip);
  EXPECT_EQ(box.shownAt, 1000);
  EXPECT_EQ(box.answeredAt, 1250);
  EXPECT_EQ(backend.MessageBoxes()[1].request.caption, "Framework Test");
  std::vector<std::string> during;
  // Twelve characters means a four-digit time, so "tick 0 @1100" passes and "tick 0 @100", with
  // eleven, does not. A tick at 1000 would pass too, and its absence shows that KillTimer
  // cancelled it.
  for (const auto& line : dlg.log)
    if (line.starts_with("tick 0 @1") && line.size() == 12) during.push_back(line);
  EXPECT_EQ(during, (std::vector<std::string>{"tick 0 @1100", "tick 0 @1200"}));
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "go"), 0);
}

TEST_F(FrameworkTest, AsyncButtonStateLatchesAPressUntilTheNextQuery) {
  TestDialog dlg(backend);
  std::vector<short> states;
  // The query itself clears the latch, so the number and order of these calls decide the later
  // results.
  auto query = [&] { states.push_back(GetAsyncKeyState(VK_RBUTTON)); };
  user.At(5, query);  // never pressed
  user.PressOutside(10, VK_RBUTTON);
  user.At(11, query);  // down
  user.At(12, query);  // still down
  user.Release(13, VK_RBUTTON);
  user.At(14, query);  // up, and the press was seen already
  user.PressOutside(20, VK_RBUTTON);
  user.Release(20, VK_RBUTTON);
  user.At(21, query);  // a press since the last query counts once
  user.At(22, query);
  user.Key(30, VK_ESCAPE);
  dlg.DoModal();
  ASSERT_EQ(states.size(), 6u);
  EXPECT_EQ(states[0], 0);
  // Checks the held bit alone, because the low bit may also report the fresh press.
  EXPECT_NE(states[1] & 0x8000, 0);
  EXPECT_NE(states[2] & 0x8000, 0);
  EXPECT_EQ(states[3], 0);
  // Exactly 1: the button is up again by now, so the high bit is clear and just the latch remains.
  EXPECT_EQ(states[4], 1);
  EXPECT_EQ(states[5], 0);
}

TEST_F(FrameworkTest, WindowPositionAndLayers) {
  TestDialog dlg(backend);
  struct Seen {
    RECT rect;
    bool topmost;
  };
  std::vector<Seen> seen;
  auto look = [&] {
    const auto* s = backend.Screen(dlg.m_hWnd);
    seen.push_back({s->rect, s->topmost});
  };
  user.At(10, [&] {
    // SWP_NOSIZE makes the two zero sizes ignored; the later calls add SWP_NOMOVE, so they change
    // the layer alone.
    dlg.SetWindowPos(&CWnd::wndTop, -40, 25, 0, 0, SWP_NOSIZE);
    look();
    dlg.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    look();
    dlg.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    look();
    dlg.SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    look();
  });
  user.Key(20, VK_ESCAPE);
  dlg.DoModal();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].rect.left, -40);
  EXPECT_EQ(seen[0].rect.top, 25);
  EXPECT_EQ(seen[0].rect.right - seen[0].rect.left, 137);  // size unchanged
  EXPECT_FALSE(seen[0].topmost);
  EXPECT_TRUE(seen[1].topmost);
  EXPECT_EQ(seen[1].rect.left, -40);  // position unchanged
  EXPECT_TRUE(seen[2].topmost);       // "top" keeps the layer
  EXPECT_FALSE(seen[3].topmost);
}

TEST_F(FrameworkTest, TextFocusAndActivationReachTheScreen) {
  TestDialog dlg(backend);
  HWND label = nullptr;
  user.At(10, [&] {
    dlg.SetDlgItemText(kLabel, "12:34");
    label = dlg.GetDlgItem(kLabel)->m_hWnd;
    ::SetFocus(label);
    ::SetActiveWindow(label);
  });
  // Checked while the dialog is still open, in a later step than the changes.
  user.At(20, [&] {
    EXPECT_EQ(backend.TextOf(kLabel), "12:34");
    EXPECT_EQ(backend.Focus(), label);
    EXPECT_EQ(backend.Active(), dlg.m_hWnd);  // a control activates its top-level window
  });
  user.Key(30, VK_ESCAPE);
  dlg.DoModal();
}

TEST_F(FrameworkTest, DialogColoursPaintBackgroundAndStaticsButNotButtons) {
  app.SetDialogBkColor(RGB(0, 0, 0), RGB(0, 255, 0));
  TestDialog dlg(backend);
  user.At(10, [&] { dlg.Invalidate(TRUE); });
  user.Key(20, VK_ESCAPE);
  platform::CtlColorRequest dialogColors, labelColors, buttonColors;
  int erases = 0;
  // Queued after the key at 20 but runs before it, since steps run by time and not in the order
  // they were added. It has to look between the repaint at 10 and the close at 20.
  user.At(15, [&] {
    dialogColors = backend.Screen(dlg.m_hWnd)->colors;
    labelColors = backend.Screen(backend.Control(kLabel))->colors;
    buttonColors = backend.Screen(backend.Control(kGo))->colors;
    erases = backend.Screen(dlg.m_hWnd)->erases;
  });
  dlg.DoModal();
  EXPECT_TRUE(dialogColors.custom);
  EXPECT_EQ(dialogColors.background, RGB(0, 0, 0));
  EXPECT_TRUE(labelColors.custom);
  EXPECT_EQ(labelColors.text, RGB(0, 255, 0));
  EXPECT_FALSE(buttonColors.custom);
  EXPECT_EQ(erases, 3);  // created, shown, then repainted with its background
}

TEST_F(FrameworkTest, AStripThatNeverEndsIsStoppedAtTheTimeLimit) {
  TestDialog dlg(backend);
  dlg.onInit = [](TestDialog& d) { d.SetTimer(0, 1000); };
  // Nothing in the script closes this dialog, so the limit is what ends DoModal. At 5500 the ticks
  // at 1000 to 5000 have arrived, which makes five.
  backend.SetTimeLimit(5500);
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(std::count_if(dlg.log.begin(), dlg.log.end(), [](const std::string& s) { return s.starts_with("tick"); }),
            5);
}

}  // namespace
