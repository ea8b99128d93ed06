#!/usr/bin/env bash
# check_install.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

want=(
  bin/tivral
  bin/tivral-mci
  share/applications/org.tivral.Tivral.desktop
  share/metainfo/org.tivral.Tivral.metainfo.xml
  share/icons/hicolor/scalable/apps/org.tivral.Tivral.svg
  share/icons/hicolor/16x16/apps/org.tivral.Tivral.png
  share/icons/hicolor/32x32/apps/org.tivral.Tivral.png
)
for f in "${want[@]}"; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
file_size() { stat -c %s "$1"; }
[ "$(file_size "$prefix/share/icons/hicolor/32x32/apps/org.tivral.Tivral.png")" -gt 100 ] || { echo "empty icon"; exit 1; }

desktop-file-validate "$prefix/share/applications/org.tivral.Tivral.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tivral.Tivral.metainfo.xml"
grep -qx 'MimeType=x-content/audio-cdda;' "$prefix/share/applications/org.tivral.Tivral.desktop"
echo "installed and valid"
