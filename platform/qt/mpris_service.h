#pragma once
// MPRIS2 on the session bus: how a Linux desktop's media keys, its sound menu, a lock
// screen, KDE Connect and playerctl reach a player. The service offers the framework's
// remote control as org.mpris.MediaPlayer2.tivral.instance<PID>, with the disc's CD-TEXT in
// the track's metadata.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/cdaudio/disc_text.h"
#include "platform/framework/remote_control.h"
#include "platform/framework/window_system.h"

class QTimer;

namespace platform::qt {

class MprisService final : public QDBusVirtualObject, public RemoteService {
 public:
  // `post` hands input to the UI thread's loop; `clock` moves the position on between the
  // states published.
  MprisService(std::function<void(InputEvent)> post, Clock& clock);
  ~MprisService() override;

  bool Start() override;
  void Stop() override;
  void StateChanged(const RemoteState& state) override;

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  QVariantMap RootProperties() const;
  // Without the position, which changes all the time and is not signalled.
  QVariantMap PlayerProperties() const;
  QVariantMap Metadata() const;
  Millis PositionNow() const;
  bool Property(const QString& interface, const QString& name, QVariant& value) const;
  void Properties(const QDBusMessage& message, const QDBusConnection& connection);
  bool Method(const QString& interface, const QDBusMessage& message, const QDBusConnection& connection);
  // Runs `request` on the player as input, between messages.
  void Request(std::function<void(RemoteControl&)> request);
  // Offers the player on `bus`: empty, or why it cannot be.
  QString Register(QDBusConnection& bus);
  // Once a second: a bus that went away is said once, and looked for again at its address.
  void CheckBus();

  std::function<void(InputEvent)> post_;
  Clock& clock_;
  std::unique_ptr<QTimer> busCheck_;
  bool started_ = false;
  bool registered_ = false;  // on the bus now; false while it is gone
  QString name_;
  RemoteState state_;
  Millis stateAt_ = 0;
  cdaudio::DiscText text_;
};

}  // namespace platform::qt
