// What the strip's start-up is measured against: a Qt program that shows one empty
// frameless window of the strip's size and does nothing else.
//
//   tivral_bare_qt WIDTH HEIGHT

#include <QApplication>
#include <QStringList>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const int width = args.size() > 2 ? args[1].toInt() : 160;
  const int height = args.size() > 2 ? args[2].toInt() : 17;
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setFixedSize(width, height);
  window.show();
  return app.exec();
}
