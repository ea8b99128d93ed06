# Sourced after lib.sh and start_session_bus: a StatusNotifierItem host with its watcher
# (gtk-sni-tray) on the test's session bus, and the player's notification item as it sees
# it. Needs dbus-send and gtk-sni-tray-standalone.

# Property `$2` of interface `$3` at service `$1`, path `$4`, as dbus-send prints it.
property() {
  dbus-send --session --print-reply=literal --dest="$1" "$4" org.freedesktop.DBus.Properties.Get \
    string:"$3" string:"$2" 2>/dev/null
}
watcher() { property org.kde.StatusNotifierWatcher "$1" org.kde.StatusNotifierWatcher /StatusNotifierWatcher; }

start_sni_host() {
  host_up() { [[ $(watcher IsStatusNotifierHostRegistered) == *true* ]]; }
  tray_settled() { host_up || exited "$tray_pid"; }
  # On a busy machine gtk-sni-tray's host now and then asks its own watcher before that is
  # there and gives up (a pattern match failure at its start): it is started again then.
  local attempt
  for attempt in 1 2 3; do
    gtk-sni-tray-standalone --watcher >>"$tmp/tray.log" 2>&1 &
    tray_pid=$!
    started+=("$tray_pid")
    poll 30000 tray_settled || fail "the tray did not register as a notification host"
    host_up && break
    echo "attempt $attempt: the tray host ended before it registered" >>"$tmp/tray.log"
    ((attempt < 3)) || fail "the tray host ended three times before it registered"
  done
}

# Waits for the player's notification item; sets `service` and `path` to where it is.
await_item() {
  item_registered() {
    item=$(watcher RegisteredStatusNotifierItems | tr -s ' \n' '\n\n' | grep -vx 'variant\|array\|\[\|\]\|' | head -n1)
    [[ -n $item ]]
  }
  poll 30000 item_registered || fail "the player registered no notification item"
  # An item is named by its service (its object then at /StatusNotifierItem), or by service
  # and path.
  service=${item%%/*} path=/StatusNotifierItem
  [[ $item == */* ]] && path=/${item#*/}
  return 0
}
item_property() { property "$service" "$1" org.kde.StatusNotifierItem "$path" | sed 's/^ *variant *//'; }
