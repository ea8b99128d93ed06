// Shows a tooltip with the given text, as any Qt program on this display draws one, and keeps
// it up for 30 s or until it is ended.
//
//   tooltip_reference TEXT
//
// The end-to-end test compares the tray icon's tooltip with this one, pixel for pixel: a tip
// is drawn text, and X keeps no property that holds it.

#include <QApplication>
#include <QPoint>
#include <QTimer>
#include <QToolTip>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tooltip_reference TEXT\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QString text = QString::fromLocal8Bit(argv[1]);
  QTimer::singleShot(0, &app, [&text] { QToolTip::showText(QPoint(100, 100), text); });
  QTimer::singleShot(30000, &app, &QApplication::quit);
  return QApplication::exec();
}
