#pragma once
// MPRIS2 on the session bus: how a Linux desktop's media keys, its sound menu, a lock
// screen, KDE Connect and playerctl reach a player. The service offers the framework's
// remote control as org.mpris.MediaPlayer2.tivral.instance<PID>, with the disc's CD-TEXT, or
// else its names from MusicBrainz, in the track's metadata.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/cdaudio/contract/disc_text.h"
#include "platform/framework/remote_control.h"
#include "platform/framework/window_system.h"
#include "platform/qt/disc_names_watch.h"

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
  // Told the track's title and artist as the metadata has them whenever they change, for the
  // tray's tip; empty without a track.
  void SetTrackListener(std::function<void(const QString&)> listener);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  QVariantMap RootProperties() const;
  // Without the position, which changes all the time and is not signalled.
  QVariantMap PlayerProperties() const;
  QVariantMap Metadata() const;
  Millis PositionNow() const;
  // The current track's length to the frame where the drive gives it, else to the second.
  qlonglong LengthMicros() const;
  // Whether the place in `after` is not where `before`, `elapsed` ago, could have led.
  static bool IsJump(const RemoteState& before, Millis elapsed, const RemoteState& after);
  void SendSeeked();
  void SendChanged(const QVariantMap& changed);
  void SetVolume(double volume);
  void SetRate(const QDBusMessage& message, const QDBusConnection& connection, const QVariant& value);
  bool AnswerUnknownMember(const QString& interface, const QDBusMessage& message, const QDBusConnection& connection);
  bool Property(const QString& interface, const QString& name, QVariant& value) const;
  void Properties(const QDBusMessage& message, const QDBusConnection& connection);
  bool Method(const QString& interface, const QDBusMessage& message, const QDBusConnection& connection);
  // Runs `request` on the player as input, between messages.
  void Request(std::function<void(RemoteControl&)> request);
  void SignalMetadata();
  void TellTrack();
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
  DiscNamesWatch names_;
  std::function<void(const QString&)> trackListener_;
  QString toldTrack_;
  cdaudio::Frames trackFrames_ = 0;
};

}  // namespace platform::qt
