// The window-system contract (platform/framework/window_system.h), run against both
// backends: the headless one and Qt on its offscreen platform. A maker is a class with:
//
//   platform::WindowSystem& System();
//   std::optional<Shown> Look(HWND wnd);
//       What the screen shows of `wnd` (nullopt: nothing, once it is destroyed).
//   void Post(std::function<void()> call);
//       Hands `call` to the backend's input, as work from elsewhere arrives.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/framework.h"
#include "platform/framework/native_window.h"
#include "platform/framework/window_system.h"
#include "platform/headless/headless_backend.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/qt_test_backend.h"

namespace {

// Each test fills in NativeWindow records, hands them to a backend through its WindowSystem, and
// reads the outcome back through the maker's Look as a Shown, so one set of expectations fits both
// backends. The record comes first: a test changes a field and then makes the matching call, such
// as TextChanged, and the screen must then agree. The fixture owns the records for the whole test,
// and its TearDown takes down the windows a test has left standing.
struct Shown {
  std::string text;
  RECT rect{};  // on the screen
  bool visible = false;
};

class HeadlessMaker {
 public:
  platform::WindowSystem& System() { return backend_; }
  std::optional<Shown> Look(HWND wnd) {
    const platform::headless::ScreenWindow* screen = backend_.Screen(wnd);
    if (!screen) return std::nullopt;
    return Shown{screen->text, screen->rect, screen->visible};
  }
  // The call is due at the clock's present time, so the next wait can deliver it. Two posts in a
  // row may carry the same time, and the test of turns needs them to keep their order.
  void Post(std::function<void()> call) { backend_.user().At(backend_.clock().Now(), std::move(call)); }

 private:
  platform::headless::HeadlessBackend backend_;
};

class QtMaker {
 public:
  QtMaker() : backend_(testing_support::QtTestBackend()) {
    // QtTestBackend installs the backend only when it makes it; installing it again here makes it
    // the current one for each test, whatever was installed in between.
    if (backend_) platform::SetWindowSystem(backend_);
  }
  // Valid only when Usable is true; SetUp skips the test otherwise.
  platform::WindowSystem& System() { return *backend_; }
  std::optional<Shown> Look(HWND wnd) {
    QWidget* widget = platform::qt::QtBackend::WidgetOf(wnd);
    if (!widget) return std::nullopt;
    Shown shown;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      shown.text = label->text().toStdString();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      shown.text = button->text().toStdString();
    } else {
      shown.text = widget->windowTitle().toStdString();
    }
    // A child's pos() is relative to its parent, so it is mapped to its window and the window's
    // own place is added: (5, 4) in a strip at (100, 120) gives (105, 124).
    const QPoint at =
        widget->isWindow() ? widget->pos() : widget->mapTo(widget->window(), QPoint(0, 0)) + widget->window()->pos();
    // Right and bottom lie one past the last pixel, as in a RECT, so they come from the width and
    // height and not from QRect's right() and bottom().
    shown.rect = RECT{at.x(), at.y(), at.x() + widget->width(), at.y() + widget->height()};
    shown.visible = widget->isVisible();
    return shown;
  }
  void Post(std::function<void()> call) {
    platform::InputEvent event;
    event.kind = platform::InputEvent::Kind::Call;
    event.call = std::move(call);
    backend_->Post(std::move(event));
  }
  bool Usable() const { return backend_ != nullptr; }

 private:
  platform::qt::QtBackend* backend_;
};

template <typename Maker>
class WindowSystemContract : public testing::Test {
 protected:
  void SetUp() override {
    // Only a maker that has Usable is asked; for the headless one the condition is false and the
    // check is not compiled.
    if constexpr (requires { maker_.Usable(); }) {
      if (!maker_.Usable()) GTEST_SKIP() << "Qt cannot start here";
    }
  }
  // This runs after a skip too, but no window has been recorded then, so the absent backend is not
  // touched.
  void TearDown() override {
    // Children first, as the framework destroys them.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (!(*it)->destroyed) maker_.System().DestroyWindow(it->get());
    }
  }

  // A borderless top-level window, shown, as the strip is.
  HWND TopLevel(const std::string& text, RECT rect) {
    HWND wnd = Record(platform::WindowKind::Dialog, text, rect);
    wnd->style = WS_POPUP;
    wnd->visible = true;
    maker_.System().CreateWindow(wnd);
    maker_.System().VisibilityChanged(wnd);
    return wnd;
  }
  // The rect is relative to the parent. Both links between parent and child are set before
  // CreateWindow, so the backend meets a complete record.
  HWND Child(HWND parent, platform::WindowKind kind, const std::string& text, RECT rect) {
    HWND wnd = Record(kind, text, rect);
    wnd->style = WS_CHILD | WS_VISIBLE;
    wnd->visible = true;
    wnd->parent = parent;
    parent->children.push_back(wnd);
    maker_.System().CreateWindow(wnd);
    return wnd;
  }
  // A missing window fails the test without ending it, and the empty Shown lets the remaining
  // checks run.
  Shown LookAt(HWND wnd) {
    std::optional<Shown> shown = maker_.Look(wnd);
    EXPECT_TRUE(shown) << "window \"" << wnd->text << "\" on the screen";
    return shown.value_or(Shown{});
  }

  Maker maker_;

 private:
  // Makes the record alone; the backend hears of it only when the caller passes it to
  // CreateWindow.
  HWND Record(platform::WindowKind kind, const std::string& text, RECT rect) {
    auto wnd = std::make_unique<NativeWindow>();
    wnd->kind = kind;
    wnd->text = text;
    wnd->rect = rect;
    wnd->font = {"Sans", 9};
    windows_.push_back(std::move(wnd));
    return windows_.back().get();
  }
  // Handles point at the records themselves, which stay in place as the vector grows because each
  // is allocated on its own.
  std::vector<std::unique_ptr<NativeWindow>> windows_;
};

using Backends = testing::Types<HeadlessMaker, QtMaker>;
TYPED_TEST_SUITE(WindowSystemContract, Backends);

void ExpectRect(const RECT& seen, const RECT& want) {
  EXPECT_EQ(seen.left, want.left);
  EXPECT_EQ(seen.top, want.top);
  EXPECT_EQ(seen.right, want.right);
  EXPECT_EQ(seen.bottom, want.bottom);
}

TYPED_TEST(WindowSystemContract, ShowsAWindowAndItsControlsWhereTheRecordsSay) {
  HWND strip = this->TopLevel("Strip", RECT{100, 120, 400, 150});
  HWND label = this->Child(strip, platform::WindowKind::Static, "[01] 00:00", RECT{5, 4, 105, 24});
  HWND button = this->Child(strip, platform::WindowKind::Button, "Play", RECT{200, 4, 240, 24});
  const Shown shownStrip = this->LookAt(strip);
  EXPECT_TRUE(shownStrip.visible);
  EXPECT_EQ(shownStrip.text, "Strip");
  ExpectRect(shownStrip.rect, RECT{100, 120, 400, 150});
  const Shown shownLabel = this->LookAt(label);
  EXPECT_TRUE(shownLabel.visible);
  EXPECT_EQ(shownLabel.text, "[01] 00:00");
  // The label's place plus the strip's corner: 100 + 5 = 105 and 120 + 4 = 124, to 100 + 105 = 205
  // and 120 + 24 = 144.
  ExpectRect(shownLabel.rect, RECT{105, 124, 205, 144});
  const Shown shownButton = this->LookAt(button);
  EXPECT_EQ(shownButton.text, "Play");
  ExpectRect(shownButton.rect, RECT{300, 124, 340, 144});
}

TYPED_TEST(WindowSystemContract, FollowsTextPlaceAndVisibilityAsTheyChange) {
  platform::WindowSystem& system = this->maker_.System();
  HWND strip = this->TopLevel("Strip", RECT{100, 120, 400, 150});
  HWND label = this->Child(strip, platform::WindowKind::Static, "[01] 00:00", RECT{5, 4, 105, 24});
  label->text = "[02] 01:23";
  system.TextChanged(label);
  strip->text = "Other";
  system.TextChanged(strip);
  EXPECT_EQ(this->LookAt(label).text, "[02] 01:23");
  EXPECT_EQ(this->LookAt(strip).text, "Other");

  strip->rect = RECT{10, 20, 310, 50};
  system.GeometryChanged(strip);
  ExpectRect(this->LookAt(strip).rect, RECT{10, 20, 310, 50});

  // The label is hidden while the strip still shows; in Qt a child of a hidden window is not
  // visible either, so the other order would prove nothing about the label.
  label->visible = false;
  system.VisibilityChanged(label);
  EXPECT_FALSE(this->LookAt(label).visible);
  EXPECT_TRUE(this->LookAt(strip).visible);
  strip->visible = false;
  system.VisibilityChanged(strip);
  EXPECT_FALSE(this->LookAt(strip).visible);
}

TYPED_TEST(WindowSystemContract, ADestroyedWindowIsGoneFromTheScreen) {
  platform::WindowSystem& system = this->maker_.System();
  HWND strip = this->TopLevel("Strip", RECT{100, 120, 400, 150});
  HWND label = this->Child(strip, platform::WindowKind::Static, "[01] 00:00", RECT{5, 4, 105, 24});
  system.DestroyWindow(label);
  // Marked so that TearDown does not destroy it a second time.
  label->destroyed = true;
  system.DestroyWindow(strip);
  strip->destroyed = true;
  // Look is asked directly, since LookAt would count an absent window as a failure.
  EXPECT_FALSE(this->maker_.Look(label));
  EXPECT_FALSE(this->maker_.Look(strip));
}

TYPED_TEST(WindowSystemContract, WorkFromElsewhereComesInTurnAndADeadlineEndsTheWait) {
  platform::WindowSystem& system = this->maker_.System();
  std::vector<int> ran;
  this->maker_.Post([&] { ran.push_back(1); });
  this->maker_.Post([&] { ran.push_back(2); });
  const platform::Millis start = system.GetClock().Now();
  // Waits end at the deadline at the latest; what arrives before is handed over in turn.
  for (int round = 0; round < 100 && ran.size() < 2; ++round) {
    // The deadline is a time on the backend's own clock, not a duration. A wait may end empty
    // before both calls have come, so the loop tries again, up to 100 times.
    if (std::optional<platform::InputEvent> event = system.WaitForInput(system.GetClock().Now() + 50)) {
      ASSERT_EQ(event->kind, platform::InputEvent::Kind::Call);
      event->call();
    }
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // Nothing more comes: the wait ends at its deadline, empty.
  for (int round = 0; round < 100; ++round) {
    std::optional<platform::InputEvent> event = system.WaitForInput(system.GetClock().Now() + 20);
    // An event of another kind may still arrive and is passed over; only an empty answer shows
    // that the deadline ended the wait.
    if (!event) break;
    EXPECT_NE(event->kind, platform::InputEvent::Kind::Call) << "no call was posted";
  }
  EXPECT_GE(system.GetClock().Now(), start);
}

TYPED_TEST(WindowSystemContract, ALargerFontMeasuresLarger) {
  platform::WindowSystem& system = this->maker_.System();
  const platform::FontMetrics small = system.MeasureFont({"Sans", 8});
  const platform::FontMetrics large = system.MeasureFont({"Sans", 16});
  EXPECT_GT(small.averageWidth, 0);
  EXPECT_GT(small.height, 0);
  EXPECT_GT(large.averageWidth, small.averageWidth);
  EXPECT_GT(large.height, small.height);
}

}  // namespace
