// Owns a name on the session bus until it is ended, so that a test can take a player's name
// before the player starts. Says "held" on standard output once the name is its own.
//
//   bus_name_holder NAME

#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bus_name_holder NAME\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.registerService(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "bus_name_holder: cannot own %s\n", argv[1]);
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
