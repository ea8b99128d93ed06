// The strip on real Qt widgets, on Qt's offscreen platform: where the controls sit and what
// a grab of the strip shows. Run at 96 DPI and again at a device pixel ratio of 2.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/player_app.h"
#include "platform/framework/ui_thread.h"
#include "platform/mci/mci_testing.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_widgets.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "tests/qt/qt_test_backend.h"
#include "tests/support/test_support.h"
#include "ui/player_dlg.h"

using platform::qt::QtBackend;

namespace {

class QtStripTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    backend_ = testing_support::QtTestBackend();
    ASSERT_NE(backend_, nullptr);
  }

  QtStripTest()
      : configEnv_("XDG_CONFIG_HOME", config_.path().string()),
        deviceEnv_("CDAUDIO_DEVICE", "virtual"),
        traceEnv_("CDAUDIO_TRACE", std::nullopt) {
    mci_testing::ReloadEnvironment();
  }

  // Runs the player and calls `look` once the strip is on screen; then ends it through OK.
  void WhileShown(const std::function<void(CPlayerDlg&)>& look) {
    // The timer is queued before InitInstance starts the loop that fires it. An ASSERT that fails
    // inside `look` returns from `look` alone, so EndDialog still runs and the player still ends.
    QTimer::singleShot(50, [look] {
      CPlayerDlg* dlg = CPlayerDlg::Instance();
      ASSERT_NE(dlg, nullptr);
      // Events still pending after the strip is shown are handled first, so `look` finds it
      // settled.
      QCoreApplication::processEvents();
      look(*dlg);
      dlg->EndDialog(IDOK);
    });
    // Blocks until EndDialog has been called, which is why callers may let `look` capture their
    // locals by reference.
    ThePlayerApp().InitInstance();
  }

  // Turns template units into pixels using the metrics of the strip's font. The two corners are
  // mapped and the size is their difference, so the result doesn't come from mapping a width on
  // its own.
  static QRect Mapped(short x, short y, short cx, short cy) {
    const platform::FontMetrics base = backend_->MeasureFont(platform::EffectiveFont(res::kStrip.font));
    const RECT r = platform::MapDialogRect(RECT{x, y, x + cx, y + cy}, base);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  // Static because SetUpTestSuite is, and because one backend serves all the tests of the process;
  // the fixture doesn't delete it.
  static QtBackend* backend_;
  // Must stay declared before configEnv_, whose initialiser takes this directory's path.
  testing_support::TempDir config_;
  testing_support::ScopedEnv configEnv_, deviceEnv_, traceEnv_;
};

QtBackend* QtStripTest::backend_ = nullptr;

TEST_F(QtStripTest, ControlsSitWhereTheTemplatePutsThemInsideTheEdge) {
  WhileShown([](CPlayerDlg& dlg) {
    QWidget* strip = QtBackend::WidgetOf(dlg.m_hWnd);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->screen()->logicalDotsPerInch(), 96);
    const platform::FontMetrics base = backend_->MeasureFont(platform::EffectiveFont(res::kStrip.font));
    // 8 points at 96 DPI: a legible line, whatever sans face the desktop has.
    EXPECT_GE(base.height, 11);
    EXPECT_LE(base.height, 18);
    EXPECT_GE(base.averageWidth, 5);
    EXPECT_LE(base.averageWidth, 9);
    // The strip is 90 by 9 template units plus an edge of one pixel on each side, hence 2 more in
    // both directions. The same edge moves each control by (1, 1) below.
    EXPECT_EQ(strip->size(), Mapped(0, 0, 90, 9).size() + QSize(2, 2));
    EXPECT_TRUE(strip->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(strip->windowFlags() & Qt::Tool);
    for (const platform::ControlTemplate& c : res::kStrip.controls) {
      SCOPED_TRACE(c.id);
      QWidget* w = QtBackend::WidgetOf(dlg.GetDlgItem(c.id)->m_hWnd);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->geometry(), Mapped(c.x, c.y, c.cx, c.cy).translated(1, 1));
      EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
      EXPECT_TRUE(w->isVisible());
    }
  });
}

TEST_F(QtStripTest, AGrabShowsTheSavedColoursAndSystemButtons) {
  testing_support::WriteFile(config_.path() / "cdplayer.ini",
                             "[Tivral]\nText.Color=255\nBackground.Color=16711680\n");  // red on blue
  QImage image;
  QColor buttonFace;
  QRect display, play;
  qreal ratio = 0;
  WhileShown([&](CPlayerDlg& dlg) {
    QWidget* strip = QtBackend::WidgetOf(dlg.m_hWnd);
    const QPixmap grab = strip->grab();
    ratio = grab.devicePixelRatio();
    image = grab.toImage();
    image.setDevicePixelRatio(1);
    display = QtBackend::WidgetOf(dlg.GetDlgItem(IDC_DISPLAY)->m_hWnd)->geometry();
    QWidget* playButton = QtBackend::WidgetOf(dlg.GetDlgItem(IDC_PLAY)->m_hWnd);
    play = playButton->geometry();
    buttonFace = playButton->palette().color(QPalette::Button);
  });
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(ratio, QApplication::primaryScreen()->devicePixelRatio());
  image.save(QString::fromStdString(
      (std::filesystem::path(TIVRAL_TEST_OUTPUT) / ("strip-offscreen-" + std::to_string(int(ratio)) + "x.png"))
          .string()));
  auto at = [&](int x, int y) { return image.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
  // The bare surface between the display and ">".
  EXPECT_EQ(at(play.left() - 1, play.center().y()), QColor(0, 0, 255));
  // The display's text is drawn in the text colour on the background colour.
  int red = 0, blue = 0;
  for (int y = display.top(); y <= display.bottom(); ++y) {
    for (int x = display.left(); x <= display.right(); ++x) {
      const QColor c = at(x, y);
      if (c.red() > 200 && c.blue() < 60) ++red;
      if (c == QColor(0, 0, 255)) ++blue;
    }
  }
  EXPECT_GT(red, 5);
  EXPECT_GT(blue, display.width() * display.height() / 2);
  // Buttons keep the system's face: their corner region is neither of the two colours.
  const QColor face = at(play.left() + 2, play.bottom() - 2);
  EXPECT_NE(face, QColor(0, 0, 255));
  EXPECT_LT(std::abs(face.lightness() - buttonFace.lightness()), 40);
}

TEST_F(QtStripTest, TheDisplaysTimesLookAsAPlainLabelDrawsThem) {
  // In turn, as the poll shows them: most change by their digits alone, which the display
  // draws at the places of the last layout; a change of length or of characters lays out anew.
  const char* const texts[] = {"00:00    03:20",
                               "00:01    03:20",
                               "00:12    03:20",
                               "07:45    03:20",
                               "59:59    99:59",
                               "10:08    00:01",
                               "",
                               "01:02    04:05",
                               "1:02    04:05",
                               "11:11    11:11",
                               "12:34    56:78",
                               "90:12    34:56",
                               "--:--    --:--",
                               "00:00    00:00"};
  int reused = 0;
  WhileShown([&](CPlayerDlg& dlg) {
    auto* display = static_cast<platform::qt::StaticLabel*>(QtBackend::WidgetOf(dlg.GetDlgItem(IDC_DISPLAY)->m_hWnd));
    QLabel plain(display->parentWidget());
    plain.setGeometry(display->geometry());
    plain.setFont(display->font());
    plain.setPalette(display->palette());
    plain.setAutoFillBackground(display->autoFillBackground());
    plain.setAlignment(display->alignment());
    plain.setTextFormat(Qt::PlainText);
    // In the system's colours, then in colours of the user's.
    for (const bool coloured : {false, true}) {
      if (coloured) {
        QPalette palette = display->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 255));
        palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
        display->setPalette(palette);
        display->setAutoFillBackground(true);
        plain.setPalette(palette);
        plain.setAutoFillBackground(true);
      }
      for (const char* text : texts) {
        SCOPED_TRACE(std::string(text) + (coloured ? ", coloured" : ""));
        display->setText(QString::fromLatin1(text));
        plain.setText(QString::fromLatin1(text));
        const QImage shown = display->grab().toImage();
        EXPECT_EQ(shown, plain.grab().toImage());
        if (display->ReusedLayout()) ++reused;
      }
    }
  });
  // The sans faces of the test machines set digits side by side: every text that differs
  // from the one before by digits alone (seven a round, and the first of the coloured round)
  // was drawn by the last layout.
  EXPECT_EQ(reused, 15);
}

TEST_F(QtStripTest, AtTwiceTheDensityTheStripKeepsItsSizeAndIsDrawnSharp) {
  WhileShown([](CPlayerDlg& dlg) {
    QWidget* strip = QtBackend::WidgetOf(dlg.m_hWnd);
    const qreal ratio = strip->devicePixelRatioF();
    const QPixmap grab = strip->grab();
    // Logical geometry is the same at every density; the pixels follow the ratio.
    EXPECT_EQ(strip->size(), Mapped(0, 0, 90, 9).size() + QSize(2, 2));
    // A pixmap's width is in device pixels and the widget's in logical ones: a strip 200 wide
    // gives a grab 400 wide at a ratio of 2.
    EXPECT_EQ(grab.width(), qRound(strip->width() * ratio));
    EXPECT_EQ(grab.height(), qRound(strip->height() * ratio));
    // Checked only when the run names the ratio it expects; without the variable the ratio may be
    // anything.
    if (const char* want = std::getenv("TIVRAL_EXPECT_RATIO")) {
      EXPECT_EQ(ratio, std::atof(want));
    }
  });
}

TEST_F(QtStripTest, TheTrackMenuOpensAtTheTrackButtonAndAChoiceArrivesAsItsCommand) {
  const std::filesystem::path trace = config_.path() / "trace.txt";
  // Replaces the fixture's unset trace for this test; the reload has to come after it and before
  // the player starts.
  testing_support::ScopedEnv traceEnv("CDAUDIO_TRACE", trace.string());
  mci_testing::ReloadEnvironment();
  QPoint menuAt, buttonAt;
  QStringList labels;
  // The steps are queued ahead of the loop: the menu opens at 50 ms, is read and answered at 300,
  // and the dialog ends at 600.
  QTimer::singleShot(50, [] { CPlayerDlg::Instance()->OnTrackMenu(); });
  QTimer::singleShot(300, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menuAt = menu->pos();
    CPlayerDlg* dlg = CPlayerDlg::Instance();
    buttonAt = QtBackend::WidgetOf(dlg->GetDlgItem(IDC_TRACK)->m_hWnd)->mapToGlobal(QPoint(0, 0));
    for (QAction* a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Index 1 is the second entry, track 2, which is why the trace must hold a play from
    // 2:00:00:1. Triggering an action doesn't close its menu, so the menu is hidden as well.
    menu->actions().at(1)->trigger();
    menu->hide();
  });
  QTimer::singleShot(600, [] { CPlayerDlg::Instance()->EndDialog(IDOK); });
  ThePlayerApp().InitInstance();
  // At the button's top-left corner; Qt's style may nudge a popup by a pixel or two.
  EXPECT_EQ(menuAt.x(), buttonAt.x());
  EXPECT_LE(std::abs(menuAt.y() - buttonAt.y()), 3);
  EXPECT_EQ(labels.size(), 15);  // twelve tracks, the data track, a separator and "Cancel"
  // Indices 0 to 11 are the tracks, 12 the data track, 13 the separator and 14 "Cancel". value()
  // gives an empty string for an index past the end, so a short list fails the comparison without
  // crashing.
  EXPECT_EQ(labels.value(0), "Track 1");
  EXPECT_EQ(labels.value(12), "Data Track");
  EXPECT_EQ(labels.value(14), "Cancel");
  const std::string sent = testing_support::ReadFile(trace);
  // The tab ends the command in the trace, so a longer one that merely begins the same way doesn't
  // match.
  EXPECT_NE(sent.find("play cdaudio from 2:00:00:1\t"), std::string::npos);
}

TEST_F(QtStripTest, TheAboutBoxIsLaidOutFromItsTemplateAndClosesWithEscape) {
  QSize client;
  QRect ok, icon;
  QString okText, title;
  bool okDefault = false, closed = false;
  QTimer::singleShot(50, [] { CPlayerDlg::Instance()->OnOptionCommand(ID_ABOUT_BOX); });
  QTimer::singleShot(300, [&] {
    QWidget* about = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "About Tivral") about = w;
    ASSERT_NE(about, nullptr);
    title = about->windowTitle();
    client = about->size();
    for (auto* b : about->findChildren<QPushButton*>()) {
      ok = b->geometry();
      okText = b->text();
      okDefault = b->isDefault();
    }
    for (auto* l : about->findChildren<QLabel*>())
      if (!l->pixmap().isNull()) icon = l->geometry();
    // The event is posted, not sent: it is handled after this callback has returned, and Qt
    // deletes it then.
    QCoreApplication::postEvent(about, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  QTimer::singleShot(600, [&] {
    // Starts from true and is taken back if a visible box with the title is left. Should this step
    // never run, `closed` keeps its initial false and the test fails.
    closed = true;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "About Tivral") closed = false;
    CPlayerDlg::Instance()->EndDialog(IDOK);
  });
  ThePlayerApp().InitInstance();
  const platform::FontMetrics base = backend_->MeasureFont(platform::EffectiveFont(res::kAbout.font));
  // The same mapping as Mapped, but with the About box's own font, whose metrics may differ from
  // the strip's.
  auto map = [&](short x, short y, short cx, short cy) {
    const RECT r = platform::MapDialogRect(RECT{x, y, x + cx, y + cy}, base);
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  };
  EXPECT_EQ(client, map(0, 0, 397, 134).size());
  EXPECT_EQ(ok, map(270, 30, 32, 103));
  EXPECT_EQ(okText, "O\nK");
  EXPECT_TRUE(okDefault);
  // Only the corner comes from the template, so the mapped size is zero; the icon's size is a
  // fixed 32 by 32 pixels, whatever the font.
  EXPECT_EQ(icon.topLeft(), map(275, 5, 0, 0).topLeft());
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_TRUE(closed);
}

}  // namespace
