// What the strip's start-up is measured against: a plain Qt program that shows what the strip
// shows when it starts, and does nothing else. A frameless tool window laid out in dialog
// units of a font measured before anything is shown: three buttons on the left, a label in
// the middle, two buttons on the right; and a tray icon where there is a notification area.
//
//   tivral_bare_qt [--tick] [--theme-icon]
//
// With --tick it also wakes once a second and sets its label to what it shows, as the strip
// standing still does: the floor for the strip's poll while stopped. With --theme-icon it
// takes its window's icon from the icon theme once the window is shown, as the strip does:
// what that search costs any Qt program that shows the theme's icon.

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>

namespace {

struct Control {
  int x, width;  // dialog units; every control is the strip's height
  const char* text;
};

// The strip's layout, 90 by 9 dialog units.
constexpr Control kButtons[] = {{0, 10, "<<"}, {10, 11, "  "}, {21, 10, ">>"}, {76, 7, ">"}, {83, 7, "o"}};
constexpr Control kLabel = {31, 44, "--:--    --:--"};
constexpr int kWidthUnits = 90;
constexpr int kHeightUnits = 9;

bool Given(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

// The theme's icon of the strip's name, looked up when the first window is exposed.
class ThemeIconOnceShown final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Expose || !qobject_cast<QWindow*>(watched)) return false;
    qApp->removeEventFilter(this);
    const QIcon themed = QIcon::fromTheme(QStringLiteral(TIVRAL_APP_ID));
    if (!themed.isNull()) QApplication::setWindowIcon(themed);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The strip's template font: the desktop's sans face, at its smallest size of 8 points.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  // A dialog unit is a quarter of the font's average character width and an eighth of its
  // height, as the strip's own template is laid out.
  const QFontMetrics metrics(font);
  const int average =
      (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52;
  const int height = metrics.height();
  auto x = [&](int units) { return (units * average + 2) / 4; };
  const int h = (kHeightUnits * height + 4) / 8;

  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
  window.setFixedSize(x(kWidthUnits) + 2, h + 2);
  window.setFont(font);
  for (const Control& c : kButtons) {
    auto* button = new QPushButton(QString::fromLatin1(c.text), &window);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(1 + x(c.x), 1, x(c.width), h);
  }
  auto* label = new QLabel(QString::fromLatin1(kLabel.text), &window);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setGeometry(1 + x(kLabel.x), 1, x(kLabel.width), h);

  QSystemTrayIcon tray;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    QPixmap icon(16, 16);
    icon.fill(Qt::darkGray);
    tray.setIcon(QIcon(icon));
    tray.setToolTip(QStringLiteral("bare"));
    tray.show();
  }
  QTimer tick;
  if (Given(argc, argv, "--tick")) {
    QObject::connect(&tick, &QTimer::timeout, label, [label] { label->setText(label->text()); });
    tick.start(1000);
  }
  ThemeIconOnceShown themeIcon;
  if (Given(argc, argv, "--theme-icon")) app.installEventFilter(&themeIcon);
  window.show();
  return app.exec();
}
