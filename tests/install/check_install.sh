#!/usr/bin/env bash
# check_install.sh BUILD_DIR PREFIX MODULE_FOLDER
# `cmake --install` puts every file where a desktop looks for it, the desktop entry and the
# AppStream file pass their validators, and a prefix that keeps an icon cache and a
# desktop-entry database has both brought up to date (one that keeps none is left without).
# The MusicBrainz lookup's module goes to the program's private library folder, MODULE_FOLDER.
set -euo pipefail
build=$1 prefix=$2 module_folder=$3
id=org.tivral.Tivral
rm -rf "$prefix"
out=$(cmake --install "$build" --prefix "$prefix")

want=(
  bin/tivral
  bin/tivral-mci
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/icons/hicolor/symbolic/apps/$id-symbolic.svg
  share/man/man1/tivral.1.gz
  share/man/man1/tivral-mci.1.gz
  share/tivral/demo.cue
  share/tivral/demo.bin
  "$module_folder/musicbrainz.so"
)
for size in 16 22 24 32 48 64 128 256; do want+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${want[@]}"; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
for size in 16 22 24 32 48 64 128 256; do
  read -r w h < <(file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | sed -n 's/.* \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
  [[ $w == "$size" && $h == "$size" ]] || { echo "the ${size}x${size} icon is ${w}x${h}"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
grep -qx 'MimeType=x-content/audio-cdda;' "$prefix/share/applications/$id.desktop"
grep -qx "StartupWMClass=$id" "$prefix/share/applications/$id.desktop"
for page in tivral tivral-mci; do
  warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z $warnings ]] || { echo "$page(1): $warnings"; exit 1; }
done

# No caches in the prefix: none made, nothing said.
for cache in share/icons/hicolor/icon-theme.cache share/applications/mimeinfo.cache; do
  [ ! -e "$prefix/$cache" ] || { echo "the install made $cache"; exit 1; }
done
[[ $out != *Refresh* ]] || { echo "refreshed caches that are not there: $out"; exit 1; }

# Uninstalled, a prefix the install made holds nothing at all.
uninstall=$(dirname "$0")/../../scripts/uninstall
"$uninstall" "$build/install_manifest.txt" >/dev/null
left=$(find "$prefix" -mindepth 1)
[[ -z $left ]] || { echo "left behind by the uninstall: $left"; exit 1; }

# A prefix with both, of another program's icon: brought up to date.
rm -rf "$prefix"
mkdir -p "$prefix/share/icons/hicolor/16x16/apps" "$prefix/share/applications"
cp "$build/res/icons/16x16.png" "$prefix/share/icons/hicolor/16x16/apps/another.png"
gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor"
update-desktop-database -q "$prefix/share/applications"
out=$(cmake --install "$build" --prefix "$prefix")
grep -aq "$id" "$prefix/share/icons/hicolor/icon-theme.cache" || { echo "the icon cache was not refreshed: $out"; exit 1; }
grep -q "x-content/audio-cdda=$id.desktop" "$prefix/share/applications/mimeinfo.cache" ||
  { echo "the desktop database was not refreshed: $out"; exit 1; }

# Uninstalled, the other program's icon stays, with an icon cache that names it and not us;
# a desktop database of no entries goes with its folder.
"$uninstall" "$build/install_manifest.txt" >/dev/null
left=$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $left == "./share ./share/icons ./share/icons/hicolor ./share/icons/hicolor/16x16 ./share/icons/hicolor/16x16/apps ./share/icons/hicolor/16x16/apps/another.png ./share/icons/hicolor/icon-theme.cache " ]] ||
  { echo "after the uninstall beside another program: $left"; exit 1; }
! grep -aq "$id" "$prefix/share/icons/hicolor/icon-theme.cache" || { echo "the icon cache still names the program"; exit 1; }
echo "installed and valid"
