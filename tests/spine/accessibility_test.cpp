// What a screen reader is told about the strip, and its presses of the buttons.

#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"

using Strings = std::vector<std::string>;

namespace {

class AccessibilityTest : public SpineTest {
 protected:
  AccessibilityTest() { UseDrive({cdaudio::BuiltInDisc()}); }
  // Gives the name first and the description second, or two empty strings when there is no such
  // control.
  std::pair<std::string, std::string> NameOf(int id) const {
    HWND c = backend.Control(id);
    return c ? std::pair{c->accessibleName, c->accessibleDescription} : std::pair<std::string, std::string>{};
  }
};

TEST_F(AccessibilityTest, EveryControlIsNamedAndTheStopButtonByWhatPressingItDoes) {
  std::string window;
  std::map<int, std::pair<std::string, std::string>> atStart;
  std::string stopWhilePlaying, stopWithTheDoorOpen, stopWhileOpening, trackAfterNext;
  user.At(500, [&] {
    window = backend.TopDialog()->accessibleName;
    for (int id : {IDC_PREV, IDC_TRACK, IDC_NEXT, IDC_PLAY, IDC_STOP, IDC_DISPLAY}) atStart[id] = NameOf(id);
  });
  user.Click(1000, IDC_PLAY);
  user.At(2500, [&] { stopWhilePlaying = NameOf(IDC_STOP).first; });
  user.Click(2600, IDC_NEXT);
  user.At(2900, [&] { trackAfterNext = NameOf(IDC_TRACK).first; });
  user.Click(3000, IDC_STOP);  // stops
  user.Click(4000, IDC_STOP);  // opens the door: "Close" until the poll reads it open
  user.At(4001, [&] { stopWhileOpening = NameOf(IDC_STOP).first; });
  user.At(6000, [&] { stopWithTheDoorOpen = NameOf(IDC_STOP).first; });
  user.Key(6100, VK_RETURN);
  RunPlayer();

  EXPECT_EQ(window, "Tivral");
  EXPECT_EQ(atStart[IDC_PREV].first, "Previous track");
  // Named by the number it shows, which "%i " writes with a space after it.
  EXPECT_EQ(atStart[IDC_TRACK].first, "Track 1");
  EXPECT_EQ(trackAfterNext, "Track 2");
  EXPECT_EQ(atStart[IDC_NEXT].first, "Next track");
  EXPECT_EQ(atStart[IDC_PLAY].first, "Play");
  EXPECT_EQ(atStart[IDC_STOP].first, "Open the door");
  for (int id : {IDC_PREV, IDC_TRACK, IDC_NEXT, IDC_PLAY, IDC_STOP, IDC_DISPLAY}) {
    EXPECT_FALSE(atStart[id].second.empty()) << "control " << id << " has no description";
  }
  // The display has no name of its own: it is read by the time it shows.
  EXPECT_EQ(atStart[IDC_DISPLAY].first, "");
  EXPECT_EQ(stopWhilePlaying, "Stop");
  EXPECT_EQ(stopWhileOpening, "Close the door");
  EXPECT_EQ(stopWithTheDoorOpen, "Close the door");
}

// The commands the player sent from 500 ms on, without the poll's own reads.
Strings WithoutPolls(const Strings& all) {
  // Drops each run of exactly these three commands. Next and Previous also read the track and the
  // position, but a seek or play follows instead of the mode, so their reads stay in the list.
  Strings out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i + 2 < all.size() && all[i] == "status cdaudio current track wait" &&
        all[i + 1] == "status cdaudio position wait" && all[i + 2] == "status cdaudio mode") {
      // Together with the loop's own ++i this passes over all three commands.
      i += 2;
      continue;
    }
    out.push_back(all[i]);
  }
  return out;
}

// The parameter is true for presses through the screen reader and false for mouse clicks; both
// must give the same list.
class PressTest : public AccessibilityTest, public ::testing::WithParamInterface<bool> {};

// A press through the screen reader sends what a click sends, from every button.
TEST_P(PressTest, SendsWhatAClickSends) {
  const bool byScreenReader = GetParam();
  std::size_t before = 0;
  Strings sent;
  user.At(500, [&] { before = Commands().size(); });
  platform::Millis t = 1000;
  for (int id : {IDC_NEXT, IDC_PLAY, IDC_NEXT, IDC_PREV, IDC_STOP, IDC_STOP}) {
    if (byScreenReader) {
      user.Press(t, id);
    } else {
      user.Click(t, id);
    }
    t += 1000;
  }
  user.At(t, [&] { sent = WithoutPolls(CommandsFrom(before)); });
  user.Key(t + 100, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(backend.Misses(), 0);
  EXPECT_EQ(sent, (Strings{
                      "status cdaudio mode",
                      "status cdaudio ready",  // Next: is the drive ready?
                      "status cdaudio current track wait",
                      "status cdaudio position wait",
                      "seek cdaudio to 2",
                      "status cdaudio mode",
                      "status cdaudio ready",
                      "play cdaudio from 2",  // Play
                      "status cdaudio mode",
                      "status cdaudio ready",  // Next while playing
                      "status cdaudio current track wait",
                      "status cdaudio position wait",
                      "play cdaudio from 3",
                      "status cdaudio current track wait",
                      "status cdaudio position wait",  // Previous
                      "play cdaudio from 2",
                      "status cdaudio mode",
                      "stop cdaudio wait",  // Stop
                      "status cdaudio mode",
                      "set cdaudio door open wait",  // Open the door
                  }));
}

INSTANTIATE_TEST_SUITE_P(ByMouseAndByScreenReader, PressTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Press" : "Click"; });

// The menu opens at 1000 and the press comes at 1500, while it is still up. On a stopped disc Next
// would end in a seek, as PressTest shows, so the lack of one proves the press was ignored; other
// commands may come from the menu choice.
TEST_F(AccessibilityTest, APressWhileAMenuIsOpenDoesNothing) {
  std::size_t before = 0;
  Strings sent;
  user.At(500, [&] { before = Commands().size(); });
  user.ChooseMenuItem(0, 2000);
  user.Click(1000, IDC_TRACK);
  user.Press(1500, IDC_NEXT);
  user.At(4000, [&] { sent = WithoutPolls(CommandsFrom(before)); });
  user.Key(4100, VK_RETURN);
  RunPlayer();
  for (const std::string& c : sent) EXPECT_FALSE(c.starts_with("seek")) << c;
}

}  // namespace
