// Faults reach the notification area: on an X server whose window manager runs one (icewm,
// started by tray_test.sh), a fault line shows as a message of the strip's tray icon, whether
// it is said on another thread while the icon shows or before the icon is there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <string>
#include <thread>

#include "app/player_app.h"
#include "platform/fault_notice.h"
#include "platform/framework/ui_thread.h"
#include "platform/mci/mci_testing.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/qt_test_backend.h"
#include "tests/support/test_support.h"
#include "ui/player_dlg.h"

using platform::qt::QtBackend;

namespace {

// How long a message may take to show on a busy machine.
constexpr int kShowLimitMs = 10'000;
constexpr int kLookEveryMs = 20;

// A fault whose line is `line`.
platform::Fault Said(const QString& line) {
  return platform::Failure(platform::FaultKind::ReadFailed, line.toStdString());
}

// The texts of the message Qt shows beside an X tray icon (a tooltip window of its own), or
// nothing while none shows.
QStringList ShownMessage() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || qstrcmp(w->metaObject()->className(), "QBalloonTip") != 0) continue;
    QStringList texts;
    for (const QLabel* label : w->findChildren<QLabel*>()) texts << label->text();
    return texts;
  }
  return {};
}

class QtTrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend_ = testing_support::QtTestBackend();
    ASSERT_NE(backend_, nullptr);
  }

  QtTrayTest() : configEnv_("XDG_CONFIG_HOME", config_.path().string()), deviceEnv_("CDAUDIO_DEVICE", "virtual") {
    mci_testing::ReloadEnvironment();
  }

  // Runs the player; once its icon is in the notification area, `act` runs, and then the
  // texts of the first message that shows `line` are answered (none after the limit). The
  // player quits through its shut-down, which takes the icon away again.
  QStringList MessageShownAfter(const std::function<void()>& act, const QString& line) {
    QStringList shown;
    QDeadlineTimer limit(kShowLimitMs);
    bool acted = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      CPlayerDlg* dlg = CPlayerDlg::Instance();
      if (!dlg) return;
      if (!acted && !platform::UiThread::Get().trayIcons().empty()) {
        acted = true;
        act();
      }
      const QStringList texts = ShownMessage();
      if (texts.contains(line) || limit.hasExpired()) {
        shown = texts;
        look.stop();
        dlg->OnCancel();
      }
    });
    look.start(kLookEveryMs);
    ThePlayerApp().InitInstance();
    return shown;
  }

  static QtBackend* backend_;
  testing_support::TempDir config_;
  testing_support::ScopedEnv configEnv_, deviceEnv_;
};

QtBackend* QtTrayTest::backend_ = nullptr;

TEST_F(QtTrayTest, TheDesktopHasANotificationArea) { ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()); }

TEST_F(QtTrayTest, AFaultSaidOnAnotherThreadShowsAsTheIconsMessage) {
  const QString line = "the sound output \"default\" was lost while playing";
  const QStringList shown =
      MessageShownAfter([&] { std::thread([&] { platform::NoticeFault(Said(line)); }).join(); }, line);
  EXPECT_TRUE(shown.contains(line)) << shown.join(" | ").toStdString();
  EXPECT_TRUE(shown.contains("Tivral")) << shown.join(" | ").toStdString();
}

TEST_F(QtTrayTest, AFaultSaidBeforeTheIconIsThereShowsOnceItIs) {
  const QString line = "the disc image /tmp/gone.cue cannot be read";
  platform::NoticeFault(Said(line));
  // The line reaches the backend while no icon is there to show it.
  QCoreApplication::processEvents();
  const QStringList shown = MessageShownAfter([] {}, line);
  EXPECT_TRUE(shown.contains(line)) << shown.join(" | ").toStdString();
}

}  // namespace
