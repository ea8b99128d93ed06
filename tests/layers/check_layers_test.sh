#!/usr/bin/env bash
# The layer check catches what it should and lets the rest be: each case adds one include to
# a copy of the sources and runs the check on the copy.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tivral-layers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# file | the line added | what the check must say: pass or fail
cases=(
  "player/min_sec.cpp|#include <cdio/cdio.h>|fail"
  "ui/player_dlg.cpp|#include <QWidget>|fail"
  "res/icons.cpp|#include <QtGui/QIcon>|fail"
  "platform/framework/wnd.cpp|#include <alsa/asoundlib.h>|fail"
  "platform/mci/mci.cpp|#include <sndfile.h>|fail"
  "platform/headless/headless_backend.cpp|#  include <xcb/xcb.h>|fail"
  "platform/cdaudio/reader/disc_drive.cpp|#include <QtDBus/QDBusConnection>|fail"
  "platform/cdaudio/reader/disc_drive.cpp|#include <dbus/dbus.h>|fail"
  "player/scan.cpp|#include <pulse/simple.h>|fail"
  "drive/drive_handling.cpp|#include \"platform/cdaudio/contract/drive.h\"|fail"
  "app/player_app.cpp|#include \"platform/qt/qt_backend.h\"|fail"
  "player/scan.cpp|#include \"platform/mci/device_channel.h\"|fail"
  "platform/qt/mpris_service.cpp|#include \"platform/mci/mci_disc_text.h\"|fail"
  "platform/qt/disc_names_watch.cpp|#include \"platform/cdaudio/contract/disc_layout.h\"|fail"
  "platform/framework/wnd.cpp|#include \"platform/headless/headless_backend.h\"|fail"
  "platform/cdaudio/images/cue_image.cpp|#include <pulse/simple.h>|fail"
  "platform/cdaudio/reader/disc_drive.cpp|#include <sndfile.h>|fail"
  "platform/cdaudio/outputs/alsa_output.cpp|#include <cdio/cdio.h>|fail"
  "platform/cdaudio/images/toc_reader.cpp|#include \"platform/cdaudio/outputs/audio_output.h\"|fail"
  "platform/cdaudio/images/cue_image.cpp|#include <sndfile.h>|pass"
  "platform/cdaudio/images/cue_sheet.cpp|#include <libcue/libcue.h>|pass"
  "platform/cdaudio/disc/disc_medium.cpp|#include \"platform/cdaudio/images/nrg_footer.h\"|pass"
  "platform/cdaudio/outputs/pulse_output.cpp|#include <pulse/simple.h>|pass"
  "platform/qt/qt_tray.cpp|#include <QDBusConnection>|pass"
  "platform/qt/qt_x11.cpp|#include <X11/Xlib.h>|pass"
  "ui/tray_icon.cpp|#include \"platform/mci/mci.h\"|pass"
  "platform/qt/qt_main.cpp|#include \"platform/mci/mci_volume.h\"|pass"
  "platform/qt/mpris_service.cpp|#include \"platform/framework/remote_device.h\"|pass"
  "player/scan.cpp|// #include <QWidget> is not an include|pass"
)

mkdir "$tmp/tree"
(cd "$repo" && cp -r app drive player ui res platform README.md "$tmp/tree/")
failures=0
for case in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$case"
  cp "$repo/$file" "$tmp/tree/$file"
  echo "$line" >>"$tmp/tree/$file"
  got=pass
  bash "$here/check_layers.sh" "$tmp/tree" >"$tmp/out" 2>&1 || got=fail
  if [[ $got != "$want" ]]; then
    echo "FAIL: $line in $file: the check said $got, expected $want" >&2
    cat "$tmp/out" >&2
    failures=$((failures + 1))
  elif [[ $want == fail ]] && ! grep -q "^$file:" "$tmp/out"; then
    echo "FAIL: $line in $file: the check failed without naming $file" >&2
    cat "$tmp/out" >&2
    failures=$((failures + 1))
  fi
  cp "$repo/$file" "$tmp/tree/$file"
done

# The README's table changed by hand (a row gone): the check names the README and the
# command that writes the table.
sed '/^|---|---|---|---|$/{n;d}' "$repo/README.md" >"$tmp/tree/README.md"
if cmp -s "$repo/README.md" "$tmp/tree/README.md"; then
  echo "FAIL: found no table of layers in README.md to change" >&2
  failures=$((failures + 1))
elif bash "$here/check_layers.sh" "$tmp/tree" >"$tmp/out" 2>&1 || ! grep -q "^README.md: .*scripts/layers-table" "$tmp/out"; then
  echo "FAIL: a row taken from the README's table of layers went unnamed" >&2
  cat "$tmp/out" >&2
  failures=$((failures + 1))
fi
cp "$repo/README.md" "$tmp/tree/README.md"

((failures == 0)) || exit 1
echo "PASS: $((${#cases[@]} + 1)) cases"
