/*
 * Puts the player on the session bus as an MPRIS2 object, so that desktop media controls can read
 * its state and command it. State flows out through StateChanged, which stores the new state,
 * compares properties and sends PropertiesChanged or Seeked; SignalMetadata follows up when names
 * come later. Calls flow in through handleMessage, which answers property reads from the stored
 * state and the device, and posts commands as input events, so a reply says only that a command
 * was posted. Start must succeed before anything is signalled; from then on a timer watches the
 * bus and registers again after a loss.
 */
#include "platform/qt/mpris_service.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace platform::qt {

namespace {

constexpr char kPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRoot[] = "org.mpris.MediaPlayer2";
constexpr char kPlayer[] = "org.mpris.MediaPlayer2.Player";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kIntrospectable[] = "org.freedesktop.DBus.Introspectable";
constexpr char kBusNamePrefix[] = "org.mpris.MediaPlayer2.tivral.instance";
// A connection of our own: Qt's own session bus connection cannot be opened again once the
// bus has gone, ours can, when a bus is back at the same address.
constexpr char kConnection[] = "tivral-mpris";
// How often the bus is looked at: whether it is still there, or back.
constexpr int kBusCheckMs = 1000;
constexpr char kTrackPathPrefix[] = "/org/tivral/Track/";
constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr char kIdentity[] = "Tivral";
constexpr char kDesktopEntry[] = "org.tivral.Tivral";

constexpr char kErrorInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kErrorNotSupported[] = "org.freedesktop.DBus.Error.NotSupported";
constexpr char kErrorUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kErrorUnknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr char kErrorUnknownProperty[] = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr char kErrorReadOnly[] = "org.freedesktop.DBus.Error.PropertyReadOnly";

// The bus counts in microseconds and the player in milliseconds: times are multiplied on the way
// out and divided on the way in.
constexpr Millis kMicrosPerMilli = 1000;
// The place is read to the frame a moment before it is published, and the drive's place
// follows its sound output, which may lag or lead by a few periods: a place further than
// this from where playing would have taken it was a jump (a scan, a seek, a command of
// another program). A place that moves while the drive stands still always was.
constexpr Millis kPlayingSlack = 250;
// Playback runs at the disc's own speed only; a rate of 0 asks for a pause.
constexpr double kRate = 1.0;
constexpr double kPauseRate = 0.0;

// A member added to Method or to the property maps must be declared here too, or clients that go
// by the introspection will not find it. Position is marked as sending no change signal because
// PlayerProperties leaves it out. introspect cuts this text at its first interface tag and its
// last closing node tag.
constexpr char kIntrospection[] = R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml_data" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId"><arg name="machine_uuid" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="const"/>
    </property>
  </interface>
</node>
)";

// Track 3 becomes /org/tivral/Track/3. SetPosition takes the number back out of such a path, so
// the two must keep the same form.
QString TrackPath(int track) { return QString::fromLatin1(kTrackPathPrefix) + QString::number(track); }

const char* PlaybackName(RemotePlayback playback) {
  switch (playback) {
    case RemotePlayback::Playing: return "Playing";
    case RemotePlayback::Paused: return "Paused";
    case RemotePlayback::Stopped: break;
  }
  return "Stopped";
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A RECT's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself. For a screen at 0 that is 1920 wide, left plus width gives 1920 where right() would give
// 1919.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

void Reply(const QDBusMessage& message, const QDBusConnection& connection, const QList<QVariant>& arguments = {}) {
  if (!message.isReplyRequired()) return;
  QDBusMessage reply = message.createReply();
  reply.setArguments(arguments);
  connection.send(reply);
}

void ReplyError(const QDBusMessage& message, const QDBusConnection& connection, const char* name, const QString& text) {
  if (message.isReplyRequired()) connection.send(message.createErrorReply(QString::fromLatin1(name), text));
}

// A handle to the connection that Start or CheckBus opened under this name. While the bus is away
// the handle is unconnected, and a signal sent through it is dropped.
QDBusConnection Bus() { return QDBusConnection(QString::fromLatin1(kConnection)); }

// Said once, in one line; the player runs on without the desktop's media controls.
void SayUnreachable(const QString& why) {
  std::fprintf(stderr, "tivral: MPRIS2: %s; media keys and playerctl will not reach the player\n",
               why.toLocal8Bit().constData());
}

}  // namespace

MprisService::MprisService(std::function<void(InputEvent)> post, Clock& clock, RemoteDevice& device)
    : post_(std::move(post)),
      clock_(clock),
      device_(device),
      busCheck_(std::make_unique<QTimer>()),
      names_(this, [this] { SignalMetadata(); }) {
  QObject::connect(busCheck_.get(), &QTimer::timeout, this, [this] { CheckBus(); });
}

MprisService::~MprisService() { Stop(); }

// Calling this while running first takes the old registration down. On failure the timer stays
// stopped and started_ unset, so CheckBus does not try again; that takes another call of Start.
bool MprisService::Start() {
  Stop();
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnection));
  if (!bus.isConnected()) {
    // Gives the name up, so that a later connectToBus under it opens a new connection instead of
    // handing back this one.
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    SayUnreachable(address && *address ? "cannot reach the session bus (" + bus.lastError().message() + ")"
                                       : QStringLiteral("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
    return false;
  }
  name_ = QString::fromLatin1(kBusNamePrefix) + QString::number(getpid());
  if (const QString taken = Register(bus); !taken.isEmpty()) {
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
    SayUnreachable(taken);
    return false;
  }
  state_ = RemoteState{};
  text_ = {};
  stateAt_ = clock_.Now();
  started_ = registered_ = true;
  busCheck_->start(kBusCheckMs);
  return true;
}

// Returns an empty string on success, else the reason. The object goes up before the name, so that
// a client which sees the name appear finds the object already answering. If the name is refused
// the object is taken down again, and the connection holds neither.
QString MprisService::Register(QDBusConnection& bus) {
  if (!bus.registerVirtualObject(QString::fromLatin1(kPath), this, QDBusConnection::SingleNode)) {
    return QStringLiteral("the object %1 is taken on the session bus").arg(QString::fromLatin1(kPath));
  }
  if (!bus.registerService(name_)) {
    bus.unregisterObject(QString::fromLatin1(kPath));
    return QStringLiteral("the session bus name %1 is taken").arg(name_);
  }
  return {};
}

// started_ says the service is meant to be up, registered_ that it is on the bus now. A loss is
// told once, because registered_ is then false and later ticks only try to connect, saying nothing
// when that fails. StateChanged keeps storing state meanwhile, so a client that reads the
// properties after a return gets current values.
void MprisService::CheckBus() {
  if (!started_) return;
  if (registered_) {
    if (Bus().isConnected()) return;
    registered_ = false;
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
    std::fprintf(stderr,
                 "tivral: MPRIS2: the session bus went away; media keys and playerctl will not reach the player "
                 "until a bus is back at the same address\n");
    return;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnection));
  registered_ = bus.isConnected() && Register(bus).isEmpty();
  if (!registered_) QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
}

// Start and the destructor call this too, so it must cope with a service that never started, where
// it just stops the timer. The name and the object are given back only while registered_ says they
// are held.
void MprisService::Stop() {
  busCheck_->stop();
  if (!started_) return;
  started_ = false;
  if (registered_) {
    QDBusConnection bus = Bus();
    bus.unregisterService(name_);
    bus.unregisterObject(QString::fromLatin1(kPath));
  }
  registered_ = false;
  QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
}

// The order of the steps matters. The elapsed time and the old property map are taken before
// state_, stateAt_ and text_ are replaced; trackMicros_ and the names are renewed before the new
// map is built, since Metadata reads both.
void MprisService::StateChanged(const RemoteState& state) {
  if (!started_) return;
  const Millis elapsed = clock_.Now() - stateAt_;
  const RemoteState previous = state_;
  // The text goes with the disc; a new disc may bring new text and the same track numbers.
  DiscText text = device_.Text();
  // The properties are all of the state but the place, which a client reckons from the clock:
  // most ticks change nothing else, and build nothing to compare.
  RemoteState unmoved = state;
  unmoved.position = state_.position;
  const bool sameProperties = unmoved == state_ && text == text_;
  const QVariantMap before = sameProperties ? QVariantMap() : PlayerProperties();
  state_ = state;
  stateAt_ = clock_.Now();
  text_ = std::move(text);
  trackMicros_ = state.track > 0 ? device_.TrackLengthMicros(state.track) : 0;
  // Another disc with the same state and no text still has other names to look up.
  names_.DiscMayHaveChanged(text_, device_.IdToc());
  if (!sameProperties) TellTrack();

  QVariantMap changed;
  if (!sameProperties) {
    const QVariantMap after = PlayerProperties();
    // PlayerProperties gives the same keys each time, so going through the new map finds every
    // change. Metadata is one value in it: a new title sends the whole metadata map, not the title
    // alone.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
      if (before.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    }
  }
  SendChanged(changed);
  if (IsJump(previous, elapsed, state)) SendSeeked();
}

// Forgetting the last line lets a new listener hear the current one at the next TellTrack, even if
// the old listener was told the same. An empty line equals the cleared one and is not told.
void MprisService::SetTrackListener(std::function<void(const QString&)> listener) {
  trackListener_ = std::move(listener);
  toldTrack_.clear();
}

// Names came from MusicBrainz after the state that the desktop last read.
void MprisService::SignalMetadata() {
  if (!started_) return;
  SendChanged({{QStringLiteral("Metadata"), Metadata()}});
  TellTrack();
}

// Builds the line from Metadata, so the listener gets the same title and artists as the desktop,
// looked-up names included. Several artists are joined with commas after a dash. Without a track
// the line is empty, which tells the listener that the last one no longer holds.
void MprisService::TellTrack() {
  if (!trackListener_) return;
  QString line;
  if (state_.track > 0) {
    const QVariantMap metadata = Metadata();
    line = metadata.value(QStringLiteral("xesam:title")).toString();
    const QStringList artists = metadata.value(QStringLiteral("xesam:artist")).toStringList();
    if (!artists.isEmpty()) line += QStringLiteral(" \u2014 ") + artists.join(QStringLiteral(", "));
  }
  if (line == toldTrack_) return;
  toldTrack_ = line;
  trackListener_(line);
}

// The stored place plus, while playing, the time since it was stored: 5000 ms stored 300 ms ago
// reads as 5300. The result is held between 0 and the track's length, so a late update cannot show
// a place past the end; with no known length only the lower bound applies.
Millis MprisService::PositionNow() const {
  Millis position = state_.position;
  if (state_.playback == RemotePlayback::Playing) position += clock_.Now() - stateAt_;
  const Millis length = static_cast<Millis>(LengthMicros() / kMicrosPerMilli);
  return length > 0 ? std::clamp<Millis>(position, 0, length) : std::max<Millis>(position, 0);
}

qlonglong MprisService::LengthMicros() const {
  // The strip's catalogue has whole seconds; the table of contents has the frame.
  if (trackMicros_ > 0) return static_cast<qlonglong>(trackMicros_);
  return static_cast<qlonglong>(state_.length) * kMicrosPerMilli;
}

// Playing throughout from 10000 with 1000 elapsed expects 11000 and accepts 10750 to 11250. If
// play started or stopped in between, it may have run for any part of that second, so 9750 to
// 11250 is accepted. A change of track or of the number of tracks is no jump, as the new place
// belongs to something else.
bool MprisService::IsJump(const RemoteState& before, Millis elapsed, const RemoteState& after) {
  if (after.track <= 0 || after.track != before.track || after.tracks != before.tracks) return false;
  const bool was = before.playback == RemotePlayback::Playing;
  const bool is = after.playback == RemotePlayback::Playing;
  if (!was && !is) return after.position != before.position;
  // Played all the time since, or only for part of it when the play started or stopped.
  const Millis latest = before.position + elapsed;
  const Millis earliest = was && is ? latest : before.position;
  return after.position < earliest - kPlayingSlack || after.position > latest + kPlayingSlack;
}

void MprisService::SendSeeked() {
  QDBusMessage signal =
      QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kPlayer), QStringLiteral("Seeked"));
  signal << static_cast<qlonglong>(state_.position * kMicrosPerMilli);
  Bus().send(signal);
}

// An empty map sends nothing, so callers need not check. The last argument, the list of
// invalidated properties, is empty because each changed property travels with its new value.
void MprisService::SendChanged(const QVariantMap& changed) {
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kProperties),
                                                   QStringLiteral("PropertiesChanged"));
  signal << QString::fromLatin1(kPlayer) << changed << QStringList();
  Bus().send(signal);
}

void MprisService::SetVolume(double volume) {
  // Below silence is silence; above the disc's own level would clip the samples.
  const double before = device_.Volume();
  device_.SetVolume(volume);
  // Compares what the device reports, not what was asked for, so a request that leaves its level
  // as it was sends no signal. The change is announced here because StateChanged reads the volume
  // from the device for both of its maps and would not notice it.
  if (device_.Volume() != before) SendChanged({{QStringLiteral("Volume"), device_.Volume()}});
}

// With no track the map holds just the NoTrack id. Otherwise most fields without a value are left
// out instead of being sent empty, while the title falls back on state_.title. Artists go out as
// string lists even for one name, as the type of those fields demands.
QVariantMap MprisService::Metadata() const {
  QVariantMap metadata;
  if (state_.track <= 0) {
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kNoTrack))));
    return metadata;
  }
  const TextFields& track = text_.Track(state_.track);
  metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackPath(state_.track))));
  if (const qlonglong length = LengthMicros(); length > 0) metadata.insert(QStringLiteral("mpris:length"), length);
  metadata.insert(QStringLiteral("xesam:trackNumber"), state_.track);
  metadata.insert(QStringLiteral("xesam:title"), FromUtf8(track.title.empty() ? state_.title : track.title));
  if (!text_.disc.title.empty()) metadata.insert(QStringLiteral("xesam:album"), FromUtf8(text_.disc.title));
  // A track without a performer of its own is the disc's performer's.
  const std::string& artist = track.performer.empty() ? text_.disc.performer : track.performer;
  if (!artist.empty()) metadata.insert(QStringLiteral("xesam:artist"), QStringList{FromUtf8(artist)});
  if (!text_.disc.performer.empty()) {
    metadata.insert(QStringLiteral("xesam:albumArtist"), QStringList{FromUtf8(text_.disc.performer)});
  }
  if (!track.songwriter.empty())
    metadata.insert(QStringLiteral("xesam:composer"), QStringList{FromUtf8(track.songwriter)});
  // Neither code has a xesam field: they go under our own prefix, as the guidelines ask.
  if (const std::string& isrc = text_.Isrc(state_.track); !isrc.empty())
    metadata.insert(QStringLiteral("tivral:isrc"), FromUtf8(isrc));
  if (!text_.catalogue.empty()) metadata.insert(QStringLiteral("tivral:mcn"), FromUtf8(text_.catalogue));
  // Comes last because insert replaces an existing key: looked-up names take the place of
  // state_.title and the like, and with no names the map stays as built above.
  names_.AddTo(metadata, state_.track);
  return metadata;
}

QVariantMap MprisService::RootProperties() const {
  return {
      {QStringLiteral("CanQuit"), true},
      {QStringLiteral("CanRaise"), true},
      {QStringLiteral("HasTrackList"), false},
      {QStringLiteral("Identity"), QString::fromLatin1(kIdentity)},
      {QStringLiteral("DesktopEntry"), QString::fromLatin1(kDesktopEntry)},
      {QStringLiteral("SupportedUriSchemes"), QStringList{}},
      {QStringLiteral("SupportedMimeTypes"), QStringList{}},
  };
}

// The one list behind Get, GetAll and the change signals. Position is not in it: it moves with the
// clock and would make StateChanged signal while the disc merely plays, so Property and Properties
// add it themselves. Equal rate limits tell clients that there is no other speed.
QVariantMap MprisService::PlayerProperties() const {
  return {
      {QStringLiteral("PlaybackStatus"), QString::fromLatin1(PlaybackName(state_.playback))},
      {QStringLiteral("Rate"), kRate},
      {QStringLiteral("Metadata"), Metadata()},
      {QStringLiteral("Volume"), device_.Volume()},
      {QStringLiteral("MinimumRate"), kRate},
      {QStringLiteral("MaximumRate"), kRate},
      {QStringLiteral("CanGoNext"), state_.canGoNext},
      {QStringLiteral("CanGoPrevious"), state_.canGoPrevious},
      {QStringLiteral("CanPlay"), state_.canPlay},
      {QStringLiteral("CanPause"), state_.canPause},
      {QStringLiteral("CanSeek"), state_.canSeek},
      {QStringLiteral("CanControl"), true},
  };
}

// Any interface but the root is taken as the player's, so callers check the interface first. An
// unknown name returns false and leaves value alone.
bool MprisService::Property(const QString& interface, const QString& name, QVariant& value) const {
  if (interface == QLatin1String(kRoot)) {
    const QVariantMap all = RootProperties();
    if (!all.contains(name)) return false;
    value = all.value(name);
    return true;
  }
  if (name == QLatin1String("Position")) {
    value = static_cast<qlonglong>(PositionNow() * kMicrosPerMilli);
    return true;
  }
  const QVariantMap all = PlayerProperties();
  if (!all.contains(name)) return false;
  value = all.value(name);
  return true;
}

// Each branch matches member and signature together, so the arguments it reads are there once it
// is entered. A Get, GetAll or Set with another signature drops through to the invalid-arguments
// error, any other member to the unknown-method one.
void MprisService::Properties(const QDBusMessage& message, const QDBusConnection& connection) {
  const QList<QVariant> args = message.arguments();
  const QString member = message.member();
  const QString interface = args.isEmpty() ? QString() : args.at(0).toString();
  const bool known = interface == QLatin1String(kRoot) || interface == QLatin1String(kPlayer);
  if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
    if (!known) return ReplyError(message, connection, kErrorUnknownInterface, interface);
    QVariantMap all = interface == QLatin1String(kRoot) ? RootProperties() : PlayerProperties();
    if (interface == QLatin1String(kPlayer))
      all.insert(QStringLiteral("Position"), static_cast<qlonglong>(PositionNow() * kMicrosPerMilli));
    return Reply(message, connection, {all});
  }
  if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
    if (!known) return ReplyError(message, connection, kErrorUnknownInterface, interface);
    QVariant value;
    if (!Property(interface, args.at(1).toString(), value)) {
      return ReplyError(message, connection, kErrorUnknownProperty, args.at(1).toString());
    }
    // Get is declared to return a variant, so the value is wrapped; unwrapped it would go out as
    // its bare type. GetAll needs no wrapping, as a QVariantMap is sent with variant values.
    return Reply(message, connection, {QVariant::fromValue(QDBusVariant(value))});
  }
  if (member == QLatin1String("Set") && message.signature() == QLatin1String("ssv")) {
    if (!known) return ReplyError(message, connection, kErrorUnknownInterface, interface);
    const QString name = args.at(1).toString();
    const QVariant value = args.at(2).value<QDBusVariant>().variant();
    QVariant current;
    // Looked up first, so that a name which does not exist is told apart from one that exists but
    // is read-only.
    if (!Property(interface, name, current)) return ReplyError(message, connection, kErrorUnknownProperty, name);
    if (interface == QLatin1String(kPlayer) && name == QLatin1String("Rate"))
      return SetRate(message, connection, value);
    if (interface == QLatin1String(kPlayer) && name == QLatin1String("Volume")) {
      // A string converts to double in Qt and has to be refused by type, while an integer such as
      // 1 is accepted. NaN compares false with every limit, so a range check alone might let it
      // through.
      if (!value.canConvert<double>() || value.typeId() == QMetaType::QString || std::isnan(value.toDouble()))
        return ReplyError(message, connection, kErrorInvalidArgs, QStringLiteral("Volume is a double"));
      SetVolume(value.toDouble());
      return Reply(message, connection);
    }
    return ReplyError(message, connection, kErrorReadOnly, name);
  }
  if (member == QLatin1String("Get") || member == QLatin1String("GetAll") || member == QLatin1String("Set"))
    return ReplyError(message, connection, kErrorInvalidArgs,
                      QStringLiteral("unexpected arguments: %1").arg(message.signature()));
  ReplyError(message, connection, kErrorUnknownMethod,
             QStringLiteral("no method %1 in %2").arg(member, QString::fromLatin1(kProperties)));
}

// Rate is reported as 1.0 even after a 0 has asked for a pause; the pause shows in PlaybackStatus
// once the state changes. A value such as 0.5 gets an error.
void MprisService::SetRate(const QDBusMessage& message, const QDBusConnection& connection, const QVariant& value) {
  const bool number = value.canConvert<double>() && value.typeId() != QMetaType::QString;
  // The disc plays at its own speed; asking for that speed is no error, and 0 is a pause.
  if (number && value.toDouble() == kPauseRate) {
    Request([](RemoteControl& c) { c.RemotePause(); });
    return Reply(message, connection);
  }
  if (number && value.toDouble() == kRate) return Reply(message, connection);
  ReplyError(message, connection, kErrorInvalidArgs, QStringLiteral("the disc plays at rate 1.0 only"));
}

// Wraps a command in an input event, so that it runs where those events are handled. The function
// is moved into the event because it must outlive this call.
void MprisService::Request(std::function<void(RemoteControl&)> request) {
  InputEvent event;
  event.kind = InputEvent::Kind::Call;
  event.call = [request = std::move(request)] { DeliverRemoteRequest(request); };
  post_(std::move(event));
}

// Returns true once the message has been dealt with, errors included, and false to let
// handleMessage go on. D-Bus allows a call without an interface; such a call is tried against the
// root interface first and then the player's.
bool MprisService::Method(const QString& interface, const QDBusMessage& message, const QDBusConnection& connection) {
  const QString member = message.member();
  const QString signature = message.signature();
  const QList<QVariant> args = message.arguments();
  if (interface.isEmpty() || interface == QLatin1String(kRoot)) {
    if (member == QLatin1String("Raise") && signature.isEmpty()) {
      InputEvent event;
      event.kind = InputEvent::Kind::Call;
      event.call = [] {
        // The screens are read when the event runs, so a monitor plugged in or out since the call
        // is counted. The primary screen is given by its available area, without panels, and as an
        // empty RECT when there is none.
        std::vector<RECT> screens;
        for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(ToRect(screen->geometry()));
        const QScreen* primary = QGuiApplication::primaryScreen();
        RaiseRemoteWindow(screens, primary ? ToRect(primary->availableGeometry()) : RECT{});
      };
      post_(std::move(event));
      Reply(message, connection);
      return true;
    }
    if (member == QLatin1String("Quit") && signature.isEmpty()) {
      Request([](RemoteControl& c) { c.RemoteQuit(); });
      Reply(message, connection);
      return true;
    }
    if (!interface.isEmpty()) return false;
  }
  if (!interface.isEmpty() && interface != QLatin1String(kPlayer)) return false;

  using Call = void (RemoteControl::*)();
  static const std::pair<const char*, Call> kPlain[] = {
      {"Next", &RemoteControl::RemoteNext},   {"Previous", &RemoteControl::RemotePrevious},
      {"Pause", &RemoteControl::RemotePause}, {"PlayPause", &RemoteControl::RemotePlayPause},
      {"Stop", &RemoteControl::RemoteStop},   {"Play", &RemoteControl::RemotePlay},
  };
  for (const auto& [name, call] : kPlain) {
    if (member != QLatin1String(name)) continue;
    // Leaves the loop and not the function: the name is known but came with arguments it does not
    // take, such as a Play with a string, and the check at the end answers that.
    if (!signature.isEmpty()) break;
    Request([call = call](RemoteControl& c) { (c.*call)(); });
    Reply(message, connection);
    return true;
  }
  if (member == QLatin1String("Seek") && signature == QLatin1String("x")) {
    // Division drops what is below a millisecond, toward zero: 1500 becomes 1, -1500 becomes -1
    // and 999 becomes 0.
    const Millis offset = args.at(0).toLongLong() / kMicrosPerMilli;
    Request([offset](RemoteControl& c) { c.RemoteSeek(offset); });
    Reply(message, connection);
    return true;
  }
  if (member == QLatin1String("SetPosition") && signature == QLatin1String("ox")) {
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    const Millis position = args.at(1).toLongLong() / kMicrosPerMilli;
    // A track id of ours names the track; any other is stale, and ignored.
    bool number = false;
    // /org/tivral/Track/7 gives 7. The NoTrack path lacks the prefix and gives 0, and a tail that
    // is no number leaves number false. The caller gets an ordinary reply in each case.
    const int track =
        path.startsWith(QLatin1String(kTrackPathPrefix))
            ? path.mid(static_cast<qsizetype>(std::char_traits<char>::length(kTrackPathPrefix))).toInt(&number)
            : 0;
    if (number && track > 0) Request([track, position](RemoteControl& c) { c.RemoteSetPosition(track, position); });
    Reply(message, connection);
    return true;
  }
  if (member == QLatin1String("OpenUri") && signature == QLatin1String("s")) {
    ReplyError(message, connection, kErrorNotSupported, QStringLiteral("the player plays the disc in its drive only"));
    return true;
  }
  // Reached when no branch took the message. A name of the player interface can then only have had
  // the wrong signature; any other name is left to handleMessage.
  const bool known = member == QLatin1String("Seek") || member == QLatin1String("SetPosition") ||
                     member == QLatin1String("OpenUri") ||
                     std::any_of(std::begin(kPlain), std::end(kPlain),
                                 [&](const auto& p) { return member == QLatin1String(p.first); });
  if (known) {
    ReplyError(message, connection, kErrorInvalidArgs, QStringLiteral("unexpected arguments: %1").arg(signature));
    return true;
  }
  return false;
}

QString MprisService::introspect(const QString&) const {
  // Only a parent's introspection asks here; this path's own comes through handleMessage.
  QString xml = QString::fromLatin1(kIntrospection);
  // Qt puts its own node element around what is returned, so the document type and the outer node
  // are cut off and only the interface elements go back.
  const qsizetype from = xml.indexOf(QLatin1String("<interface"));
  const qsizetype to = xml.lastIndexOf(QLatin1String("</node>"));
  return xml.mid(from, to - from);
}

// Returning false hands the message back to Qt, which is also where calls to the declared Peer
// interface go, as no branch here takes them. Method comes before the unknown-member answer, which
// would otherwise refuse the player's own commands.
bool MprisService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString interface = message.interface();
  if (interface == QLatin1String(kIntrospectable) && message.member() == QLatin1String("Introspect")) {
    Reply(message, connection, {QString::fromLatin1(kIntrospection)});
    return true;
  }
  if (interface == QLatin1String(kProperties)) {
    Properties(message, connection);
    return true;
  }
  if (Method(interface, message, connection)) return true;
  return AnswerUnknownMember(interface, message, connection);
}

bool MprisService::AnswerUnknownMember(const QString& interface, const QDBusMessage& message,
                                       const QDBusConnection& connection) {
  // A member this object lacks, of an interface it has, is an unknown method, as D-Bus says
  // it: a client such as qdbus then tries the name as a property. Any other interface is
  // left to Qt, which answers that it does not know it.
  const bool ours = interface.isEmpty() || interface == QLatin1String(kRoot) || interface == QLatin1String(kPlayer) ||
                    interface == QLatin1String(kIntrospectable);
  if (!ours) return false;
  ReplyError(message, connection, kErrorUnknownMethod,
             QStringLiteral("no method %1(%2) in %3")
                 .arg(message.member(), message.signature(),
                      interface.isEmpty() ? QStringLiteral("any interface") : interface));
  return true;
}

}  // namespace platform::qt
