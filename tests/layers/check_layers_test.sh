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
  "player/scan.cpp|// #include <QWidget> is not an include|pass"
)

mkdir "$tmp/tree"
(cd "$repo" && cp -r app drive player ui res platform "$tmp/tree/")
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
((failures == 0)) || exit 1
echo "PASS: ${#cases[@]} cases"
