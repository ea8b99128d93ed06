#!/usr/bin/env bash
# check_package.sh BUILD_DIR MODULE_FOLDER
# Packs the build as a Debian package and checks it as a user would meet it: lintian finds no
# error, its dependencies come from the libraries it and its MusicBrainz module link, it
# holds the desktop files and manual pages, the demo disc and that module (in MODULE_FOLDER
# under /usr); dpkg installs it, the installed /usr/bin/tivral plays that disc on a
# virtual X server and quits; purging it leaves none of its files behind.
# Exits 77 (skipped) without root, dpkg or lintian, or where a tivral package is installed
# already (it is the machine owner's, not ours to replace).
set -euo pipefail
build=$1 module_folder=$2
label="package"
demo=/usr/share/tivral/demo.cue

skip() { echo "SKIP: $*"; exit 77; }
(($(id -u) == 0)) || skip "installing a package needs root"
for tool in dpkg dpkg-deb apt-get lintian cpack flock; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[[ -e $build/demo/demo.cue ]] || skip "the build has no demo disc"

# One package test at a time on this machine, whichever checkout runs it.
lock_dir=/run/lock
[[ -d $lock_dir ]] || lock_dir=/tmp
exec 9>"$lock_dir/tivral-package-test.lock"
flock -w 600 9 || { echo "FAIL (package): another package test held the lock for 10 minutes" >&2; exit 1; }

installed() { [[ $(dpkg-query -W -f='${db:Status-Status}' tivral 2>/dev/null) == installed ]]; }
known() { dpkg-query -W tivral >/dev/null 2>&1; }
known && skip "a tivral package is installed on this machine already"

work=$(mktemp -d "${TMPDIR:-/tmp}/tivral-package.XXXXXX")
# dpkg and apt wait for each other's lock rather than fail.
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=300)
ours=false
purge() {
  if $ours && known; then
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge tivral >"$work/purge.log" 2>&1 ||
      echo "could not purge the package: $(cat "$work/purge.log")" >&2
  fi
  rm -rf "$work"
}
trap purge EXIT
die() { echo "FAIL (package): $*" >&2; exit 1; }

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  die "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/tivral_*.deb)
deb=${debs[0]}
[[ -e $deb ]] || die "cpack made no package"

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>/dev/null || die "lintian: $(cat "$work/lintian.txt")"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libdiscid libcdio libcue libsndfile libasound2 libc6; do
  [[ $depends == *"$lib"* ]] || die "no $lib among the dependencies: $depends"
done
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' >"$work/files"
for f in /usr/bin/tivral /usr/bin/tivral-mci /usr/share/applications/org.tivral.Tivral.desktop \
  /usr/share/metainfo/org.tivral.Tivral.metainfo.xml /usr/share/icons/hicolor/256x256/apps/org.tivral.Tivral.png \
  /usr/share/icons/hicolor/symbolic/apps/org.tivral.Tivral-symbolic.svg /usr/share/man/man1/tivral.1.gz \
  /usr/share/man/man1/tivral-mci.1.gz /usr/share/doc/tivral/copyright $demo /usr/share/tivral/demo.bin \
  "/usr/$module_folder/musicbrainz.so"; do
  grep -qx "$f" "$work/files" || die "the package has no $f"
done

ours=true
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  die "installing failed: $(cat "$work/install.log")"
installed || die "the package is not installed after installing it"

zcat /usr/share/man/man1/tivral.1.gz | grep -q "CDAUDIO_DEVICE=$demo" || die "tivral(1) does not say how to play the demo disc"

# The installed program on a virtual X server, playing the installed demo disc to no sound card.
wm=none tivral=/usr/bin/tivral
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
trap 'cleanup; purge' EXIT
trace=$tmp/trace.txt
export CDAUDIO_DEVICE=$demo CDAUDIO_OUTPUT=null CDAUDIO_TRACE=$trace
start_strip "$tmp/config"
five_tracks() { awk -F'\t' '$1 == "status cdaudio number of tracks wait" && $2 == "5" {found = 1} END {exit !found}' "$trace" 2>/dev/null; }
poll 10000 five_tracks || fail "the installed player did not read the demo disc's five tracks"
end_with Escape
expect_settings "$tmp/config" Window.Left=0 Window.Top=0 AlwaysOnTop=1 Text.Color=65280 Background.Color=0

DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge tivral >"$work/purge.log" 2>&1 || die "purging failed: $(cat "$work/purge.log")"
known && die "dpkg still knows the package after purging it"
left=$(while read -r f; do if [[ -e $f || -L $f ]]; then echo "$f"; fi; done <"$work/files")
[[ -z $left ]] || die "left behind: $left"
for cache in /usr/share/icons/hicolor/icon-theme.cache /usr/share/applications/mimeinfo.cache; do
  if [[ -e $cache ]] && grep -aq org.tivral.Tivral "$cache"; then die "$cache still names the program"; fi
done
echo "PASS (package): lintian clean of errors, installed, played the demo disc, purged without a trace"
